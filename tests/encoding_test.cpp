// SPDX-License-Identifier: BSD-2-Clause
// Frame encoding, in-process: each sample value's bytes in each format,
// and where a frame's samples go in each channel layout.
#include "output.h"
#include "settings.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;

// The frame layout of one run, as start-up would leave it.
void layout(int32_t format, int32_t left, int32_t right) {
    output::reset_output();
    cli::settings = cli::Settings{};
    cli::settings.left = left;
    cli::settings.right = right;
    output::sample_format = format;
}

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

TEST(Encoding, SampleValues) {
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
        layout(c.format, 0, 0);
        EXPECT_EQ(encoded(c.v), c.want) << "format " << c.format << " v " << c.v;
    }
}

struct layout_case {
    int32_t format, left, right;
    bytes want; // the frame of v = -32766
};

TEST(Encoding, FrameLayouts) {
    const layout_case cases[] = {
        {8, 0, 0, {0x00}},
        {8, 1, 0, {0x00, 0x80}},
        {8, 0, 1, {0x80, 0x00}},
        {8, 1, 1, {0x00, 0x00}},
        {16, 0, 0, {0x02, 0x80}},
        {16, 1, 0, {0x02, 0x80, 0x00, 0x00}},
        {16, 0, 1, {0x00, 0x00, 0x02, 0x80}},
        {16, 1, 1, {0x02, 0x80, 0x02, 0x80}},
    };
    for (const auto& c : cases) {
        layout(c.format, c.left, c.right);
        EXPECT_EQ(encoded(-32766), c.want)
            << c.format << " left " << c.left << " right " << c.right;
        const bytes silent(c.want.size(), c.format == 8 ? 0x80 : 0x00);
        EXPECT_EQ(encoded(0), silent);
    }
}

} // namespace
