// SPDX-License-Identifier: BSD-2-Clause
// A telephone exchange's DTMF receiver judges the output: spandsp's
// dtmf_rx (dtmf_judge.c), the Q.24 receiver of soft switches, must hear
// exactly the keys dialled on every channel that carries the tone and
// nothing on a silent one, across the settings users pick and just inside
// each limit that README.md publishes for it.  Each case is a command
// line; its format and keys are the reference's.
#include "harness.h"
#include "judges.h"
#include "reference.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class Exchange : public in_temp_dir {
  protected:
    void SetUp() override {
        in_temp_dir::SetUp();
        REQUIRE(missing_dtmf_judge());
        REQUIRE(missing_tools({"sox"}));
    }

    void expect_heard(const std::vector<std::string>& lines) {
        run_options here;
        here.cwd = dir;
        for (const auto& line : lines) {
            const run_result r = run_numtone("--use-audio 0 --output-dev out.raw " + line, here);
            ASSERT_EQ(r.status, 0) << line << "\n" << excerpt(r.err);
            const reference_shape shape = reference_shape_of(line);
            for (int ch = 1; ch <= shape.format.channels; ++ch)
                EXPECT_EQ(exchange_hears(path("out.raw"), shape.format, ch),
                          shape.carries(ch) ? reference_keys_of(line) : "")
                    << line << ", channel " << ch;
        }
    }
};

// Every key, then repeated keys, which only the gap between them parts;
// each begins with a space, to follow the options of a case.
const std::string keys = " 0123456789*#ABCD", pairs = " 00112233445566778899**##AABBCCDD";

TEST_F(Exchange, HearsEveryKeyInEveryFormat) {
    expect_heard({
        "" + keys,
        "--bits 16" + keys,
        "--left 1" + keys,
        "--right 1" + keys,
        "--left 1 --right 1" + keys,
        "--bits 16 --left 1" + keys,
        "--bits 16 --right 1 --speed 44100" + keys,
        "--bits 16 --left 1 --right 1 --speed 48000" + keys,
        "--speed 5000" + keys,
        "--speed 6007 --bits 16" + keys,
        "--speed 7919 --right 1" + keys,
        "--speed 11025 --table-size 65536" + keys,
        "--speed 22050 --bits 16 --table-size 1021 --volume 50" + keys,
        "--speed 32000 --volume 25 --left 1" + keys,
        "--speed 47999 --bits 16 --table-size 64" + keys,
        "--tone-time 60 --silent-time 30" + pairs,
        "--bits 16 --speed 16000 --tone-time 50 --silent-time 50" + pairs,
        "--sleep-time 60 '00,11 2-2 3x3'",
        "--tone-time 2500 --silent-time 100 --speed 44100 00",
    });
}

// Each limit on its own, the other settings at their defaults: the lowest
// volume in each width, the smallest table at low and high rates, the
// shortest tone and the shortest gap.
TEST_F(Exchange, HearsJustInsideEachLimit) {
    expect_heard({
        "--bits 16 --volume 2" + keys,
        "--bits 16 --volume 2 --speed 5000" + keys,
        "--bits 16 --volume 2 --speed 44100 --right 1" + keys,
        "--volume 3" + keys,
        "--volume 3 --speed 11025 --left 1" + keys,
        "--volume 3 --speed 48000" + keys,
        "--table-size 5 --speed 5000" + keys,
        "--table-size 5 --speed 8000 --bits 16" + keys,
        "--table-size 5 --speed 9973" + keys,
        "--table-size 4 --speed 11025 --bits 16" + keys,
        "--table-size 4 --speed 48000" + keys,
        "--tone-time 34" + keys,
        "--tone-time 34 --speed 7919 --bits 16" + keys,
        "--tone-time 34 --speed 44100" + keys,
        "--silent-time 18" + pairs,
        "--silent-time 18 --speed 5000 --bits 16" + pairs,
        "--silent-time 18 --speed 48000 --left 1" + pairs,
    });
}

// All the limits at once, where they compound: table 16, volume 10, tone
// 40 ms, gap 20 ms, at odd rates, in both widths and every layout.
TEST_F(Exchange, HearsAtTheCornerOfAllLimits) {
    const std::string corner = " --table-size 16 --volume 10 --tone-time 40 --silent-time 20";
    expect_heard({
        "--speed 5000" + corner + pairs,
        "--speed 7919 --bits 16" + corner + pairs,
        "--speed 8000 --left 1" + corner + pairs,
        "--speed 11025 --right 1 --bits 16" + corner + pairs,
        "--speed 30011 --left 1 --right 1" + corner + pairs,
        "--speed 48000 --bits 16" + corner + pairs,
    });
}

} // namespace
