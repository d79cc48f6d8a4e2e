// SPDX-License-Identifier: BSD-2-Clause
// The device requests and what numtone makes of the answers, and writes and
// a close that fail or fall short, on the stand-in sound device: each case
// is a command line (after "--output-dev DEVICE"), how the stand-in device
// behaves (its STAND_IN_* variables), and what must come of it.  What the
// device was given is held to numtone's file output for a line.
#include "harness.h"
#include "stand_in_device.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class Device : public in_temp_dir {};

struct request_case {
    const char* line;
    const char* behaviour;
    const char* requests; // as the device logged them
    const char* plays;    // the file output it must be given: of this line
};

TEST_F(Device, RequestsInOrder) {
    const request_case cases[] = {
        {"1", "", "CHANNELS 1, SETFMT 8, SPEED 8000", "1"},
        {"--left 1 --bits 16 --speed 11025 1", "", "CHANNELS 2, SETFMT 16, SPEED 11025",
         "--left 1 --bits 16 --speed 11025 1"},
        {"--right 1 1", "", "CHANNELS 2, SETFMT 8, SPEED 8000", "--right 1 1"},
        // The channel answer is not consulted: the layout follows --left.
        {"--left 1 1", "STAND_IN_CHANNELS=1", "CHANNELS 2, SETFMT 8, SPEED 8000", "--left 1 1"},
        {"--use-audio 0 1", "", "", "1"},
    };
    for (const auto& c : cases) {
        const device_run d = on_device(dir, c.line, c.behaviour);
        ASSERT_EQ(d.r.status, 0) << c.line << "\n" << excerpt(d.r.err);
        EXPECT_EQ(requests(d), c.requests) << c.line;
        EXPECT_TRUE(same_text(d.r.err, "")) << c.line;
        EXPECT_TRUE(same_bytes(d.played, file_output(c.plays))) << c.line;
        EXPECT_EQ(last_of(d.log), "close") << c.line;
    }
}

struct answer_case {
    const char* behaviour;
    int status;
    const char* err;
    const char* plays; // the file output it must be given: of this line
};

// A rate within 500 of the request is taken with a notice, and all timing
// follows it (100 ms at 7999 is 799 frames); one further off ends the run
// with nothing played.  The format answered decides the encoding.
TEST_F(Device, Answers) {
    const std::string refused = "Your sound card does not support the requested speed\n";
    const answer_case cases[] = {
        {"STAND_IN_SPEED=8000", 0, "", "1"},
        {"STAND_IN_SPEED=7999", 0, "Setting speed to 7999\n", "--speed 7999 1"},
        {"STAND_IN_SPEED=7500", 0, "Setting speed to 7500\n", "--speed 7500 1"},
        {"STAND_IN_SPEED=8500", 0, "Setting speed to 8500\n", "--speed 8500 1"},
        {"STAND_IN_SPEED=7499", 1, refused.c_str(), nullptr},
        {"STAND_IN_SPEED=8501", 1, refused.c_str(), nullptr},
        {"STAND_IN_SPEED=8600", 1, refused.c_str(), nullptr},
        {"STAND_IN_SPEED=-2147483647", 1, refused.c_str(), nullptr},
        {"STAND_IN_SETFMT=16", 0, "", "--bits 16 1"},
    };
    for (const auto& c : cases) {
        const device_run d = on_device(dir, "1", c.behaviour);
        EXPECT_EQ(d.r.status, c.status) << c.behaviour;
        EXPECT_TRUE(same_text(d.r.err, c.err)) << c.behaviour;
        EXPECT_TRUE(same_bytes(d.played, c.plays != nullptr ? file_output(c.plays) : ""))
            << c.behaviour;
    }
    const device_run d = on_device(dir, "--bits 16 1", "STAND_IN_SETFMT=8");
    EXPECT_TRUE(same_bytes(d.played, file_output("1")));
}

