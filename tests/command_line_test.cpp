// SPDX-License-Identifier: BSD-2-Clause
// What the command line refuses, and how an option's value is read as it
// is typed: every refusal is one message, with nothing written and nothing
// created.
#include "harness.h"
#include "reference.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test runs in its own temporary directory, dir, so a stray out.raw can be seen there.
class CommandLine : public in_temp_dir {};

struct message_case {
    std::string line;
    std::string err;
};

// Every refusal at parse time prints one message, writes nothing and
// creates nothing: neither where no output was named, nor where the
// refusal comes after the output file.  The runs are in the test's
// directory, where out.raw must not appear.
TEST_F(CommandLine, RefusedWithOneMessage) {
    // With no output named: an empty line, a value but no keys, and an option whose value is
    // missing all give the usage text.
    const std::vector<message_case> without_output{
        {"", reference_usage},
        {"--volume 50", reference_usage},
        {"--speed", reference_usage},
    };
    // out.raw is relative, so the runs below set cwd to dir and check that no file is created even
    // though the output is named before the refusal.
    const std::string to_file = "--use-audio 0 --output-dev out.raw ";
    const std::vector<message_case> to_a_file{
        {"--volume 50", reference_usage},
        {"--output-dev", reference_usage},
        {"--frobnicate 1", reference_usage},
        {"-- 1", reference_usage},
        {"--volume 101 1", "Value for volume should be in the range 0..100\n"},
        {"--bits 24 1", "Value for bits should be in the range 8..16\n"},
        {"--speed 1 1", "Value for speed should be in the range 5000..48000\n"},
        {"--volume 4294967396 1", "Value for volume should be in the range 0..100\n"},
        {"--tone-time -99999999999 1", "Value for tone-time should be in the range 10..10000\n"},
        {"--table-size 1 1", "Value for table-size should be in the range 2..65536\n"},
        {"--silent-time 9 1", "Value for silent-time should be in the range 10..10000\n"},
        {"--sleep-time 10001 1", "Value for sleep-time should be in the range 10..10000\n"},
        {"--bufsize 65537 1", "Value for bufsize should be in the range 4..65536\n"},
        {"--use-audio -1 1", "Value for use-audio should be in the range 0..1\n"},
        {"--left 2 1", "Value for left should be in the range 0..1\n"},
        {"--right x2 --left 7 1", "Value for left should be in the range 0..1\n"},
    };
    run_options here;
    here.cwd = dir;
    // Every refusal exits 1, writes exactly the expected message to stderr and nothing to stdout,
    // and leaves no out.raw in dir.
    auto expect_refused = [&](const std::string& line, const std::string& err) {
        const run_result r = run_numtone(line, here);
        EXPECT_EQ(r.status, 1) << line;
        EXPECT_TRUE(same_text(r.err, err)) << line;
        EXPECT_EQ(r.out, "") << line;
        EXPECT_FALSE(fs::exists(path("out.raw"))) << line;
    };
    for (const auto& c : without_output)
        expect_refused(c.line, c.err);
    for (const auto& c : to_a_file)
        expect_refused(to_file + c.line, c.err);
}

TEST_F(CommandLine, EveryOptionWithoutItsValue) {
    // Each option given last with nothing after it gives the usage text, not a read past the end
    // of argv.
    for (const char* o :
         {"--tone-time", "--silent-time", "--sleep-time", "--output-dev", "--use-audio",
          "--bufsize", "--speed", "--bits", "--table-size", "--volume", "--left", "--right"}) {
        const run_result r = run_numtone(std::string("--use-audio 0 ") + o);
        EXPECT_EQ(r.status, 1) << o;
        EXPECT_TRUE(same_text(r.err, reference_usage)) << o;
        EXPECT_EQ(r.out, "");
    }
}

struct value_case {
    std::string value;   // an option and its value, as typed
    std::string err;     // empty: accepted
    std::string same_as; // accepted: writes what the reference does for this option and value
};

TEST_F(CommandLine, ValuesWithSpaceSignsJunkAndOverflow) {
    const std::string vol = "Value for volume should be in the range 0..100\n";
    const std::string spd = "Value for speed should be in the range 5000..48000\n";
    // Values are read as a decimal number: leading whitespace and a + are skipped, reading stops
    // at the first non-digit, so '50 60' is 50, 5e1 is 5, 0x50 and junk are 0, and 11025.9 is
    // 11025. A number too large for any integer type is refused, not wrapped, while 5000 zeros
    // then 7 is still 7. Fullwidth digits are not digits, so that speed reads as 0, below 5000.
    const std::vector<value_case> cases{
        {"--volume ' \t\n\v\f\r50'", "", "--volume 50"},
        {"--volume +50", "", "--volume 50"},
        {"--volume '50 60'", "", "--volume 50"},
        {"--volume 5e1", "", "--volume 5"},
        {"--volume 0x50", "", "--volume 0"},
        {"--volume junk", "", "--volume 0"},
        {"--volume ''", "", "--volume 0"},
        {"--volume -0", "", "--volume 0"},
        {"--volume +-5", "", "--volume 0"},
        {"--volume '- 5'", "", "--volume 0"},
        {"--volume -5", vol, ""},
        {"--volume --5", "", "--volume 0"},
        {"--volume 4294967396", vol, ""},
        {"--volume -4294967296", vol, ""},
        {"--volume 18446744073709551716", vol, ""},
        {"--volume " + std::string(5000, '9'), vol, ""},
        {"--volume " + std::string(5000, '0') + "7", "", "--volume 7"},
        {"--speed 2147483647", spd, ""},
        {"--speed 2147483648", spd, ""},
        {"--speed -2147483648", spd, ""},
        {"--speed -2147483649", spd, ""},
        {"--speed \xef\xbc\x98\xef\xbc\x90\xef\xbc\x90\xef\xbc\x90", spd, ""}, // fullwidth 8000
        {"--speed 11025.9", "", "--speed 11025"},
    };
    for (const auto& c : cases) {
        // The output goes to stdout ("-"), so r.out holds the stream that is compared with the
        // reference's.
        const run_result r = run_numtone("--use-audio 0 --output-dev - " + c.value + " 1");
        // show_args quotes the words for the failure message, so control bytes and 5000-digit
        // values stay short and readable.
        const std::string what = show_args(words(c.value));
        if (!c.err.empty()) {
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_TRUE(same_text(r.err, c.err)) << what;
            EXPECT_EQ(r.out, "") << what;
            continue;
        }
        EXPECT_EQ(r.status, 0) << what << "\n" << excerpt(r.err);
        // An accepted value must write exactly the reference's stream for its plain form: +50 must
        // produce what 50 does.
        EXPECT_TRUE(same_bytes(r.out, reference("--use-audio 0 " + c.same_as + " 1").out)) << what;
    }
}

} // namespace
