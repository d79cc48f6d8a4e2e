// SPDX-License-Identifier: BSD-2-Clause
// The README's commands for listening to the output and converting it, run
// as a user types them: each WAV must carry the raw bytes unchanged.
#include "judges.h"
#include "probes.h"
#include "readme.h"
#include "reference.h"
#include "run_numtone.h"
#include "same.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class Listening : public in_temp_dir {};

// The fenced block under "Listening and converting" in the README, run line
// by line in a scratch directory: numtone is the built one and aplay plays
// to ALSA's null device.  Each WAV must carry the raw bytes unchanged.
TEST_F(Listening, ReadmeExamples) {
    REQUIRE(missing_tools({"sox", "aplay"}));
    const std::vector<std::string> commands = readme_block("## Listening and converting");
    ASSERT_GE(commands.size(), 12u);

    size_t aplays = 0, soxes = 0;
    for (std::string c : commands) {
        if (c.rfind("numtone ", 0) == 0) {
            c = with_built_numtone(c);
        } else if (c.rfind("aplay ", 0) == 0) {
            c = "aplay -q -D null " + c.substr(6);
            ++aplays;
        } else if (c.rfind("sox ", 0) == 0) {
            ++soxes;
        } else {
            continue; // ffmpeg and ffplay are documented, not installed here
        }
        int st = 0;
        const std::string out = shell("cd " + sh_quote(dir) + " && " + c + " 2>&1", &st);
        EXPECT_EQ(st, 0) << c << "\n" << out;
    }
    EXPECT_EQ(aplays, 4u);
    EXPECT_EQ(soxes, 4u);

    struct wav_case {
        std::string raw, wav;
        int channels, rate, bits;
    };
    for (const wav_case& w :
         std::vector<wav_case>{{"u8-mono.raw", "u8-mono.wav", 1, 8000, 8},
                               {"u8-stereo.raw", "u8-stereo.wav", 2, 8000, 8},
                               {"s16-mono.raw", "s16-mono.wav", 1, 8000, 16},
                               {"s16-stereo.raw", "s16-stereo.wav", 2, 8000, 16}}) {
        const std::string raw = read_file(dir + "/" + w.raw);
        const std::string wav = read_file(dir + "/" + w.wav);
        ASSERT_GT(raw.size(), 0u) << w.raw;
        ASSERT_GE(wav.size(), 44u) << w.wav;
        auto u16 = [&](size_t at) {
            return static_cast<int>(static_cast<unsigned char>(wav[at]) |
                                    static_cast<unsigned char>(wav[at + 1]) << 8);
        };
        auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(u16(20), 1) << "PCM";
        EXPECT_EQ(u16(22), w.channels) << w.wav;
        EXPECT_EQ(u32(24), w.rate) << w.wav;
        EXPECT_EQ(u16(34), w.bits) << w.wav;
        const size_t data = wav.find("data", 36);
        ASSERT_NE(data, std::string::npos);
        ASSERT_GE(wav.size(), data + 8) << w.wav;
        EXPECT_EQ(static_cast<size_t>(u32(data + 4)), raw.size()) << w.wav;
        EXPECT_TRUE(same_bytes(wav.substr(data + 8, raw.size()), raw)) << w.wav;
        // The length in seconds the timing rules give for 555,1212.
        const double seconds = static_cast<double>(reference_shape_of({"555,1212"}).frames) / 8000;
        EXPECT_NEAR(sox_stat(sh_quote(dir + "/" + w.wav), 1, "Length (seconds)"), seconds, 1e-6)
            << w.wav;
    }
}

} // namespace
