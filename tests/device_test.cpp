// SPDX-License-Identifier: BSD-2-Clause
// The device requests and what numtone makes of the answers, and writes and
// a close that fail or fall short, on the stand-in sound device.
#include "reference.h"
#include "run_numtone.h"
#include "same.h"
#include "stand_in_device.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class Device : public in_temp_dir {};

TEST_F(Device, RequestsInOrder) {
    device_run d = on_device(dir, {"1"});
    ASSERT_EQ(d.r.status, 0) << "\n" << excerpt(d.r.err);
    EXPECT_EQ(requests(d),
              (std::vector<std::string>{"ioctl CHANNELS 1", "ioctl SETFMT 8", "ioctl SPEED 8000"}));
    EXPECT_TRUE(same_text(d.r.err, ""));
    EXPECT_TRUE(same_bytes(d.pcm, pcm({"1"})));
    EXPECT_EQ(last_of(d.log), "close");

    d = on_device(dir, {"--left", "1", "--bits", "16", "--speed", "11025", "1"});
    EXPECT_EQ(requests(d), (std::vector<std::string>{"ioctl CHANNELS 2", "ioctl SETFMT 16",
                                                     "ioctl SPEED 11025"}));
    d = on_device(dir, {"--right", "1", "1"});
    EXPECT_EQ(requests(d),
              (std::vector<std::string>{"ioctl CHANNELS 2", "ioctl SETFMT 8", "ioctl SPEED 8000"}));

    // The channel answer is not consulted: the layout follows --left.
    d = on_device(dir, {"--left", "1", "1"}, {"FAKE_DSP_CHANNELS=1"});
    EXPECT_TRUE(same_bytes(d.pcm, pcm({"--left", "1", "1"})));

    d = on_device(dir, {"--use-audio", "0", "1"});
    EXPECT_TRUE(requests(d).empty());
}

struct rate_case {
    int answer;
    int status;
    std::string err;
};

TEST_F(Device, RateAnswers) {
    const std::string refused = "Your sound card does not support the requested speed\n";
    const std::vector<rate_case> cases{
        {8000, 0, ""},
        {7999, 0, "Setting speed to 7999\n"},
        {7500, 0, "Setting speed to 7500\n"},
        {8500, 0, "Setting speed to 8500\n"},
        {7499, 1, refused},
        {8501, 1, refused},
        {8600, 1, refused},
        {-2147483647, 1, refused},
    };
    for (const auto& c : cases) {
        const device_run d = on_device(dir, {"1"}, {"FAKE_DSP_SPEED=" + std::to_string(c.answer)});
        EXPECT_EQ(d.r.status, c.status) << c.answer;
        EXPECT_TRUE(same_text(d.r.err, c.err));
        // All timing follows the granted rate: 100 ms at 7999 is 799 frames.
        if (c.status == 0)
            EXPECT_EQ(d.pcm.size(), static_cast<size_t>(c.answer / 10)) << c.answer;
        else
            EXPECT_EQ(d.pcm.size(), 0u);
    }
    const device_run d = on_device(dir, {"1"}, {"FAKE_DSP_SPEED=7999"});
    EXPECT_TRUE(same_bytes(d.pcm, pcm({"--speed", "7999", "1"})));
}

TEST_F(Device, FormatAnswerDecidesTheEncoding) {
    device_run d = on_device(dir, {"1"}, {"FAKE_DSP_SETFMT=16"});
    ASSERT_EQ(d.r.status, 0);
    EXPECT_EQ(d.pcm.size(), 1600u);
    EXPECT_EQ(d.pcm.substr(0, 2), "\xFE\x7F");
    EXPECT_TRUE(same_bytes(d.pcm, pcm({"--bits", "16", "1"})));
    d = on_device(dir, {"--bits", "16", "1"}, {"FAKE_DSP_SETFMT=8"});
    EXPECT_TRUE(same_bytes(d.pcm, pcm({"1"})));
}

struct failing_case {
    std::string request;
    std::string err;
    size_t sent; // requests that went out
};

TEST_F(Device, RequestFailures) {
    const std::vector<failing_case> cases{
        {"CHANNELS", "ioctl(SNDCTL_DSP_CHANNELS): Invalid argument\n", 1},
        {"SETFMT", "ioctl(SNDCTL_DSP_SETFMT): Invalid argument\n", 2},
        {"SPEED", "ioctl(SNDCTL_DSP_SPEED): Invalid argument\n", 3},
    };
    for (const auto& c : cases) {
        const device_run d = on_device(dir, {"1"}, {"FAKE_DSP_FAIL=" + c.request});
        EXPECT_EQ(d.r.status, 1);
        EXPECT_TRUE(same_text(d.r.err, c.err));
        EXPECT_EQ(requests(d).size(), c.sent);
        EXPECT_TRUE(same_writes(writes(d), {}));
    }
    const device_run d = on_device(dir, {"1"}, {"FAKE_DSP_FAIL=SETFMT", "FAKE_DSP_ERRNO=16"});
    EXPECT_TRUE(same_text(d.r.err, "ioctl(SNDCTL_DSP_SETFMT): Device or resource busy\n"));
}

TEST_F(Device, FullDeviceFailsAtOnce) {
    run_result r = run_numtone({"--use-audio", "0", "--output-dev", "/dev/full", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_text(r.err, "write: No space left on device\n"));

    const device_run d =
        on_device(dir, {"--use-audio", "0", "--output-dev", "/dev/full", std::string(50, '1')});
    EXPECT_EQ(d.r.status, 1);
    EXPECT_TRUE(same_writes(writes(d), {4096})); // the first failed block ends the run
}

TEST_F(Device, ShortAndInterruptedWritesLoseNothing) {
    const std::string want = pcm({"--bits", "16", "123"});
    const std::vector<std::vector<std::string>> faults{
        {"FAKE_WRITE_MAX=7"},
        {"FAKE_WRITE_EINTR=1"},
        {"FAKE_WRITE_EAGAIN=1"},
        {"FAKE_WRITE_MAX=3", "FAKE_WRITE_EINTR=1"},
    };
    for (const auto& f : faults) {
        const device_run d = on_device(dir, {"--use-audio", "0", "--bits", "16", "123"}, f);
        EXPECT_EQ(d.r.status, 0) << f[0];
        EXPECT_TRUE(same_text(d.r.err, ""));
        EXPECT_TRUE(same_bytes(d.pcm, want)) << f[0];
    }
}

// A write that takes nothing makes no progress: the run ends with the
// device full instead of trying again for ever.
TEST_F(Device, WriteThatTakesNothingEndsTheRun) {
    const std::string full = "write: No space left on device\n";
    const device_run d = on_device(dir, {"--use-audio", "0", "1"}, {"FAKE_WRITE_ZERO=1"});
    EXPECT_EQ(d.r.status, 1);
    EXPECT_TRUE(same_text(d.r.err, full));

    run_options opt;
    opt.fake_dsp = true;
    opt.env = {"FAKE_WRITE_ZERO=1"};
    opt.timeout = 5;
    const run_result r = run_numtone({"--use-audio", "0", "--output-dev", "-", "1"}, opt);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_text(r.err, full));
}

TEST_F(Device, FailedCloseIsAnError) {
    const device_run d = on_device(dir, {"--use-audio", "0", "1"}, {"FAKE_CLOSE_ERRNO=5"});
    EXPECT_EQ(d.r.status, 1);
    EXPECT_TRUE(same_text(d.r.err, "close: Input/output error\n"));
    EXPECT_EQ(last_of(d.log), "close");
    EXPECT_EQ(d.pcm.size(), 800u); // the last block was written before the close
}

} // namespace
