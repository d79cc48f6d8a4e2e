// SPDX-License-Identifier: BSD-2-Clause
// What becomes of the output path: created or truncated only where the
// user named it and no device requests follow, never created as a device,
// the default /dev/dsp never created, opened for writing only, and refused
// with the path's own error.  The runs are in the test's directory, so a
// path there is written as a user types it.  What a file holds is held to
// the reference; what the default device is given, to numtone's file
// output.
#include "harness.h"
#include "reference.h"
#include "stand_in_device.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class OutputPath : public in_temp_dir {
  protected:
    run_options here() const {
        run_options opt;
        opt.cwd = dir;
        return opt;
    }
};

struct message_case {
    std::string line;
    std::string err;
};

// A range error comes before the open, which leaves the file as it was;
// the bits check comes after it, which leaves the file empty.
TEST_F(OutputPath, StartUpOrderAndTheOutputFile) {
    const std::string to_file = "--use-audio 0 --output-dev out.raw ";
    write_file(path("out.raw"), "keep");
    run_result r = run_numtone(to_file + "--volume 101 1", here());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(path("out.raw")), "keep");

    r = run_numtone(to_file + "--bits 12 1", here());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_text(r.err, "Value for bits should be 8 or 16\n"));
    EXPECT_TRUE(fs::exists(path("out.raw")));
    EXPECT_EQ(fs::file_size(path("out.raw")), 0u);

    r = run_numtone("--output-dev - 1");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_text(r.err, "ioctl(SNDCTL_DSP_CHANNELS): Inappropriate ioctl for device\n"));
}

// With the device requests to come, the output must be a device: it is
// opened as it stands, never created and never truncated.
TEST_F(OutputPath, DeviceIsNeverCreatedOrTruncated) {
    const std::string chans = "ioctl(SNDCTL_DSP_CHANNELS): Inappropriate ioctl for device\n";
    const std::string missing = "missing: No such file or directory\n";
    const std::vector<message_case> cases{
        {"--output-dev notes.raw 1", chans},
        {"--use-audio 1 --output-dev notes.raw --bits 12 1", "Value for bits should be 8 or 16\n"},
        {"--output-dev missing 1", missing},
        {"--output-dev missing --bits 12 1", missing},
    };
    for (const auto& c : cases) {
        write_file(path("notes.raw"), "keep");
        const run_result r = run_numtone(c.line, here());
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_TRUE(same_text(r.err, c.err)) << c.line;
        EXPECT_EQ(read_file(path("notes.raw")), "keep") << c.line;
        EXPECT_FALSE(fs::exists(path("missing"))) << c.line;
    }
}

// The default output is a device the user did not name: without the
// requests it is opened, truncated and written, never created, so a machine
// with no /dev/dsp gets no regular file there.  A path the user names is
// created as any output file is.  The stand-in device sends opens of
// /dev/dsp to a path of ours.
TEST_F(OutputPath, DefaultIsNeverCreated) {
    const std::string dsp = path("dsp");
    SKIP_IF(cannot_redirect_dev_dsp(dir));
    const run_options opt = dev_dsp_at(dsp);
    run_result r = run_numtone("--use-audio 0 555", opt);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_text(r.err, "/dev/dsp: No such file or directory\n"));
    EXPECT_FALSE(fs::exists(dsp));

    write_file(dsp, std::string(10000, 'x')); // longer than the output: truncated
    r = run_numtone("--use-audio 0 555", opt);
    EXPECT_EQ(r.status, 0) << "\n" << excerpt(r.err);
    EXPECT_TRUE(same_bytes(read_file(dsp), file_output("555")));

    fs::remove(dsp);
    r = run_numtone("--use-audio 0 --output-dev /dev/dsp 555", opt);
    EXPECT_EQ(r.status, 0) << "\n" << excerpt(r.err);
    EXPECT_TRUE(same_bytes(read_file(dsp), file_output("555")));
}

