// SPDX-License-Identifier: BSD-2-Clause
// The README's commands for listening to the output and converting it, run
// as a user types them: each tool must be told the format the reference
// gives the numtone line that made its file, and each WAV must carry the
// raw bytes unchanged.
#include "harness.h"
#include "judges.h"
#include "reference.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

class Listening : public in_temp_dir {};

// The last word of a command line.
std::string last_word(const std::string& command) {
    const std::vector<std::string> w = words(command);
    return w.empty() ? "" : w.back();
}

// The fenced block under "Listening and converting" in the README, run line
// by line in a scratch directory: numtone is the built one and aplay plays
// to ALSA's null device.
TEST_F(Listening, ReadmeExamples) {
    REQUIRE(missing_tools({"sox", "aplay"}));
    const std::vector<std::string> commands = readme_block("## Listening and converting");
    ASSERT_GE(commands.size(), 12u);

    std::map<std::string, std::string> made;   // raw file, the numtone line that made it
    std::map<std::string, std::string> wav_of; // WAV file, its raw file
    for (std::string c : commands) {
        const std::vector<std::string> w = words(c);
        if (w[0] == "numtone") {
            for (size_t i = 1; i + 1 < w.size(); ++i)
                if (w[i] == "--output-dev")
                    made[w[i + 1]] = c.substr(8);
            c = with_built_numtone(c);
        } else if (w[0] == "aplay") {
            const pcm_format f = reference_shape_of(made[last_word(c)]).format;
            EXPECT_EQ(c, "aplay " + f.aplay_args() + " " + last_word(c)) << "the README says";
            c = "aplay -q -D null " + c.substr(6);
        } else if (w[0] == "sox") {
            const std::string raw = w[w.size() - 2];
            const pcm_format f = reference_shape_of(made[raw]).format;
            EXPECT_EQ(c, "sox " + f.sox_args() + " " + raw + " " + last_word(c))
                << "the README says";
            wav_of[last_word(c)] = raw;
        } else {
            continue; // ffmpeg and ffplay are documented, not installed here
        }
        int st = 0;
        const std::string out = shell("cd " + sh_quote(dir) + " && " + c + " 2>&1", &st);
        EXPECT_EQ(st, 0) << c << "\n" << out;
    }
    EXPECT_EQ(made.size(), 4u);
    EXPECT_EQ(wav_of.size(), 4u);

    for (const auto& [wav_name, raw_name] : wav_of) {
        const reference_shape shape = reference_shape_of(made[raw_name]);
        const std::string raw = read_file(path(raw_name));
        const std::string wav = read_file(path(wav_name));
        ASSERT_EQ(raw.size(), static_cast<size_t>(shape.bytes())) << raw_name;
        ASSERT_GE(wav.size(), 44u) << wav_name;
        auto u16 = [&](size_t at) {
            return static_cast<long>(static_cast<unsigned char>(wav[at]) |
                                     static_cast<unsigned char>(wav[at + 1]) << 8);
        };
        auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(u16(20), 1) << "PCM";
        EXPECT_EQ(u16(22), shape.format.channels) << wav_name;
        EXPECT_EQ(u32(24), shape.format.rate) << wav_name;
        EXPECT_EQ(u16(34), shape.format.bits) << wav_name;
        const size_t data = wav.find("data", 36);
        ASSERT_NE(data, std::string::npos);
        ASSERT_GE(wav.size(), data + 8) << wav_name;
        EXPECT_EQ(static_cast<size_t>(u32(data + 4)), raw.size()) << wav_name;
        EXPECT_TRUE(same_bytes(wav.substr(data + 8, raw.size()), raw)) << wav_name;
        EXPECT_NEAR(sox_stat(sh_quote(path(wav_name)), 1, "Length (seconds)"), shape.duration(),
                    1e-6)
            << wav_name;
    }
}

} // namespace
