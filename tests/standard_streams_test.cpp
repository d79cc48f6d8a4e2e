// SPDX-License-Identifier: BSD-2-Clause
// numtone among the standard streams: standard input or output closed, a
// reader that goes away, and one that lags behind a non-blocking pipe.
#include "reference.h"
#include "run_numtone.h"
#include "same.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class StandardStreams : public in_temp_dir {};

// With standard input closed the output file gets descriptor 0, which is
// as good as any other.
TEST_F(StandardStreams, InputClosed) {
    run_options opt;
    opt.close_stdin = true;
    const std::string out = dir + "/out.raw";
    const run_result r = run_numtone({"--use-audio", "0", "--output-dev", out, "12"}, opt);
    EXPECT_EQ(r.status, 0) << "\n" << excerpt(r.err);
    EXPECT_TRUE(same_text(r.err, ""));
    EXPECT_EQ(read_file(out), reference({"--use-audio", "0", "12"}).out);
}

TEST_F(StandardStreams, OutputClosed) {
    const int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(err, 0);
    int pid = spawn_numtone({"--use-audio", "0", "--output-dev", "-", "1"}, {}, -1, err);
    EXPECT_EQ(wait_status(pid), 1);
    EXPECT_EQ(read_file(dir + "/err"), "write: Bad file descriptor\n");

    // Nothing to write: the close still tells that the output was not there.
    ASSERT_EQ(ftruncate(err, 0), 0);
    lseek(err, 0, SEEK_SET);
    pid = spawn_numtone({"--use-audio", "0", "--output-dev", "-", "x"}, {}, -1, err);
    EXPECT_EQ(wait_status(pid), 1);
    EXPECT_EQ(read_file(dir + "/err"), "close: Bad file descriptor\n");

    // A file opened while standard output is closed takes descriptor 1 and
    // is written like any other.
    ASSERT_EQ(ftruncate(err, 0), 0);
    lseek(err, 0, SEEK_SET);
    const std::string out = dir + "/out.raw";
    pid = spawn_numtone({"--use-audio", "0", "--output-dev", out, "1"}, {}, -1, err);
    EXPECT_EQ(wait_status(pid), 0);
    EXPECT_TRUE(same_bytes(read_file(out), pcm({"1"})));
    close(err);
}

// As with other Unix tools, a reader that goes away ends the run by SIGPIPE.
TEST_F(StandardStreams, ReaderGoesAway) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    close(p[0]);
    const int err = open("/dev/null", O_WRONLY);
    const int pid = spawn_numtone({"--use-audio", "0", "--output-dev", "-", "123"}, {}, p[1], err);
    close(p[1]);
    close(err);
    EXPECT_EQ(wait_status(pid), 128 + SIGPIPE);
}

// A non-blocking pipe whose reader takes a few bytes at a time: the writer
// meets EAGAIN and short writes, and must wait rather than drop.
TEST_F(StandardStreams, SlowReaderOnANonBlockingPipe) {
    const std::vector<std::string> args{"--bits", "16", "--left", "1", "0123"};
    const std::string want = pcm(args);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    fcntl(p[1], F_SETPIPE_SZ, 4096);
    fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) | O_NONBLOCK);
    std::vector<std::string> a{"--use-audio", "0", "--output-dev", "-"};
    a.insert(a.end(), args.begin(), args.end());
    const int err = open("/dev/null", O_WRONLY);
    const int pid = spawn_numtone(a, {}, p[1], err);
    close(p[1]);
    close(err);
    std::string got;
    char piece[13];
    for (ssize_t n; (n = read(p[0], piece, sizeof piece)) != 0;) {
        if (n > 0)
            got.append(piece, static_cast<size_t>(n));
        if (got.size() % 4096 < 13)
            usleep(1000);
    }
    close(p[0]);
    EXPECT_EQ(wait_status(pid), 0);
    EXPECT_TRUE(same_bytes(got, want));
}

} // namespace