struct failing_case {
    const char* behaviour;
    const char* err;
    const char* requests; // those that went out
};

TEST_F(Device, RequestFailures) {
    const failing_case cases[] = {
        {"STAND_IN_FAIL=CHANNELS", "ioctl(SNDCTL_DSP_CHANNELS): Invalid argument\n", "CHANNELS 1"},
        {"STAND_IN_FAIL=SETFMT", "ioctl(SNDCTL_DSP_SETFMT): Invalid argument\n",
         "CHANNELS 1, SETFMT 8"},
        {"STAND_IN_FAIL=SPEED", "ioctl(SNDCTL_DSP_SPEED): Invalid argument\n",
         "CHANNELS 1, SETFMT 8, SPEED 8000"},
        {"STAND_IN_FAIL=SETFMT STAND_IN_ERRNO=16",
         "ioctl(SNDCTL_DSP_SETFMT): Device or resource busy\n", "CHANNELS 1, SETFMT 8"},
    };
    for (const auto& c : cases) {
        const device_run d = on_device(dir, "1", c.behaviour);
        EXPECT_EQ(d.r.status, 1) << c.behaviour;
        EXPECT_TRUE(same_text(d.r.err, c.err)) << c.behaviour;
        EXPECT_EQ(requests(d), c.requests) << c.behaviour;
        EXPECT_TRUE(same_writes(writes(d), {})) << c.behaviour;
    }
}

// /dev/full takes nothing: the first failed block ends the run.  The device
// logs the block it handed on to /dev/full, which refused it.
TEST_F(Device, FullDeviceFailsAtOnce) {
    const run_result r = run_numtone("--use-audio 0 --output-dev /dev/full 1");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_text(r.err, "write: No space left on device\n"));

    const device_run d =
        on_device(dir, "--use-audio 0 --output-dev /dev/full " + std::string(50, '1'));
    EXPECT_EQ(d.r.status, 1);
    EXPECT_TRUE(same_writes(writes(d), {4096}));
}

TEST_F(Device, ShortAndInterruptedWritesLoseNothing) {
    const std::string line = "--use-audio 0 --bits 16 123";
    for (const char* behaviour :
         {"STAND_IN_WRITE_MAX=7", "STAND_IN_WRITE_EINTR=1", "STAND_IN_WRITE_EAGAIN=1",
          "STAND_IN_WRITE_MAX=3 STAND_IN_WRITE_EINTR=1"}) {
        const device_run d = on_device(dir, line, behaviour);
        EXPECT_EQ(d.r.status, 0) << behaviour;
        EXPECT_TRUE(same_text(d.r.err, "")) << behaviour;
        EXPECT_TRUE(same_bytes(d.played, file_output("--bits 16 123"))) << behaviour;
    }
}

// A write that takes nothing makes no progress: the run ends with the
// device full instead of trying again for ever, on a device and on
// standard output alike.
TEST_F(Device, WriteThatTakesNothingEndsTheRun) {
    const std::string full = "write: No space left on device\n";
    const device_run d = on_device(dir, "--use-audio 0 1", "STAND_IN_WRITE_ZERO=1");
    EXPECT_EQ(d.r.status, 1);
    EXPECT_TRUE(same_text(d.r.err, full));

    const run_result r =
        run_numtone("--use-audio 0 --output-dev - 1", stand_in("STAND_IN_WRITE_ZERO=1"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_text(r.err, full));
}

TEST_F(Device, FailedCloseIsAnError) {
    const device_run d = on_device(dir, "--use-audio 0 1", "STAND_IN_CLOSE_ERRNO=5");
    EXPECT_EQ(d.r.status, 1);
    EXPECT_TRUE(same_text(d.r.err, "close: Input/output error\n"));
    EXPECT_EQ(last_of(d.log), "close");
    EXPECT_EQ(d.played.size(), 800u); // the last block was written before the close
}

} // namespace
