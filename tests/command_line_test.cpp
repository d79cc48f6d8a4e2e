// SPDX-License-Identifier: BSD-2-Clause
// What the command line refuses, and how an option's value is read as it
// is typed: every refusal is one message, with nothing written and nothing
// created.
#include "reference.h"
#include "run_numtone.h"
#include "same.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class CommandLine : public in_temp_dir {};

struct message_case {
    std::vector<std::string> args;
    std::string err;
};

// Every refusal at parse time prints one message, writes nothing and
// creates nothing.
TEST_F(CommandLine, RefusedWithOneMessage) {
    const std::string out = path("out.raw");
    auto with_out = [&](std::vector<std::string> a) {
        a.insert(a.begin(), {"--use-audio", "0", "--output-dev", out});
        return a;
    };
    const std::vector<message_case> cases{
        {{}, reference_usage},
        {{"--volume", "50"}, reference_usage},
        {with_out({"--volume", "50"}), reference_usage},
        {{"--speed"}, reference_usage},
        {with_out({"--output-dev"}), reference_usage},
        {with_out({"--frobnicate", "1"}), reference_usage},
        {with_out({"--", "1"}), reference_usage},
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
    for (const auto& c : cases) {
        const run_result r = run_numtone(c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_TRUE(same_text(r.err, c.err));
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(out)) << c.err;
    }
}

TEST_F(CommandLine, EveryOptionWithoutItsValue) {
    for (const char* o :
         {"--tone-time", "--silent-time", "--sleep-time", "--output-dev", "--use-audio",
          "--bufsize", "--speed", "--bits", "--table-size", "--volume", "--left", "--right"}) {
        const run_result r = run_numtone({"--use-audio", "0", o});
        EXPECT_EQ(r.status, 1) << o;
        EXPECT_TRUE(same_text(r.err, reference_usage)) << o;
        EXPECT_EQ(r.out, "");
    }
}

struct value_case {
    std::string option, value;
    std::string err;                  // empty: accepted
    std::vector<std::string> same_as; // accepted: gives the output of these options
};

TEST_F(CommandLine, ValuesWithSpaceSignsJunkAndOverflow) {
    const std::string vol = "Value for volume should be in the range 0..100\n";
    const std::string spd = "Value for speed should be in the range 5000..48000\n";
    const std::vector<value_case> cases{
        {"--volume", " \t\n\v\f\r50", "", {"--volume", "50"}},
        {"--volume", "+50", "", {"--volume", "50"}},
        {"--volume", "50 60", "", {"--volume", "50"}},
        {"--volume", "5e1", "", {"--volume", "5"}},
        {"--volume", "0x50", "", {"--volume", "0"}},
        {"--volume", "junk", "", {"--volume", "0"}},
        {"--volume", "", "", {"--volume", "0"}},
        {"--volume", "-0", "", {"--volume", "0"}},
        {"--volume", "+-5", "", {"--volume", "0"}},
        {"--volume", "- 5", "", {"--volume", "0"}},
        {"--volume", "-5", vol, {}},
        {"--volume", "--5", "", {"--volume", "0"}},
        {"--volume", "4294967396", vol, {}},
        {"--volume", "-4294967296", vol, {}},
        {"--volume", "18446744073709551716", vol, {}},
        {"--volume", std::string(5000, '9'), vol, {}},
        {"--volume", std::string(5000, '0') + "7", "", {"--volume", "7"}},
        {"--speed", "2147483647", spd, {}},
        {"--speed", "2147483648", spd, {}},
        {"--speed", "-2147483648", spd, {}},
        {"--speed", "-2147483649", spd, {}},
        {"--speed", "\xef\xbc\x98\xef\xbc\x90\xef\xbc\x90\xef\xbc\x90", spd, {}}, // fullwidth 8000
        {"--speed", "11025.9", "", {"--speed", "11025"}},
    };
    for (const auto& c : cases) {
        const run_result r =
            run_numtone({"--use-audio", "0", "--output-dev", "-", c.option, c.value, "1"});
        const std::string what = c.option + " " + show_args({c.value});
        if (!c.err.empty()) {
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_TRUE(same_text(r.err, c.err)) << what;
            EXPECT_EQ(r.out, "") << what;
            continue;
        }
        EXPECT_EQ(r.status, 0) << what << "\n" << excerpt(r.err);
        std::vector<std::string> same = c.same_as;
        same.push_back("1");
        EXPECT_TRUE(same_bytes(r.out, pcm(same))) << what;
    }
}

} // namespace
