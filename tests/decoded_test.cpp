// SPDX-License-Identifier: BSD-2-Clause
// Tools we did not write judge the output: multimon-ng decodes the digits,
// sox measures lengths and silences.  Each case is a command line; its
// format, length and keys are the reference's.
#include "harness.h"
#include "judges.h"
#include "reference.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class Decoded : public in_temp_dir {
  protected:
    // Writes the line's output to out.raw; its sox input.
    std::string dial(const std::string& line) {
        run_options here;
        here.cwd = dir;
        const run_result r = run_numtone("--use-audio 0 --output-dev out.raw " + line, here);
        EXPECT_EQ(r.status, 0) << line << "\n" << excerpt(r.err);
        return sox_input(reference_shape_of(line).format, path("out.raw"));
    }
};

// multimon-ng hears every key dialled, in order, on each channel that
// carries the tone; a silent channel is all zero and holds no key; and the
// stream is as long as the walk makes it.
TEST_F(Decoded, EveryKeyInEveryFormat) {
    REQUIRE(missing_tools({"sox", "multimon-ng"}));
    const char* const cases[] = {
        "0123456789*#ABCD",
        "--bits 16 0123456789*#ABCD",
        "--left 1 0123456789*#ABCD",
        "--right 1 0123456789*#ABCD",
        "--left 1 --right 1 0123456789*#ABCD",
        "--bits 16 --left 1 --speed 44100 0123456789*#ABCD",
        "--bits 16 --right 1 --speed 11025 --volume 50 0123456789*#ABCD",
        "--bits 16 --left 1 --right 1 --speed 48000 0123456789*#ABCD",
        "--speed 5000 --table-size 16 0123456789*#ABCD",
        "--speed 8000 --volume 50 0123456789*#ABCD",
        "--speed 11025 --volume 3 --table-size 65536 0123456789*#ABCD",
        "--speed 22050 --bits 16 --volume 5 --table-size 64 0123456789*#ABCD",
        "--speed 44100 --tone-time 40 --silent-time 40 0123456789*#ABCD",
        "--speed 48000 --table-size 65536 --tone-time 40 --silent-time 40 --bits 16 --volume 10 "
        "0123456789*#ABCD",
        "--speed 5000 --tone-time 40 --silent-time 40 --table-size 16 --right 1 "
        "0123456789*#ABCD",
        "--tone-time 2500 --silent-time 60 --speed 22050 19#D",
        "555,1212",
        "--sleep-time 100 555 1212",
        "--sleep-time 60 --bits 16 '1-800 555-0199' '*72#'",
    };
    for (const std::string line : cases) {
        const std::string in = dial(line);
        const reference_shape shape = reference_shape_of(line);
        const std::string keys = reference_keys_of(line);
        for (int ch = 1; ch <= shape.format.channels; ++ch) {
            if (shape.carries(ch)) {
                EXPECT_EQ(decode_dtmf(in, ch), keys) << line << ", channel " << ch;
            } else {
                EXPECT_EQ(sox_stat(in, ch, "Maximum amplitude"), 0.0) << line;
                EXPECT_EQ(sox_stat(in, ch, "Minimum amplitude"), 0.0) << line;
                EXPECT_EQ(decode_dtmf(in, ch), "") << line;
            }
        }
        EXPECT_NEAR(sox_stat(in, 1, "Length (seconds)"), shape.duration(), 1e-5) << line;
    }
}

// Volume 0 plays silent tones of the full length.
TEST_F(Decoded, VolumeZeroIsSilentButTimed) {
    REQUIRE(missing_tools({"sox", "multimon-ng"}));
    const std::string in = dial("--volume 0 123");
    EXPECT_EQ(decode_dtmf(in, 1), "");
    EXPECT_EQ(sox_stat(in, 1, "Maximum amplitude"), 0.0);
    EXPECT_NEAR(sox_stat(in, 1, "Length (seconds)"), 0.4, 1e-6);
}

// Each piece the walk puts between tones is silent, and each tone is not:
// 1, gap, 2, pause, pause, 3, gap (from the x), pause, 4.  Each piece is
// its length in frames at 8000 Hz, and whether it is silent.
TEST_F(Decoded, SilenceExactlyWhereTheWalkPutsIt) {
    REQUIRE(missing_tools({"sox"}));
    const std::string in = dial("--bits 16 --speed 8000 --tone-time 100 --silent-time 30 "
                                "--sleep-time 70 12,,3x, 4");
    const std::pair<long, bool> pieces[] = {{800, false}, {240, true}, {800, false},
                                            {560, true},  {560, true}, {800, false},
                                            {240, true},  {560, true}, {800, false}};
    long at = 0;
    for (const auto& [frames, silent] : pieces) {
        const std::string trim = "trim " + std::to_string(at) + "s " + std::to_string(frames) + "s";
        const double peak = sox_stat(in, 1, "Maximum amplitude", trim);
        if (silent)
            EXPECT_EQ(peak, 0.0) << "frames " << at << " to " << at + frames;
        else
            EXPECT_GT(peak, 0.5) << "frames " << at << " to " << at + frames;
        at += frames;
    }
    EXPECT_NEAR(sox_stat(in, 1, "Length (seconds)"), at / 8000.0, 1e-6);
}

} // namespace
