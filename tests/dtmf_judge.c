// SPDX-License-Identifier: BSD-2-Clause
/* The keys a telephone exchange's DTMF receiver hears in numtone's output.
 *
 *   dtmf_judge CHANNEL FORMAT...  < raw PCM
 *
 * FORMAT is the raw stream's format in the words sox is told it, such as
 * "-t raw -e unsigned -b 8 -r 8000 -c 1" (the tests' pcm_format::sox_args).
 * sox hands channel CHANNEL (from 1) to spandsp's dtmf_rx, the ITU-T Q.24
 * receiver of soft switches and fax gateways: a level threshold, twist
 * limits, the share of the energy held by the two tones, and two agreeing
 * blocks per key.  Prints the keys heard, in order, and a newline.
 *
 * The receiver works on signed 16-bit samples at 8000 Hz.  At that rate
 * the samples reach it as they are: sox's widening of 8-bit samples and its
 * choice of one channel are exact.  Any other rate is resampled, scaled
 * down by HEADROOM_DB so that the resampler's overshoot cannot clip
 * numtone's full-scale peaks, and the receiver's threshold is lowered by as
 * much, so that it still judges the level numtone wrote.
 */
#include <spandsp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* dtmf_rx's own default threshold, in dBm0.  The header does not give it; a
 * receiver left at its default and one set to -42 miss the same keys at
 * every level, in steps of 0.1 dB. */
#define THRESHOLD_DBM0 (-42)
#define HEADROOM_DB 6

static void usage(void) {
    fputs("usage: dtmf_judge CHANNEL FORMAT... < raw\n", stderr);
    exit(2);
}

/* The rate FORMAT gives after -r, or 0. */
static int rate_of(int argc, char** argv) {
    for (int i = 2; i + 1 < argc; ++i)
        if (strcmp(argv[i], "-r") == 0)
            return atoi(argv[i + 1]);
    return 0;
}

/* sox reading standard input in FORMAT and writing the channel as 16-bit
 * mono at 8000 Hz. */
static FILE* from_sox(int argc, char** argv, int channel, int rate) {
    char cmd[512] = "sox -V1 -D";
    for (int i = 2; i < argc; ++i) {
        if (strlen(cmd) + strlen(argv[i]) + 2 >= sizeof cmd)
            usage();
        strcat(cmd, " ");
        strcat(cmd, argv[i]);
    }
    char rest[128];
    if (rate == 8000)
        snprintf(rest, sizeof rest, " - -t raw -e signed -b 16 -L -c 1 - remix %d", channel);
    else
        snprintf(rest, sizeof rest,
                 " - -t raw -e signed -b 16 -L -c 1 - remix %d gain -%d rate 8000", channel,
                 HEADROOM_DB);
    if (strlen(cmd) + strlen(rest) >= sizeof cmd)
        usage();
    strcat(cmd, rest);
    FILE* in = popen(cmd, "r");
    if (in == NULL) {
        perror("popen sox");
        exit(1);
    }
    return in;
}

static void report(dtmf_rx_state_t* rx) {
    char digits[MAX_DTMF_DIGITS + 1];
    fwrite(digits, 1, dtmf_rx_get(rx, digits, MAX_DTMF_DIGITS), stdout);
}

int main(int argc, char** argv) {
    if (argc < 3)
        usage();
    const int channel = atoi(argv[1]), rate = rate_of(argc, argv);
    if (channel < 1 || rate < 1)
        usage();
    dtmf_rx_state_t* rx = dtmf_rx_init(NULL, NULL, NULL);
    if (rx == NULL) {
        fputs("dtmf_rx_init failed\n", stderr);
        return 1;
    }
    if (rate != 8000)
        dtmf_rx_parms(rx, -1, -1, -1, THRESHOLD_DBM0 - HEADROOM_DB);
    FILE* in = from_sox(argc, argv, channel, rate);

    unsigned char raw[160 * 2];
    int16_t amp[160];
    size_t got;
    while ((got = fread(raw, 2, 160, in)) > 0) {
        for (size_t i = 0; i < got; ++i)
            amp[i] = (int16_t)(raw[2 * i] | raw[2 * i + 1] << 8);
        dtmf_rx(rx, amp, (int)got);
        report(rx);
    }
    const int failed = ferror(in) || pclose(in) != 0;
    /* Silence after the end, so that a key that ends the stream is told. */
    memset(amp, 0, sizeof amp);
    for (int i = 0; i < 10; ++i)
        dtmf_rx(rx, amp, 160);
    report(rx);
    putchar('\n');
    dtmf_rx_free(rx);
    return failed;
}
