// SPDX-License-Identifier: BSD-2-Clause
// The real OSS path on PulseAudio: numtone opens "/dev/dsp" through
// PulseAudio's OSS emulation (libpulsedsp, preloaded) and plays into a
// private daemon's null sinks, whose monitors parec records: to decode
// with multimon-ng through the default sink, which resamples, and to
// compare byte for byte through sinks in the stream's own format.
#include "harness.h"
#include "judges.h"
#include "reference.h"
#include "sound_servers.h"

#include <gtest/gtest.h>

namespace {

class Pulse : public on_sound_server<sound_server::pulseaudio> {
  protected:
    // The default sink, which resamples to 22050 Hz stereo.
    static sink resampling() {
        const pcm_format f{22050, 16, 2};
        return {"resampling", f.pulse_sample_format(), f};
    }
};

// Every key is heard on each channel of the recording that the stream's
// tone went to (both, from a mono stream), the other is silent, and the run
// takes as long as its audio.
TEST_F(Pulse, PlaysEveryDigitPacedByTheDevice) {
    const char* const cases[] = {
        "0123456789*#ABCD",
        "--left 1 0123456789*#ABCD",
        "--bits 16 --speed 11025 --tone-time 80 --silent-time 60 0123456789*#ABCD",
    };
    const sink to = resampling();
    for (const std::string line : cases) {
        const playback p = play(server, line, to);
        EXPECT_EQ(p.r.status, 0) << line << "\n" << excerpt(p.r.err);
        EXPECT_TRUE(same_text(p.r.err, "")) << line;
        const reference_shape stream = reference_shape_of(line);
        const std::string in = sox_input(to.recorded, p.recording);
        for (int ch = 1; ch <= to.recorded.channels; ++ch) {
            if (stream.carries(ch))
                EXPECT_EQ(decode_dtmf(in, ch), reference_keys_of(line)) << line << ", " << ch;
            else
                EXPECT_LT(sox_stat(in, ch, "Maximum amplitude"), 0.001) << line << ", " << ch;
        }
        expect_paced(p, stream.duration(), line);
    }
}

TEST_F(Pulse, PlaysTheBytesOfTheFileOutput) {
    for (const char* line :
         {"555,1212", "--bits 16 --left 1 --speed 44100 --bufsize 4097 0123456789*#ABCD",
          "--bits 16 --left 1 --right 1 --speed 44100 D#"})
        expect_sink_plays_file_output(server, line);
}

// The README's line for PulseAudio, run as it stands with numtone the built
// one.
TEST_F(Pulse, ReadmeOneLiner) {
    std::string numbers;
    const std::string command = readme_one_liner("libpulsedsp", numbers);
    run_options opt;
    opt.wrapper = {"sh", "-c", command, "sh"};
    const playback p = play(server, "", resampling(), opt);
    EXPECT_EQ(p.r.status, 0) << command << "\n" << excerpt(p.r.err);
    EXPECT_EQ(decode_dtmf(sox_input(resampling().recorded, p.recording), 1),
              reference_keys_of(numbers))
        << command;
}

} // namespace
