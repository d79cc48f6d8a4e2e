// SPDX-License-Identifier: BSD-2-Clause
// The walk over the numbers: a tone for each key, a gap between two tones,
// a pause for each separator and between numbers, and the lengths these
// take, for every byte an argument may hold and at the ends of the ranges.
#include "harness.h"
#include "reference.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Bytes numtone writes to a pipe, read to the end.
struct piped {
    int status;
    size_t bytes;
};

piped through_pipe(const std::vector<std::string>& args) {
    int p[2];
    if (pipe(p) != 0)
        throw std::runtime_error("pipe");
    const int err = open("/dev/null", O_WRONLY);
    std::vector<std::string> a = words("--use-audio 0 --output-dev -");
    a.insert(a.end(), args.begin(), args.end());
    const started s = spawn_numtone(a, {}, p[1], err);
    close(p[1]);
    close(err);
    size_t total = 0;
    char chunk[65536];
    for (ssize_t n; (n = read_within(p[0], chunk, sizeof chunk, s)) != 0;)
        if (n > 0)
            total += static_cast<size_t>(n);
    close(p[0]);
    return {finish(s), total};
}

piped through_pipe(const std::string& line) {
    return through_pipe(words(line));
}

// The walk in tokens: a key for each tone, g for a gap, p for a pause.  At
// 16-bit a tone is 800 frames that begin at the cosine peak, a gap 80 silent
// frames and a pause 240, so a silent run of 80 + 240k is a gap and k
// pauses.  Each key's tone is the reference's.
class Walk : public in_temp_dir {
  protected:
    const std::string timing = "--bits 16 --silent-time 10 --sleep-time 30 ";

    std::string tokens(const std::string& numbers) {
        static std::map<std::string, char> tones;
        if (tones.empty())
            for (char k : std::string(reference_keys))
                tones[reference("--use-audio 0 " + timing + "'" + k + "'").out] = k;
        const std::string s = file_output(timing + numbers);
        const size_t tone = 1600;
        auto silent = [&](size_t i) { return s[i] == 0 && s[i + 1] == 0; };
        std::string t;
        size_t i = 0;
        while (i < s.size()) {
            if (!silent(i)) {
                auto k = tones.find(s.substr(i, tone));
                t += k == tones.end() ? '?' : k->second;
                i += tone;
                continue;
            }
            size_t n = 0;
            for (; i < s.size() && silent(i); i += 2)
                ++n;
            if (n % 240 == 80)
                t += 'g';
            else if (n % 240 != 0)
                t.append("[silence ").append(std::to_string(n)).append("]");
            t += std::string(n / 240, 'p');
        }
        return t;
    }
};

