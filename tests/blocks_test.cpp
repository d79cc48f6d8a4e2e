// SPDX-License-Identifier: BSD-2-Clause
// The blocks numtone writes: bufsize bytes rounded down to whole frames,
// and one shorter block for the rest; in-process on the buffer, and as the
// built binary writes them to the stand-in device.
#include "harness.h"
#include "in_process.h"
#include "reference.h"
#include "stand_in_device.h"

#include "output.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A run of 16-bit stereo frames written in-process to a file, with the
// buffer of that run.
class Buffer : public in_temp_dir {
  protected:
    void start(const std::string& bufsize) {
        out = path("out");
        ASSERT_TRUE(start_in_process(out, "--bits 16 --left 1 --right 1 --bufsize " + bufsize));
    }
    void TearDown() override {
        end_in_process();
        in_temp_dir::TearDown();
    }
    std::string out;
};

// With 4-byte frames and bufsize 11 each block is 8 bytes, written as soon
// as it is full.
TEST_F(Buffer, BlocksAreWholeFrames) {
    start("11");
    ASSERT_TRUE(output::put_frame(0x0102));
    EXPECT_EQ(read_file(out), "");
    ASSERT_TRUE(output::put_frame(0x0304)); // a full block of two frames
    EXPECT_EQ(read_file(out), std::string("\x02\x01\x02\x01\x04\x03\x04\x03"));
    ASSERT_TRUE(output::put_frame(0x0506));
    EXPECT_EQ(read_file(out).size(), 8u);
    ASSERT_TRUE(output::flush_rest());
    EXPECT_EQ(read_file(out).substr(8), std::string("\x06\x05\x06\x05"));
    ASSERT_TRUE(output::close_output());
}

// Frames handed over many at a time fill blocks across their ends, and the
// bytes are those of one frame at a time.
TEST_F(Buffer, RunsOfFramesCrossBlockEnds) {
    start("14"); // three frames and two bytes
    const std::vector<int32_t> v{1, -2, 300, -400, 5000, -6000, 32766};
    ASSERT_TRUE(output::put_frames(v.data(), static_cast<int32_t>(v.size())));
    EXPECT_EQ(read_file(out).size(), 24u); // two blocks of three frames
    ASSERT_TRUE(output::flush_rest());
    ASSERT_TRUE(output::flush_rest()); // nothing left: no write
    ASSERT_TRUE(output::close_output());
    std::string want;
    for (int32_t x : v) {
        unsigned char frame[4];
        output::encode(frame, &x, 1);
        want.append(reinterpret_cast<const char*>(frame), sizeof frame);
    }
    EXPECT_TRUE(same_bytes(read_file(out), want));
}

class Blocks : public in_temp_dir {};

struct block_case {
    const char* line;
    std::vector<size_t> want;
};

TEST_F(Blocks, Writes) {
    const std::string prefix = "--use-audio 0 ";
    const block_case cases[] = {
        {"1", {800}},
        {"--tone-time 1250 1", {4096, 4096, 1808}}, // 10000 frames
        {"--bufsize 800 1", {800}},                 // exactly full: no final write
        {"--bufsize 400 1", {400, 400}},
        {"--bits 16 --left 1 --bufsize 1000 1", {1000, 1000, 1000, 200}},
    };
    for (const auto& c : cases) {
        const device_run d = on_device(dir, prefix + c.line);
        EXPECT_EQ(d.r.status, 0) << c.line;
        EXPECT_TRUE(same_writes(writes(d), c.want)) << c.line;
    }
}

// Every write holds whole frames: a block is bufsize rounded down to a
// whole number of frames, the last write holds the rest, and the stream is
// the same as with any other buffer size.
TEST_F(Blocks, HoldWholeFrames) {
    const char* const layouts[] = {
        "--bits 16 --tone-time 10 12",
        "--left 1 --tone-time 10 12",
        "--bits 16 --right 1 --tone-time 10 12",
        "--bits 16 --left 1 --right 1 --tone-time 10 12",
    };
    for (const std::string layout : layouts) {
        const std::string want = file_output(layout);
        const auto frame = static_cast<size_t>(reference_shape_of(layout).format.frame_bytes());
        for (size_t size : {4, 5, 6, 7, 9, 4093, 4097}) {
            const std::string line =
                "--use-audio 0 --bufsize " + std::to_string(size) + " " + layout;
            const device_run d = on_device(dir, line);
            ASSERT_EQ(d.r.status, 0) << line;
            EXPECT_TRUE(same_bytes(d.played, want)) << line;
            const size_t block = size - size % frame;
            std::vector<size_t> w = writes(d);
            ASSERT_FALSE(w.empty()) << line;
            const size_t last = w.back();
            w.pop_back();
            EXPECT_TRUE(std::all_of(w.begin(), w.end(), [&](size_t n) { return n == block; }))
                << line;
            EXPECT_GT(last, 0u) << line;
            EXPECT_LE(last, block) << line;
            EXPECT_EQ(last % frame, 0u) << line;
        }
    }
}

} // namespace
