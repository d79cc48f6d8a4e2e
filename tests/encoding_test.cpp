// SPDX-License-Identifier: BSD-2-Clause
// Frame encoding, in-process: each sample value's bytes in each format,
// and where a frame's samples go in each channel layout.
#include "in_process.h"

#include "output.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;

// A run started with these options, its output nowhere.
class Encoding : public ::testing::Test {
  protected:
    void start(const std::string& options) {
        ASSERT_TRUE(start_in_process("/dev/null", options)) << options;
    }
    void TearDown() override { end_in_process(); }
};

bytes encoded(int32_t v) {
    unsigned char f[4];
    output::encode(f, &v, 1);
    return bytes(f, f + output::frame_bytes());
}

struct encoding_case {
    int32_t format;
    int32_t v;
    bytes want;
};

TEST_F(Encoding, SampleValues) {
    const encoding_case cases[] = {
        {8, 32766, {0xFF}},
        {8, 0, {0x80}},
        {8, -32766, {0x00}},
        {8, 255, {0x80}},
        {8, -1, {0x7F}},
        {8, 256, {0x81}},
        {16, -2, {0xFE, 0xFF}},
        {16, 32766, {0xFE, 0x7F}},
        {16, 0, {0x00, 0x00}},
        {16, -32766, {0x02, 0x80}},
        // The device may answer a format other than 8 or 16: it means 16-bit.
        {9, 32766, {0xFE, 0x7F}},
        {0, -2, {0xFE, 0xFF}},
    };
    for (const auto& c : cases) {
        start("");
        output::sample_format = c.format; // as the device answered
        EXPECT_EQ(encoded(c.v), c.want) << "format " << c.format << " v " << c.v;
    }
}

struct layout_case {
    const char* options;
    bytes want; // the frame of v = -32766
};

TEST_F(Encoding, FrameLayouts) {
    const layout_case cases[] = {
        {"", {0x00}},
        {"--left 1", {0x00, 0x80}},
        {"--right 1", {0x80, 0x00}},
        {"--left 1 --right 1", {0x00, 0x00}},
        {"--bits 16", {0x02, 0x80}},
        {"--bits 16 --left 1", {0x02, 0x80, 0x00, 0x00}},
        {"--bits 16 --right 1", {0x00, 0x00, 0x02, 0x80}},
        {"--bits 16 --left 1 --right 1", {0x02, 0x80, 0x02, 0x80}},
    };
    for (const auto& c : cases) {
        start(c.options);
        EXPECT_EQ(encoded(-32766), c.want) << c.options;
        const bytes silent(c.want.size(), output::sample_format == 8 ? 0x80 : 0x00);
        EXPECT_EQ(encoded(0), silent) << c.options;
    }
}

} // namespace
