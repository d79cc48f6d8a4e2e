// SPDX-License-Identifier: BSD-2-Clause
// What becomes of the output path: created or truncated only where the
// user named it and no device requests follow, never created as a device,
// the default /dev/dsp never created, opened for writing only, and refused
// with the path's own error.
#include "probes.h"
#include "reference.h"
#include "run_numtone.h"
#include "same.h"
#include "stand_in_device.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class OutputPath : public in_temp_dir {};

struct message_case {
    std::vector<std::string> args;
    std::string err;
};

TEST_F(OutputPath, StartUpOrderAndTheOutputFile) {
    const std::string out = path("out.raw");
    write_file(out, "keep");
    run_result r = run_numtone({"--use-audio", "0", "--output-dev", out, "--volume", "101", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(out), "keep"); // a range error comes before the open

    r = run_numtone({"--use-audio", "0", "--output-dev", out, "--bits", "12", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_text(r.err, "Value for bits should be 8 or 16\n"));
    EXPECT_TRUE(fs::exists(out));
    EXPECT_EQ(fs::file_size(out), 0u); // the bits check comes after it

    r = run_numtone({"--output-dev", "-", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_text(r.err, "ioctl(SNDCTL_DSP_CHANNELS): Inappropriate ioctl for device\n"));

    r = run_numtone({"--use-audio", "0", "--output-dev", path("no/such/dir"), "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_text(r.err, path("no/such/dir") + ": No such file or directory\n"));
}

// With the device requests to come, the output must be a device: it is
// opened as it stands, never created and never truncated.
TEST_F(OutputPath, DeviceIsNeverCreatedOrTruncated) {
    const std::string file = path("notes.raw"), missing = path("missing");
    const std::string chans = "ioctl(SNDCTL_DSP_CHANNELS): Inappropriate ioctl for device\n";
    const std::string bits = "Value for bits should be 8 or 16\n";
    const std::vector<message_case> cases{
        {{"--output-dev", file, "1"}, chans},
        {{"--use-audio", "1", "--output-dev", file, "--bits", "12", "1"}, bits},
        {{"--output-dev", missing, "1"}, missing + ": No such file or directory\n"},
        {{"--output-dev", missing, "--bits", "12", "1"}, missing + ": No such file or directory\n"},
    };
    for (const auto& c : cases) {
        write_file(file, "keep");
        const run_result r = run_numtone(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(same_text(r.err, c.err));
        EXPECT_EQ(read_file(file), "keep") << c.err;
        EXPECT_FALSE(fs::exists(missing)) << c.err;
    }
}

// The default output is a device the user did not name: without the
// requests it is written as it stands, never created, so a machine with no
// /dev/dsp gets no regular file there.  A path the user names is created as
// any output file is.  The stand-in device sends opens of /dev/dsp to a
// path of ours.
TEST_F(OutputPath, DefaultIsNeverCreated) {
    const std::string dsp = path("dsp");
    SKIP_IF(cannot_redirect_dev_dsp(dir));
    const run_options opt = dev_dsp_at(dsp);
    run_result r = run_numtone({"--use-audio", "0", "555"}, opt);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_text(r.err, "/dev/dsp: No such file or directory\n"));
    EXPECT_FALSE(fs::exists(dsp));

    write_file(dsp, std::string(10000, 'x')); // a device, as far as numtone can tell
    r = run_numtone({"--use-audio", "0", "555"}, opt);
    EXPECT_EQ(r.status, 0) << "\n" << excerpt(r.err);
    EXPECT_TRUE(same_bytes(read_file(dsp), pcm({"555"})));

    fs::remove(dsp);
    r = run_numtone({"--use-audio", "0", "--output-dev", "/dev/dsp", "555"}, opt);
    EXPECT_EQ(r.status, 0) << "\n" << excerpt(r.err);
    EXPECT_TRUE(same_bytes(read_file(dsp), pcm({"555"})));
}

// A regular file at /dev/dsp, left there by another program: with the
// device requests to come it is opened as it stands, the first request
// refuses it (the stand-in device answers as a regular file does), and it
// keeps every byte.  Where the bits check refuses the run first, the same.
TEST_F(OutputPath, DefaultFileKeepsItsBytesWhenRefused) {
    const std::string dsp = path("dsp");
    SKIP_IF(cannot_redirect_dev_dsp(dir));
    run_options opt = dev_dsp_at(dsp);
    opt.env.push_back("FAKE_DSP_FAIL=CHANNELS");
    opt.env.push_back("FAKE_DSP_ERRNO=" + std::to_string(ENOTTY));
    const std::vector<message_case> cases{
        {{"555"}, "ioctl(SNDCTL_DSP_CHANNELS): Inappropriate ioctl for device\n"},
        {{"--use-audio", "1", "--left", "1", "555"},
         "ioctl(SNDCTL_DSP_CHANNELS): Inappropriate ioctl for device\n"},
        {{"--bits", "12", "555"}, "Value for bits should be 8 or 16\n"},
    };
    const std::string left = "left by another program";
    for (const auto& c : cases) {
        write_file(dsp, left);
        const run_result r = run_numtone(c.args, opt);
        EXPECT_EQ(r.status, 1) << show_args(c.args);
        EXPECT_TRUE(same_text(r.err, c.err)) << show_args(c.args);
        EXPECT_TRUE(same_bytes(read_file(dsp), left)) << show_args(c.args);
    }
}

TEST_F(OutputPath, NewFileModeFollowsTheUmask) {
    for (const auto& [mask, want] : std::vector<std::pair<int, int>>{{0, 0644}, {027, 0640}}) {
        const std::string out = path("mode") + std::to_string(mask);
        run_options opt;
        opt.umask = mask;
        ASSERT_EQ(run_numtone({"--use-audio", "0", "--output-dev", out, "1"}, opt).status, 0);
        struct stat st {};
        ASSERT_EQ(stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(want));
        EXPECT_EQ(st.st_size, 800);
    }
}

TEST_F(OutputPath, RefusedWithThePathsError) {
    const std::string sub = dir + "/sub";
    fs::create_directories(sub);
    struct path_case {
        std::string path, err;
    };
    const std::vector<path_case> cases{
        {sub, sub + ": Is a directory\n"},
        {dir + "/missing/out.raw", dir + "/missing/out.raw: No such file or directory\n"},
        {"", "No such file or directory\n"}, // perror leaves out an empty prefix
        {sub + "/", sub + "/: Is a directory\n"},
    };
    for (const auto& c : cases) {
        const run_result r = run_numtone({"--use-audio", "0", "--output-dev", c.path, "1"});
        EXPECT_EQ(r.status, 1) << c.path;
        EXPECT_TRUE(same_text(r.err, c.err));
    }
}

// Run as a user who cannot write the directory (nobody, when we are root,
// who may write anywhere; otherwise a directory without write permission).
TEST_F(OutputPath, UnwritableDirectory) {
    run_options opt;
    if (geteuid() == 0) {
        SKIP_IF(cannot_run_as_nobody());
        opt.as_nobody = true;
    }
    const std::string locked = dir + "/locked";
    fs::create_directories(locked);
    chmod(dir.c_str(), 0755);
    chmod(locked.c_str(), 0555);
    const std::string out = locked + "/out.raw";
    const run_result r = run_numtone({"--use-audio", "0", "--output-dev", out, "1"}, opt);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_text(r.err, out + ": Permission denied\n"));
    EXPECT_FALSE(fs::exists(out));
}

// Only "-" itself is standard output; "-out.raw" is a file like any other.
TEST_F(OutputPath, OnlyDashIsStandardOutput) {
    run_options opt;
    opt.cwd = dir;
    const run_result r = run_numtone({"--use-audio", "0", "--output-dev", "-out.raw", "12"}, opt);
    EXPECT_EQ(r.status, 0) << "\n" << excerpt(r.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(dir + "/-out.raw"), reference({"--use-audio", "0", "12"}).out);
}

// The output is opened for writing only: a file or a device its user may
// write but not read is written all the same, as the user nobody, on a file
// of mode 0200 that nobody owns.  The device is the stand-in one, which
// answers the requests on any descriptor.
TEST_F(OutputPath, OpenedWriteOnly) {
    SKIP_IF(cannot_run_as_nobody());
    const std::string out = dir + "/out.raw", log = dir + "/log";
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    for (const char* audio : {"0", "1"}) {
        for (const auto& f : {out, log}) {
            write_file(f, "");
            ASSERT_TRUE(give_to_nobody(f)) << f;
        }
        ASSERT_EQ(chmod(out.c_str(), 0200), 0);
        run_options opt;
        opt.as_nobody = true;
        opt.fake_dsp = true;
        opt.env = {"FAKE_DSP_LOG=" + log};
        const run_result r =
            run_numtone({"--use-audio", audio, "--bits", "16", "--output-dev", out, "12"}, opt);
        EXPECT_EQ(r.status, 0) << "--use-audio " << audio << ": "
                               << "\n"
                               << excerpt(r.err);
        EXPECT_TRUE(same_text(r.err, "")) << "--use-audio " << audio;
        const std::string want = reference({"--use-audio", "0", "--bits", "16", "12"}).out;
        EXPECT_TRUE(same_bytes(read_file(out), want)) << "--use-audio " << audio;
    }
}

} // namespace
