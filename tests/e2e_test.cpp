// SPDX-License-Identifier: BSD-2-Clause
// The built binary, run as a user would: bytes, messages and exit status.
#include "reference.h"
#include "run_binary.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the built numtone binary through run_numtone, on_device and spawn_numtone, and checks its
// exit status, standard error, standard output and the bytes it leaves in files or hands to the
// device. Expected audio mostly comes from pcm(), which is numtone's own file output for an
// argument list, so most checks compare one run's bytes with another's rather than with fixed
// samples. Device runs log each request, write and close, and requests(), writes() and last_of()
// read that log back. Each test works in its own temporary directory from in_temp_dir, reached
// through E2E::path, and usage is the exact text every bare refusal must print.
const std::string usage = reference_usage;

class E2E : public in_temp_dir {
  protected:
    // Joins a name onto the fixture's temporary directory; the result need not exist, so tests
    // also use it to name missing subdirectories.
    std::string path(const std::string& name) const { return dir + "/" + name; }
};

// One command line and the exact standard error it must give; the loops that use it fix the exit
// status at 1.
struct message_case {
    std::vector<std::string> args;
    std::string err;
};

// Every refusal at parse time prints one message, writes nothing and
// creates nothing.
TEST_F(E2E, ParseTimeMessages) {
    const std::string out = path("out.raw");
    // Puts the output options first, so any refusal that reached the open would leave out.raw
    // behind and fail the fs::exists check below.
    auto with_out = [&](std::vector<std::string> a) {
        a.insert(a.begin(), {"--use-audio", "0", "--output-dev", out});
        return a;
    };
    // Missing numbers, a missing option value and unknown options such as --frobnicate and -- get
    // the bare usage text; out-of-range values get a range message, including values too large for
    // an int such as 4294967396. In the last case the message names left, not right.
    const std::vector<message_case> cases{
        {{}, usage},
        {{"--volume", "50"}, usage},
        {with_out({"--volume", "50"}), usage},
        {{"--speed"}, usage},
        {with_out({"--output-dev"}), usage},
        {with_out({"--frobnicate", "1"}), usage},
        {with_out({"--", "1"}), usage},
        {with_out({"--volume", "101", "1"}), "Value for volume should be in the range 0..100\n"},
        {with_out({"--bits", "24", "1"}), "Value for bits should be in the range 8..16\n"},
        {with_out({"--speed", "1", "1"}), "Value for speed should be in the range 5000..48000\n"},
        {with_out({"--volume", "4294967396", "1"}),
         "Value for volume should be in the range 0..100\n"},
        {with_out({"--tone-time", "-99999999999", "1"}),
         "Value for tone-time should be in the range 10..10000\n"},
        {with_out({"--table-size", "1", "1"}),
         "Value for table-size should be in the range 2..65536\n"},
        {with_out({"--silent-time", "9", "1"}),
         "Value for silent-time should be in the range 10..10000\n"},
        {with_out({"--sleep-time", "10001", "1"}),
         "Value for sleep-time should be in the range 10..10000\n"},
        {with_out({"--bufsize", "65537", "1"}),
         "Value for bufsize should be in the range 4..65536\n"},
        {with_out({"--use-audio", "-1", "1"}), "Value for use-audio should be in the range 0..1\n"},
        {with_out({"--left", "2", "1"}), "Value for left should be in the range 0..1\n"},
        {with_out({"--right", "x2", "--left", "7", "1"}),
         "Value for left should be in the range 0..1\n"},
    };
    // Each case must exit 1, print only its message, write nothing to standard output and leave no
    // output file.
    for (const auto& c : cases) {
        const run_result r = run_numtone(c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_TRUE(same_text(r.err, c.err));
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(out)) << c.err;
    }
}