TEST_F(Walk, TwelveIsToneGapTone) {
    run_options here;
    here.cwd = dir;
    const run_result r = run_numtone("--use-audio 0 --output-dev 12.raw 12", here);
    ASSERT_EQ(r.status, 0) << "\n" << excerpt(r.err);
    EXPECT_TRUE(same_text(r.err, ""));
    const std::string written = read_file(path("12.raw"));
    ASSERT_EQ(written.size(), 2000u);
    EXPECT_TRUE(same_bytes(written.substr(0, 800), reference("--use-audio 0 1").out));
    EXPECT_TRUE(same_bytes(written.substr(800, 400), std::string(400, '\x80')));
    EXPECT_TRUE(same_bytes(written.substr(1200), reference("--use-audio 0 2").out));
    EXPECT_EQ(static_cast<unsigned char>(written[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(written[1200]), 0xFF);
}

TEST_F(Walk, TonesGapsAndPauses) {
    const std::pair<std::string, std::string> cases[] = {
        {"12", "1g2"},
        {"1,2", "1p2"},
        {"'1 2'", "1p2"},
        {"12 34", "1g2p3g4"},
        {"1-2", "1g2"},
        {"1--2", "1g2"},
        {",1", "p1"},
        {",,1", "pp1"},
        {"1,", "1p"},
        {"1x", "1g"},
        {"1-,2", "1gp2"},
        {"1,-2", "1p2"},
        {"a", ""},
        {"x abc ''", ""},
        {"1 '' 2", "1p2"},
        {"1 x 2", "1p2"},
        {"1x 2", "1g2"},
        {"1, 2", "1p2"},
        {"Dd", "Dg"},
        {"'\xff"
         "1\x80'",
         "1g"},
        {"'" + std::string(reference_keys) + "'", "0g1g2g3g4g5g6g7g8g9g*g#gAgBgCgD"},
        {"555,1212", "5g5g5p1g2g1g2"},
    };
    for (const auto& [numbers, want] : cases)
        EXPECT_EQ(tokens(numbers), want) << show_args(words(numbers));
}

TEST_F(Walk, LengthsFollowTheSettings) {
    const std::pair<const char*, size_t> cases[] = {
        {"1", 800},
        {"--bits 16 1", 1600},
        {"--speed 5000 --tone-time 10 1", 50},
        {"--left 1 --bits 16 12", 4 * 2000},
        {"--speed 48000 --tone-time 10000 1", 480000},
    };
    for (const auto& [line, bytes] : cases)
        EXPECT_EQ(file_output(line).size(), bytes) << line;
    const std::string left = file_output("--left 1 1");
    const std::string mono = file_output("1");
    ASSERT_EQ(mono.size(), 800u);
    ASSERT_EQ(left.size(), 1600u);
    for (size_t i = 0; i < mono.size(); ++i) {
        ASSERT_EQ(left[2 * i], mono[i]);
        ASSERT_EQ(left[2 * i + 1], '\x80');
    }
    EXPECT_EQ(file_output("--bits 16 1").substr(0, 2), "\xFE\x7F");
}

// The longest argument Linux takes is 128 KiB less its terminating zero.
TEST_F(Walk, LongestArgument) {
    std::string number;
    while (number.size() + 2 <= 131071)
        number += "1x";
    number += "1";
    ASSERT_EQ(number.size(), 131071u);
    const piped p = through_pipe(std::vector<std::string>{number});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.bytes,
              static_cast<size_t>(reference_shape_of(std::vector<std::string>{number}).bytes()));

    const piped q = through_pipe({"--sleep-time", "10", std::string(131071, ',')});
    EXPECT_EQ(q.status, 0);
    EXPECT_EQ(q.bytes, 131071u * 80);
}

TEST_F(Walk, EveryByteValue) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    const std::vector<std::vector<std::string>> cases{
        {all},
        words("'' '' 1 ''"),
        words("'\x80\xff\xfe' '\xc3\xa9' D abcd"),
        words("1 '\t\n\r' 2"),
    };
    for (const auto& numbers : cases) {
        const piped p = through_pipe(numbers);
        EXPECT_EQ(p.status, 0) << show_args(numbers);
        EXPECT_EQ(p.bytes, static_cast<size_t>(reference_shape_of(numbers).bytes()))
            << show_args(numbers);
    }
}

// Options at both ends of their ranges, every buffer size from 4 to 9 with
// every frame size: the stream has the length the walk gives, and in the
// sanitised build nothing is read or written out of bounds.
TEST_F(Walk, ExtremeSettings) {
    std::vector<std::string> cases{
        "--tone-time 10 --silent-time 10 --sleep-time 10 --bufsize 4 --speed 5000 --bits 8 "
        "--table-size 2 --volume 0 --left 0 --right 0",
        "--tone-time 10000 --silent-time 10000 --sleep-time 10000 --bufsize 65536 --speed 48000 "
        "--bits 16 --table-size 65536 --volume 100 --left 1 --right 1",
        "--table-size 2 --speed 48000 --bits 16",
        "--table-size 65536 --speed 5000 --right 1",
    };
    for (const char* size : {"4", "5", "6", "7", "8", "9"})
        for (const char* layout :
             {"", "--bits 16", "--left 1", "--bits 16 --right 1", "--bits 16 --left 1 --right 1"})
            cases.push_back(std::string("--bufsize ") + size + " --tone-time 20 " + layout);
    for (const auto& options : cases) {
        const std::string line = options + " 1,2- D#";
        const piped p = through_pipe(line);
        EXPECT_EQ(p.status, 0) << line;
        EXPECT_EQ(p.bytes, static_cast<size_t>(reference_shape_of(line).bytes())) << line;
    }
}

} // namespace