// A regular file at /dev/dsp, left there by another program: with the
// device requests to come it is opened as it stands, the first request
// refuses it (the stand-in device answers as a regular file does), and it
// keeps every byte.  Where the bits check refuses the run first, the same.
TEST_F(OutputPath, DefaultFileKeepsItsBytesWhenRefused) {
    const std::string dsp = path("dsp");
    SKIP_IF(cannot_redirect_dev_dsp(dir));
    run_options opt = dev_dsp_at(dsp);
    opt.env.push_back("STAND_IN_FAIL=CHANNELS");
    opt.env.push_back("STAND_IN_ERRNO=" + std::to_string(ENOTTY));
    const std::string chans = "ioctl(SNDCTL_DSP_CHANNELS): Inappropriate ioctl for device\n";
    const std::vector<message_case> cases{
        {"555", chans},
        {"--use-audio 1 --left 1 555", chans},
        {"--bits 12 555", "Value for bits should be 8 or 16\n"},
    };
    const std::string left = "left by another program";
    for (const auto& c : cases) {
        write_file(dsp, left);
        const run_result r = run_numtone(c.line, opt);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_TRUE(same_text(r.err, c.err)) << c.line;
        EXPECT_TRUE(same_bytes(read_file(dsp), left)) << c.line;
    }
}

TEST_F(OutputPath, NewFileModeFollowsTheUmask) {
    for (const auto& [mask, want] : std::vector<std::pair<int, int>>{{0, 0644}, {027, 0640}}) {
        run_options opt = here();
        opt.umask = mask;
        ASSERT_EQ(run_numtone("--use-audio 0 --output-dev out.raw 1", opt).status, 0);
        struct stat st {};
        ASSERT_EQ(stat(path("out.raw").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(want)) << "umask " << mask;
        EXPECT_EQ(st.st_size, 800);
        fs::remove(path("out.raw"));
    }
}

TEST_F(OutputPath, RefusedWithThePathsError) {
    fs::create_directories(path("sub"));
    const std::string prefix = "--use-audio 0 --output-dev ";
    const std::vector<message_case> cases{
        {"sub 1", "sub: Is a directory\n"},
        {"missing/out.raw 1", "missing/out.raw: No such file or directory\n"},
        {"'' 1", "No such file or directory\n"}, // perror leaves out an empty prefix
        {"sub/ 1", "sub/: Is a directory\n"},
        {"no/such/dir 1", "no/such/dir: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const run_result r = run_numtone(prefix + c.line, here());
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_TRUE(same_text(r.err, c.err)) << c.line;
    }
}

// Run as a user who cannot write the directory (nobody, when we are root,
// who may write anywhere; otherwise a directory without write permission).
TEST_F(OutputPath, UnwritableDirectory) {
    run_options opt = here();
    if (geteuid() == 0) {
        SKIP_IF(cannot_run_as_nobody());
        opt.as_nobody = true;
    }
    fs::create_directories(path("locked"));
    chmod(dir.c_str(), 0755);
    chmod(path("locked").c_str(), 0555);
    const run_result r = run_numtone("--use-audio 0 --output-dev locked/out.raw 1", opt);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_text(r.err, "locked/out.raw: Permission denied\n"));
    EXPECT_FALSE(fs::exists(path("locked/out.raw")));
}

// Only "-" itself is standard output; "-out.raw" is a file like any other.
TEST_F(OutputPath, OnlyDashIsStandardOutput) {
    const run_result r = run_numtone("--use-audio 0 --output-dev -out.raw 12", here());
    EXPECT_EQ(r.status, 0) << "\n" << excerpt(r.err);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(same_bytes(read_file(path("-out.raw")), reference("--use-audio 0 12").out));
}

// The output is opened for writing only: a file or a device its user may
// write but not read is written all the same, as the user nobody, on a file
// of mode 0200 that nobody owns.  The device is the stand-in one, which
// answers the requests on any descriptor.
TEST_F(OutputPath, OpenedWriteOnly) {
    SKIP_IF(cannot_run_as_nobody());
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    const std::string want = reference("--use-audio 0 --bits 16 12").out;
    for (const char* audio : {"0", "1"}) {
        for (const char* f : {"out.raw", "log"}) {
            write_file(path(f), "");
            ASSERT_TRUE(give_to_nobody(path(f))) << f;
        }
        ASSERT_EQ(chmod(path("out.raw").c_str(), 0200), 0);
        run_options opt = stand_in("STAND_IN_LOG=log");
        opt.as_nobody = true;
        opt.cwd = dir;
        const std::string line =
            std::string("--use-audio ") + audio + " --bits 16 --output-dev out.raw 12";
        const run_result r = run_numtone(line, opt);
        EXPECT_EQ(r.status, 0) << line << "\n" << excerpt(r.err);
        EXPECT_TRUE(same_text(r.err, "")) << line;
        EXPECT_TRUE(same_bytes(read_file(path("out.raw")), want)) << line;
    }
}

} // namespace
