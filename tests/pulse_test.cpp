// SPDX-License-Identifier: BSD-2-Clause
// The real OSS path on PulseAudio: numtone opens "/dev/dsp" through
// PulseAudio's OSS emulation (libpulsedsp, preloaded) and plays into a
// private daemon's null sinks, whose monitors parec records: to decode
// with multimon-ng through the default sink, which resamples, and to
// compare byte for byte through sinks in the stream's own format.
#include "judges.h"
#include "probes.h"
#include "readme.h"
#include "reference.h"
#include "sound_servers.h"

#include <gtest/gtest.h>

namespace {

class Pulse : public on_sound_server<sound_server::pulseaudio> {
  protected:
    // The default sink, numtone, which resamples to 22050 Hz stereo.
    static sink resampling() { return {"numtone", "s16le", {22050, 16, 2}}; }
};

// Every key is heard on the channels that carry it (both, from a mono
// stream), and the run takes as long as its audio.
TEST_F(Pulse, PlaysEveryDigitPacedByTheDevice) {
    const std::pair<const char*, bool> cases[] = {
        // and whether the right channel is silent
        {"0123456789*#ABCD", false},
        {"--left 1 0123456789*#ABCD", true},
        {"--bits 16 --speed 11025 --tone-time 80 --silent-time 60 0123456789*#ABCD", false},
    };
    const pcm_format recorded = resampling().recorded;
    for (const auto& [line, right_silent] : cases) {
        const playback p = play(server, line, resampling());
        EXPECT_EQ(p.r.status, 0) << line << "\n" << excerpt(p.r.err);
        EXPECT_TRUE(same_text(p.r.err, "")) << line;
        const std::string in = sox_input(recorded, p.recording);
        EXPECT_EQ(decode_dtmf(in, 1), reference_keys_of(line)) << line;
        if (right_silent)
            EXPECT_LT(sox_stat(in, 2, "Maximum amplitude"), 0.001) << line;
        else
            EXPECT_EQ(decode_dtmf(in, 2), reference_keys_of(line)) << line;
        expect_paced(p, reference_shape_of(line).seconds(), line);
    }
}

TEST_F(Pulse, PlaysTheBytesOfTheFileOutput) {
    for (const char* line :
         {"555,1212", "--bits 16 --left 1 --speed 44100 --bufsize 4097 0123456789*#ABCD",
          "--bits 16 --left 1 --right 1 --speed 44100 D#"})
        expect_plays_file_output(server, line);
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