TEST_F(E2E, StartUpOrderAndTheOutputFile) {
    const std::string out = path("out.raw");
    // Seeding the file with "keep" shows whether numtone opened it: an open truncates it, while a
    // refusal before the open leaves it as it was.
    write_file(out, "keep");
    run_result r = run_numtone({"--use-audio", "0", "--output-dev", out, "--volume", "101", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(out), "keep"); // a range error comes before the open

    // 12 lies inside the 8..16 range, so it passes the range check and reaches the 8-or-16 check,
    // which runs only after the file was opened and truncated to nothing.
    r = run_numtone({"--use-audio", "0", "--output-dev", out, "--bits", "12", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_text(r.err, "Value for bits should be 8 or 16\n"));
    EXPECT_TRUE(fs::exists(out));
    EXPECT_EQ(fs::file_size(out), 0u); // the bits check comes after it

    // Captured standard output is no sound device, so with audio on, the first request, CHANNELS,
    // is refused.
    r = run_numtone({"--output-dev", "-", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_text(r.err, "ioctl(SNDCTL_DSP_CHANNELS): Inappropriate ioctl for device\n"));

    // A missing parent directory fails the open, and the message is the path as given, followed by
    // the system error.
    r = run_numtone({"--use-audio", "0", "--output-dev", path("no/such/dir"), "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_text(r.err, path("no/such/dir") + ": No such file or directory\n"));
}

// With the device requests to come, the output must be a device: it is
// opened as it stands, never created and never truncated.
TEST_F(E2E, DeviceOutputIsNeverCreatedOrTruncated) {
    const std::string file = path("notes.raw"), missing = path("missing");
    const std::string chans = "ioctl(SNDCTL_DSP_CHANNELS): Inappropriate ioctl for device\n";
    const std::string bits = "Value for bits should be 8 or 16\n";
    // With audio on, a regular file gets its channel request refused, and a missing path fails at
    // the open. Even --bits 12, whose check comes after the open, leaves the file untouched, and
    // the fourth case shows the open comes before that check.
    const std::vector<message_case> cases{
        {{"--output-dev", file, "1"}, chans},
        {{"--use-audio", "1", "--output-dev", file, "--bits", "12", "1"}, bits},
        {{"--output-dev", missing, "1"}, missing + ": No such file or directory\n"},
        {{"--output-dev", missing, "--bits", "12", "1"}, missing + ": No such file or directory\n"},
    };
    for (const auto& c : cases) {
        // The file is rewritten before each case, so a failure in one case does not carry over to
        // the next.
        write_file(file, "keep");
        const run_result r = run_numtone(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(same_text(r.err, c.err));
        EXPECT_EQ(read_file(file), "keep") << c.err;
        EXPECT_FALSE(fs::exists(missing)) << c.err;
    }
}

// The default output is a device the user did not name: without the
// requests it is written as it stands, never created, so a machine with no
// /dev/dsp gets no regular file there.  A path the user names is created as
// any output file is.  The stand-in device sends opens of /dev/dsp to a
// path of ours; a read through it comes first, so that no run can reach
// the machine's own /dev/dsp where the redirection does not work.
TEST_F(E2E, DefaultOutputIsNeverCreated) {
    const std::string dsp = path("dsp");
    // FAKE_DSP_PATH sends numtone's opens of /dev/dsp to dsp in the temporary directory.
    const std::vector<std::string> env{"FAKE_DSP_PATH=" + dsp};
    run_options opt;
    opt.fake_dsp = true;
    opt.env = env;
    // The probe is cat, started exactly as numtone is: whatever keeps the
    // preload from working keeps the probe from reading our file too.
    run_options probe = opt;
    // The probe runs cat on /dev/dsp with the same options; it prints "probe" only if the open
    // really reached our file.
    probe.program = "cat";
    write_file(dsp, "probe");
    // The test is skipped unless the probe read back our file, so no later run can touch the
    // machine's real /dev/dsp.
    SKIP_IF(run_numtone({"/dev/dsp"}, probe).out == "probe"
                ? ""
                : "the stand-in device cannot redirect opens of /dev/dsp here");
    // With dsp gone, the default output is missing: numtone reports /dev/dsp by the name it was
    // given and must not create the file.
    fs::remove(dsp);
    run_result r = run_numtone({"--use-audio", "0", "555"}, opt);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_text(r.err, "/dev/dsp: No such file or directory\n"));
    EXPECT_FALSE(fs::exists(dsp));

    // An existing file is opened and truncated: its 10000 bytes give way to exactly the 3200 of
    // 555, which is three 800-byte tones and two 400-byte gaps.
    write_file(dsp, std::string(10000, 'x')); // a device, as far as numtone can tell
    r = run_numtone({"--use-audio", "0", "555"}, opt);
    EXPECT_EQ(r.status, 0) << "\n" << excerpt(r.err);
    EXPECT_TRUE(same_bytes(read_file(dsp), pcm({"555"})));

    fs::remove(dsp);
    // Named by the user, /dev/dsp is an ordinary output path and is created like any other.
    r = run_numtone({"--use-audio", "0", "--output-dev", "/dev/dsp", "555"}, opt);
    EXPECT_EQ(r.status, 0) << "\n" << excerpt(r.err);
    EXPECT_TRUE(same_bytes(read_file(dsp), pcm({"555"})));
}

TEST_F(E2E, NewFileModeFollowsTheUmask) {
    // Umask 0 gives 0644 and umask 027 gives 0644 & ~027 = 0640, so the file is created with mode
    // 0644 before the umask applies.
    for (const auto& [mask, want] : std::vector<std::pair<int, int>>{{0, 0644}, {027, 0640}}) {
        const std::string out = path("mode") + std::to_string(mask);
        run_options opt;
        opt.umask = mask;
        ASSERT_EQ(run_numtone({"--use-audio", "0", "--output-dev", out, "1"}, opt).status, 0);
        struct stat st {};
        ASSERT_EQ(stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(want));
        // One tone at the defaults is 800 bytes: 100 ms at 8000 Hz, 8-bit mono.
        EXPECT_EQ(st.st_size, 800);
    }
}

TEST_F(E2E, TwelveIsToneGapTone) {
    const std::string out = path("12.raw");
    const run_result r = run_numtone({"--use-audio", "0", "--output-dev", out, "12"});
    ASSERT_EQ(r.status, 0) << "\n" << excerpt(r.err);
    EXPECT_TRUE(same_text(r.err, ""));
    const std::string pcm12 = read_file(out);
    // 2000 bytes is two 800-byte tones with a 400-byte (50 ms) gap between them.
    ASSERT_EQ(pcm12.size(), 2000u);
    EXPECT_TRUE(same_bytes(pcm12.substr(0, 800), pcm({"1"})));
    EXPECT_TRUE(same_bytes(pcm12.substr(800, 400), std::string(400, '\x80')));
    EXPECT_TRUE(same_bytes(pcm12.substr(1200), pcm({"2"})));
    // The first byte of each tone is at the top of the 8-bit range, as befits a tone that starts
    // at the cosine peak.
    EXPECT_EQ(static_cast<unsigned char>(pcm12[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(pcm12[1200]), 0xFF);
}

// The walk in tokens: a key for each tone, g for a gap, p for a pause.  At
// 16-bit a tone is 800 frames that begin at the cosine peak, a gap 80 silent
// frames and a pause 240, so a silent run of 80 + 240k is a gap and k
// pauses.
class Walk : public E2E {
  protected:
    // At 8000 Hz, 10 ms of silent time and 30 ms of sleep time give the 80 and 240 frames that
    // tokens() counts; at 16 bits a silent frame is two zero bytes.
    static std::vector<std::string> opts() {
        return {"--bits", "16", "--silent-time", "10", "--sleep-time", "30"};
    }
    static std::string run(std::vector<std::string> numbers) {
        std::vector<std::string> a = opts();
        a.insert(a.end(), numbers.begin(), numbers.end());
        return pcm(a);
    }
    std::string tokens(const std::string& s) {
        // Static, so each key's rendering is computed once and shared by every Walk test; it is
        // keyed on the exact bytes, so a tone that differs in any byte becomes '?'.
        static std::map<std::string, char> tones;
        if (tones.empty())
            for (char k : std::string("0123456789*#ABCD"))
                tones[run({std::string(1, k)})] = k;
        // 800 frames at 2 bytes a frame.
        const size_t tone = 1600;
        // Reads two bytes from i, so i must stay on a frame boundary; every step below moves by
        // whole frames.
        auto silent = [&](size_t i) { return s[i] == 0 && s[i + 1] == 0; };
        std::string t;
        size_t i = 0;
        while (i < s.size()) {
            if (!silent(i)) {
                // A non-silent frame is taken as the start of a whole tone; near the end substr
                // may return fewer bytes, and then it matches no key.
                auto k = tones.find(s.substr(i, tone));
                t += k == tones.end() ? '?' : k->second;
                i += tone;
                continue;
            }
            size_t n = 0;
            for (; i < s.size() && silent(i); i += 2)
                ++n;
            // n counts silent frames. A remainder of 80 after whole 240s is a gap, any other
            // remainder is printed raw, and each whole 240 adds a p after it: 320 frames gives gp,
            // and 240 gives p.
            if (n % 240 == 80)
                t += 'g';
            else if (n % 240 != 0)
                t.append("[silence ").append(std::to_string(n)).append("]");
            t += std::string(n / 240, 'p');
        }
        return t;
    }
};

struct walk_case {
    std::vector<std::string> numbers;
    std::string want;
};

TEST_F(Walk, TonesGapsAndPauses) {
    // As the cases show, lowercase letters are not keys, and any run of dashes or unknown
    // characters after a key gives one gap. A comma, a space or the end of an argument after a key
    // gives one pause, even when a trailing comma meets an argument break. Leading commas each
    // give a pause, and arguments with no keys give nothing.
    const std::vector<walk_case> cases{
        {{"12"}, "1g2"},
        {{"1,2"}, "1p2"},
        {{"1 2"}, "1p2"},
        {{"12", "34"}, "1g2p3g4"},
        {{"1-2"}, "1g2"},
        {{"1--2"}, "1g2"},
        {{",1"}, "p1"},
        {{",,1"}, "pp1"},
        {{"1,"}, "1p"},
        {{"1x"}, "1g"},
        {{"1-,2"}, "1gp2"},
        {{"1,-2"}, "1p2"},
        {{"a"}, ""},
        {{"x", "abc", ""}, ""},
        {{"1", "", "2"}, "1p2"},
        {{"1", "x", "2"}, "1p2"},
        {{"1x", "2"}, "1g2"},
        {{"1,", "2"}, "1p2"},
        {{"Dd"}, "Dg"},
        {{"\xff"
          "1\x80"},
         "1g"},
        {{"0123456789*#ABCD"}, "0g1g2g3g4g5g6g7g8g9g*g#gAgBgCgD"},
        {{"555,1212"}, "5g5g5p1g2g1g2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokens(run(c.numbers)), c.want) << show_args(c.numbers);
}

TEST_F(E2E, LengthsFollowTheSettings) {
    EXPECT_EQ(pcm({"1"}).size(), 800u);
    EXPECT_EQ(pcm({"--bits", "16", "1"}).size(), 1600u);
    // 5000 Hz for 10 ms is 50 frames of one byte each.
    EXPECT_EQ(pcm({"--speed", "5000", "--tone-time", "10", "1"}).size(), 50u);
    // 16-bit stereo is 4 bytes a frame, and 12 is 2000 frames: 800 + 400 + 800.
    EXPECT_EQ(pcm({"--left", "1", "--bits", "16", "12"}).size(), 4u * 2000);
    // 48000 Hz for 10 s is 480000 frames.
    EXPECT_EQ(pcm({"--speed", "48000", "--tone-time", "10000", "1"}).size(), 480000u);
    const std::string left = pcm({"--left", "1", "1"});
    const std::string mono = pcm({"1"});
    ASSERT_EQ(mono.size(), 800u);
    ASSERT_EQ(left.size(), 1600u);
    // Each stereo frame carries the mono sample in its first byte and 8-bit silence in its second.
    for (size_t i = 0; i < mono.size(); ++i) {
        ASSERT_EQ(left[2 * i], mono[i]);
        ASSERT_EQ(left[2 * i + 1], '\x80');
    }
    const std::string wide = pcm({"--bits", "16", "1"});
    EXPECT_EQ(wide.substr(0, 2), "\xFE\x7F");
}

// --- The stand-in sound device -------------------------------------------

TEST_F(E2E, DeviceRequestsInOrder) {
    device_run d = on_device(dir, {"1"});
    ASSERT_EQ(d.r.status, 0) << "\n" << excerpt(d.r.err);
    EXPECT_EQ(requests(d),
              (std::vector<std::string>{"ioctl CHANNELS 1", "ioctl SETFMT 8", "ioctl SPEED 8000"}));
    EXPECT_TRUE(same_text(d.r.err, ""));
    EXPECT_TRUE(same_bytes(d.pcm, pcm({"1"})));
    EXPECT_EQ(last_of(d.log), "close");

    d = on_device(dir, {"--left", "1", "--bits", "16", "--speed", "11025", "1"});
    EXPECT_EQ(requests(d), (std::vector<std::string>{"ioctl CHANNELS 2", "ioctl SETFMT 16",
                                                     "ioctl SPEED 11025"}));
    d = on_device(dir, {"--right", "1", "1"});
    EXPECT_EQ(requests(d),
              (std::vector<std::string>{"ioctl CHANNELS 2", "ioctl SETFMT 8", "ioctl SPEED 8000"}));

    // The channel answer is not consulted: the layout follows --left.
    d = on_device(dir, {"--left", "1", "1"}, {"FAKE_DSP_CHANNELS=1"});
    EXPECT_TRUE(same_bytes(d.pcm, pcm({"--left", "1", "1"})));

    // With audio off, no requests go out, even to a device.
    d = on_device(dir, {"--use-audio", "0", "1"});
    EXPECT_TRUE(requests(d).empty());
}

struct rate_case {
    int answer;
    int status;
    std::string err;
};

TEST_F(E2E, DeviceRateAnswers) {
    const std::string refused = "Your sound card does not support the requested speed\n";
    // Answers within 500 of the requested 8000 are accepted with a notice; 7499 and 8501 are the
    // first values refused on each side.
    const std::vector<rate_case> cases{
        {8000, 0, ""},
        {7999, 0, "Setting speed to 7999\n"},
        {7500, 0, "Setting speed to 7500\n"},
        {8500, 0, "Setting speed to 8500\n"},
        {7499, 1, refused},
        {8501, 1, refused},
        {8600, 1, refused},
        {-2147483647, 1, refused},
    };
    for (const auto& c : cases) {
        const device_run d = on_device(dir, {"1"}, {"FAKE_DSP_SPEED=" + std::to_string(c.answer)});
        EXPECT_EQ(d.r.status, c.status) << c.answer;
        EXPECT_TRUE(same_text(d.r.err, c.err));
        // All timing follows the granted rate: 100 ms at 7999 is 799 frames.
        if (c.status == 0)
            EXPECT_EQ(d.pcm.size(), static_cast<size_t>(c.answer / 10)) << c.answer;
        else
            EXPECT_EQ(d.pcm.size(), 0u);
    }
    // Samples at the granted rate match a file run that asked for 7999 directly.
    const device_run d = on_device(dir, {"1"}, {"FAKE_DSP_SPEED=7999"});
    EXPECT_TRUE(same_bytes(d.pcm, pcm({"--speed", "7999", "1"})));
}

TEST_F(E2E, DeviceFormatAnswerDecidesTheEncoding) {
    // The SETFMT answer overrides --bits in both directions, turning 8 into 16 here and 16 into 8
    // below.
    device_run d = on_device(dir, {"1"}, {"FAKE_DSP_SETFMT=16"});
    ASSERT_EQ(d.r.status, 0);
    EXPECT_EQ(d.pcm.size(), 1600u);
    EXPECT_EQ(d.pcm.substr(0, 2), "\xFE\x7F");
    EXPECT_TRUE(same_bytes(d.pcm, pcm({"--bits", "16", "1"})));
    d = on_device(dir, {"--bits", "16", "1"}, {"FAKE_DSP_SETFMT=8"});
    EXPECT_TRUE(same_bytes(d.pcm, pcm({"1"})));
}

struct failing_case {
    std::string request;
    std::string err;
    size_t sent; // requests that went out
};

TEST_F(E2E, DeviceRequestFailures) {
    // Requests go out in the order CHANNELS, SETFMT, SPEED, so failing the n-th leaves n sent, and
    // no failure leads to any write.
    const std::vector<failing_case> cases{
        {"CHANNELS", "ioctl(SNDCTL_DSP_CHANNELS): Invalid argument\n", 1},
        {"SETFMT", "ioctl(SNDCTL_DSP_SETFMT): Invalid argument\n", 2},
        {"SPEED", "ioctl(SNDCTL_DSP_SPEED): Invalid argument\n", 3},
    };
    for (const auto& c : cases) {
        const device_run d = on_device(dir, {"1"}, {"FAKE_DSP_FAIL=" + c.request});
        EXPECT_EQ(d.r.status, 1);
        EXPECT_TRUE(same_text(d.r.err, c.err));
        EXPECT_EQ(requests(d).size(), c.sent);
        EXPECT_TRUE(writes(d).empty());
    }
    // FAKE_DSP_ERRNO picks the errno the failed request returns; 16 is reported as busy.
    const device_run d = on_device(dir, {"1"}, {"FAKE_DSP_FAIL=SETFMT", "FAKE_DSP_ERRNO=16"});
    EXPECT_TRUE(same_text(d.r.err, "ioctl(SNDCTL_DSP_SETFMT): Device or resource busy\n"));
}

// --- Blocks -----------------------------------------------------------

struct block_case {
    std::vector<std::string> args;
    std::vector<int> want;
};

TEST_F(E2E, BlockWrites) {
    // The default block is 4096 bytes, and 1250 ms at 8000 Hz is 10000 bytes: 4096 + 4096 + 1808.
    // At 16-bit stereo a tone is 800 × 4 = 3200 bytes, so a bufsize of 1000 gives three full
    // blocks and 200 left over.
    const std::vector<block_case> cases{
        {{"1"}, {800}},
        {{"--tone-time", "1250", "1"}, {4096, 4096, 1808}}, // 10000 frames
        {{"--bufsize", "800", "1"}, {800}},                 // exactly full: no final write
        {{"--bufsize", "400", "1"}, {400, 400}},
        {{"--bits", "16", "--left", "1", "--bufsize", "1000", "1"}, {1000, 1000, 1000, 200}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> a{"--use-audio", "0"};
        a.insert(a.end(), c.args.begin(), c.args.end());
        const device_run d = on_device(dir, a);
        EXPECT_EQ(d.r.status, 0);
        EXPECT_EQ(writes(d), c.want) << show_args(c.args);
    }
}

// Every write holds whole frames: a block is bufsize rounded down to a
// whole number of frames, the last write holds the rest, and the stream is
// the same as with any other buffer size.
TEST_F(E2E, BlocksHoldWholeFrames) {
    struct layout {
        std::vector<std::string> args;
        // Bytes a frame for this layout: sample bytes times channels.
        int frame;
    };
    const std::vector<layout> layouts{
        {{"--bits", "16"}, 2},
        {{"--left", "1"}, 2},
        {{"--bits", "16", "--right", "1"}, 4},
        {{"--bits", "16", "--left", "1", "--right", "1"}, 4},
    };
    for (const auto& l : layouts) {
        std::vector<std::string> base = l.args;
        base.insert(base.end(), {"--tone-time", "10", "12"});
        const std::string want = pcm(base);
        // The sizes cover the minimum 4, sizes not divisible by 2 or 4, and one size on each side
        // of 4096.
        for (int size : {4, 5, 6, 7, 9, 4093, 4097}) {
            std::vector<std::string> a{"--use-audio", "0", "--bufsize", std::to_string(size)};
            a.insert(a.end(), base.begin(), base.end());
            const device_run d = on_device(dir, a);
            ASSERT_EQ(d.r.status, 0);
            EXPECT_TRUE(same_bytes(d.pcm, want)) << size << " " << show_args(l.args);
            // Size 7 with 4-byte frames gives 4-byte blocks; size 9 with 2-byte frames gives 8.
            const int block = size - size % l.frame;
            std::vector<int> w = writes(d);
            ASSERT_FALSE(w.empty());
            const int last = w.back();
            w.pop_back();
            EXPECT_TRUE(std::all_of(w.begin(), w.end(), [&](int n) { return n == block; }))
                << size << " " << show_args(l.args);
            EXPECT_GT(last, 0);
            EXPECT_LE(last, block);
            EXPECT_EQ(last % l.frame, 0);
        }
    }
}

// --- Output that is lost must not pass for success ----------------------

TEST_F(E2E, FullDeviceFailsAtOnce) {
    run_result r = run_numtone({"--use-audio", "0", "--output-dev", "/dev/full", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_text(r.err, "write: No space left on device\n"));

    const device_run d =
        on_device(dir, {"--use-audio", "0", "--output-dev", "/dev/full", std::string(50, '1')});
    EXPECT_EQ(d.r.status, 1);
    // Fifty keys would need many blocks, so a single logged write shows the run stopped at the
    // first failure.
    EXPECT_EQ(writes(d).size(), 1u); // the first failed block ends the run
}

TEST_F(E2E, ShortAndInterruptedWritesLoseNothing) {
    const std::string want = pcm({"--bits", "16", "123"});
    const std::vector<std::vector<std::string>> faults{
        {"FAKE_WRITE_MAX=7"},
        {"FAKE_WRITE_EINTR=1"},
        {"FAKE_WRITE_EAGAIN=1"},
        {"FAKE_WRITE_MAX=3", "FAKE_WRITE_EINTR=1"},
    };
    // Each fault set makes the device take fewer bytes or fail transiently; the full stream must
    // still arrive with status 0.
    for (const auto& f : faults) {
        const device_run d = on_device(dir, {"--use-audio", "0", "--bits", "16", "123"}, f);
        EXPECT_EQ(d.r.status, 0) << f[0];
        EXPECT_TRUE(same_text(d.r.err, ""));
        EXPECT_TRUE(same_bytes(d.pcm, want)) << f[0];
    }
}

// A non-blocking pipe whose reader takes a few bytes at a time: the writer
// meets EAGAIN and short writes, and must wait rather than drop.
TEST_F(E2E, SlowReaderOnANonBlockingPipe) {
    const std::vector<std::string> args{"--bits", "16", "--left", "1", "0123"};
    const std::string want = pcm(args);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    // A 4096-byte pipe with a non-blocking write end makes numtone meet EAGAIN and short writes
    // whenever the reader falls behind.
    fcntl(p[1], F_SETPIPE_SZ, 4096);
    fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) | O_NONBLOCK);
    std::vector<std::string> a{"--use-audio", "0", "--output-dev", "-"};
    a.insert(a.end(), args.begin(), args.end());
    const int err = open("/dev/null", O_WRONLY);
    // numtone writes its standard output into the pipe, and its standard error goes to /dev/null.
    const int pid = spawn_numtone(a, {}, p[1], err);
    // The parent closes its copies so that read returns 0 once numtone exits.
    close(p[1]);
    close(err);
    std::string got;
    char piece[13];
    // Reads of 13 bytes keep the reader slow; a negative result is skipped and the read is tried
    // again.
    for (ssize_t n; (n = read(p[0], piece, sizeof piece)) != 0;) {
        if (n > 0)
            got.append(piece, static_cast<size_t>(n));
        // Pausing 1 ms just after each 4096-byte boundary lets the pipe fill again before reading.
        if (got.size() % 4096 < 13)
            usleep(1000);
    }
    close(p[0]);
    EXPECT_EQ(wait_status(pid), 0);
    EXPECT_TRUE(same_bytes(got, want));
}

// A write that takes nothing makes no progress: the run ends with the
// device full instead of trying again for ever.
TEST_F(E2E, WriteThatTakesNothingEndsTheRun) {
    const std::string full = "write: No space left on device\n";
    const device_run d = on_device(dir, {"--use-audio", "0", "1"}, {"FAKE_WRITE_ZERO=1"});
    EXPECT_EQ(d.r.status, 1);
    EXPECT_TRUE(same_text(d.r.err, full));

    run_options opt;
    opt.fake_dsp = true;
    opt.env = {"FAKE_WRITE_ZERO=1"};
    // With fake_dsp on standard output as well, the timeout turns endless retries into a failure
    // instead of a hang.
    opt.timeout = 5;
    const run_result r = run_numtone({"--use-audio", "0", "--output-dev", "-", "1"}, opt);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_text(r.err, full));
}

// No memory for the cosine table (2 bytes an entry) or for the block: the
// table comes first, and the output was already opened.
TEST_F(E2E, NoMemory) {
#ifdef NUMTONE_SANITIZED
    GTEST_SKIP() << "the stand-in malloc cannot sit in front of the sanitiser's";
#endif
    const std::string out = path("out.raw");
    struct memory_case {
        std::string fail;
        std::vector<std::string> args;
        std::string err;
    };
    // FAKE_MALLOC_FAIL names the allocation size to fail: 12345 entries × 2 bytes is 24690 for the
    // table; bufsize 54321 is the block at 8-bit, and 54320 at 16-bit, rounded down to whole
    // frames. When both sizes are 24690, costab is the one reported.
    const std::vector<memory_case> cases{
        {"24690", {"--table-size", "12345"}, "malloc costab: Cannot allocate memory\n"},
        {"54321", {"--bufsize", "54321"}, "malloc buf: Cannot allocate memory\n"},
        {"54320", {"--bufsize", "54321", "--bits", "16"}, "malloc buf: Cannot allocate memory\n"},
        {"24690",
         {"--table-size", "12345", "--bufsize", "24690"},
         "malloc costab: Cannot allocate memory\n"},
    };
    for (const auto& c : cases) {
        run_options opt;
        opt.preload = FAKE_MALLOC_LIB;
        opt.env = {"FAKE_MALLOC_FAIL=" + c.fail};
        std::vector<std::string> args{"--use-audio", "0", "--output-dev", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("1");
        // Removing the file first makes the exists check prove that this run opened it.
        fs::remove(out);
        const run_result r = run_numtone(args, opt);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_TRUE(same_text(r.err, c.err));
        EXPECT_TRUE(fs::exists(out)) << c.err;
        EXPECT_EQ(read_file(out), "") << c.err;
    }
}

TEST_F(E2E, FailedCloseIsAnError) {
    // FAKE_CLOSE_ERRNO=5 makes close fail with an I/O error after every block was delivered.
    const device_run d = on_device(dir, {"--use-audio", "0", "1"}, {"FAKE_CLOSE_ERRNO=5"});
    EXPECT_EQ(d.r.status, 1);
    EXPECT_TRUE(same_text(d.r.err, "close: Input/output error\n"));
    EXPECT_EQ(last_of(d.log), "close");
    EXPECT_EQ(d.pcm.size(), 800u); // the last block was written before the close
}

} // namespace
