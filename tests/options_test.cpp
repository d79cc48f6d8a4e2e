// SPDX-License-Identifier: BSD-2-Clause
// Option parsing, in-process: which values land where, and what is refused.
#include "in_process.h"

#include "settings.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The parse result, and the index in argv (program name at 0) of the first number argument.
struct parsed {
    bool ok;
    int first;
};

// Parses the line as numtone's arguments, from the defaults.
parsed parse(const std::string& line) {
    // -1 stays only if the parse never sets the index.
    int first = -1;
    const bool ok = parse_in_process(line, &first);
    return {ok, first};
}

using S = cli::Settings;

// A pointer to a member lets a single table check every int32_t field of the settings.
struct value_case {
    const char* line;
    int32_t S::*field;
    int32_t want;
};

// The values are read as atoi reads them: leading whitespace and "+" are accepted, anything after
// the digits is ignored, and no digits at all gives 0.
TEST(Options, ValuesReadAsAtoiWould) {
    const value_case cases[] = {
        {"--volume 50 1", &S::volume, 50},
        {"--volume '  50' 1", &S::volume, 50},
        {"--volume '\t\n+50' 1", &S::volume, 50},
        {"--volume 50abc 1", &S::volume, 50},
        {"--volume abc 1", &S::volume, 0},
        {"--volume -0 1", &S::volume, 0},
        {"--volume '' 1", &S::volume, 0},
        {"--speed 8000Hz 1", &S::speed, 8000},
        {"--speed 00000000000000000000011025 1", &S::speed, 11025},
        {"--volume 10 --volume 20 1", &S::volume, 20},
        {"--volume --left 1 5", &S::volume, 0},
        {"--volume --left 1 5", &S::left, 0},
        {"--table-size 2 1", &S::table_size, 2},
        {"--table-size 65536 1", &S::table_size, 65536},
        {"--bufsize 4 1", &S::bufsize, 4},
        {"--tone-time 10000 1", &S::tone_time, 10000},
        {"--silent-time 10 1", &S::silent_time, 10},
        {"--sleep-time 77 1", &S::sleep_time, 77},
        {"--bits 12 1", &S::bits, 12}, // refused later, after the open
        {"--use-audio 0 1", &S::use_audio, 0},
        {"--left 1 --right 1 1", &S::right, 1},
        {"1", &S::tone_time, 100},
    };
    // Each call to parse starts from the defaults, so the line "1" finds tone_time at its default
    // of 100.
    for (const auto& c : cases) {
        ASSERT_TRUE(parse(c.line).ok) << c.line;
        EXPECT_EQ(cli::settings.*c.field, c.want) << c.line;
    }
}

// In "--volume --left 1 5", --volume takes "--left" as its value, so "1" at index 3 is the first
// number and "5" is a number too.
TEST(Options, FirstNumberArgument) {
    const std::pair<const char*, int> cases[] = {
        {"1", 1},
        {"--volume --left 1 5", 3},
        // After the first number everything is a number, "--" or not.
        {"12 --volume 5", 1},
        {"-v", 1},
    };
    // "-v" is not an option name here, so it counts as the first number, at index 1.
    for (const auto& [line, first] : cases)
        EXPECT_EQ(parse(line).first, first) << line;
}

TEST(Options, OutputDevTakesAnything) {
    const std::pair<const char*, const char*> cases[] = {
        {"--output-dev --left 1", "--left"},
        {"--output-dev - 1", "-"},
        {"1", "/dev/dsp"},
    };
    // output_dev is the argument string itself, even "--left"; with no --output-dev it is
    // "/dev/dsp".
    for (const auto& [line, path] : cases) {
        ASSERT_TRUE(parse(line).ok) << line;
        EXPECT_STREQ(cli::settings.output_dev, path) << line;
    }
    // output_dev_named is false only when no --output-dev appears, and the reset in each parse
    // stops an earlier case from setting it.
    ASSERT_TRUE(parse("1").ok);
    EXPECT_FALSE(cli::settings.output_dev_named);
    // The default typed out is a path the user named all the same.
    ASSERT_TRUE(parse("--output-dev /dev/dsp 1").ok);
    EXPECT_TRUE(cli::settings.output_dev_named);
}

// Each line is refused: no number argument, an option without its value, a name that is unknown,
// wrongly cased, abbreviated or written with "=", or a value just past the cases accepted above,
// including values that would overflow an int.
TEST(Options, Refused) {
    const char* const cases[] = {
        "",
        "--volume 50",
        "--speed",
        "--output-dev",
        "--output-dev x",
        "--frobnicate 1",
        "-- 1",
        "--Volume 5 1",
        "--volume=5 1",
        "--vol 5 1",
        "--volume 101 1",
        "--volume -1 1",
        "--volume 4294967396 1",  // wraps to 100 under atoi
        "--volume -4294967296 1", // wraps to 0
        "--speed 2147483648 1",
        "--speed 99999999999999999999999 1",
        "--bits 24 1",
        "--bufsize 3 1",
        "--table-size 65537 1",
        "--use-audio 2 1",
    };
    for (const char* line : cases)
        EXPECT_FALSE(parse(line).ok) << line;
}

} // namespace
