// SPDX-License-Identifier: BSD-2-Clause
// The blocks numtone writes: bufsize bytes rounded down to whole frames, and
// one shorter block for the rest.
#include "reference.h"
#include "run_numtone.h"
#include "same.h"
#include "stand_in_device.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class Blocks : public in_temp_dir {};

struct block_case {
    std::vector<std::string> args;
    std::vector<size_t> want;
};

TEST_F(Blocks, Writes) {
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
        EXPECT_TRUE(same_writes(writes(d), c.want)) << show_args(c.args);
    }
}

// Every write holds whole frames: a block is bufsize rounded down to a
// whole number of frames, the last write holds the rest, and the stream is
// the same as with any other buffer size.
TEST_F(Blocks, HoldWholeFrames) {
    const std::vector<std::vector<std::string>> layouts{
        {"--bits", "16", "--tone-time", "10", "12"},
        {"--left", "1", "--tone-time", "10", "12"},
        {"--bits", "16", "--right", "1", "--tone-time", "10", "12"},
        {"--bits", "16", "--left", "1", "--right", "1", "--tone-time", "10", "12"},
    };
    for (const auto& base : layouts) {
        const std::string want = pcm(base);
        const auto frame = static_cast<size_t>(reference_shape_of(base).frame_bytes());
        for (size_t size : {4, 5, 6, 7, 9, 4093, 4097}) {
            std::vector<std::string> a{"--use-audio", "0", "--bufsize", std::to_string(size)};
            a.insert(a.end(), base.begin(), base.end());
            const std::string what = show_args(a);
            const device_run d = on_device(dir, a);
            ASSERT_EQ(d.r.status, 0) << what;
            EXPECT_TRUE(same_bytes(d.pcm, want)) << what;
            const size_t block = size - size % frame;
            std::vector<size_t> w = writes(d);
            ASSERT_FALSE(w.empty()) << what;
            const size_t last = w.back();
            w.pop_back();
            EXPECT_TRUE(std::all_of(w.begin(), w.end(), [&](size_t n) { return n == block; }))
                << what;
            EXPECT_GT(last, 0u) << what;
            EXPECT_LE(last, block) << what;
            EXPECT_EQ(last % frame, 0u) << what;
        }
    }
}

} // namespace
