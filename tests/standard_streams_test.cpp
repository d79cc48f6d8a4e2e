// SPDX-License-Identifier: BSD-2-Clause
// numtone among the standard streams: standard input or output closed, a
// reader that goes away, and one that lags behind a non-blocking pipe.  A
// file's bytes are held to the reference; what a pipe is given, to
// numtone's file output for the same line.
#include "harness.h"
#include "reference.h"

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
    opt.cwd = dir;
    const run_result r = run_numtone("--use-audio 0 --output-dev out.raw 12", opt);
    EXPECT_EQ(r.status, 0) << "\n" << excerpt(r.err);
    EXPECT_TRUE(same_text(r.err, ""));
    EXPECT_TRUE(same_bytes(read_file(path("out.raw")), reference("--use-audio 0 12").out));
}

struct closed_case {
    const char* line;
    int status;
    const char* err;
};

// With standard output closed: a write to it fails; with nothing to write
// the close still tells that the output was not there; and a file opened
// meanwhile takes descriptor 1 and is written like any other.
TEST_F(StandardStreams, OutputClosed) {
    const std::string prefix = "--use-audio 0 --output-dev ";
    const closed_case cases[] = {
        {"- 1", 1, "write: Bad file descriptor\n"},
        {"- x", 1, "close: Bad file descriptor\n"},
        {"out.raw 1", 0, ""},
    };
    run_options opt;
    opt.cwd = dir;
    for (const auto& c : cases) {
        const int err = open(path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(err, 0);
        const int status = finish(spawn_numtone(words(prefix + c.line), opt, -1, err));
        close(err);
        EXPECT_EQ(status, c.status) << c.line;
        EXPECT_TRUE(same_text(read_file(path("err")), c.err)) << c.line;
    }
    EXPECT_TRUE(same_bytes(read_file(path("out.raw")), reference("--use-audio 0 1").out));
}

// As with other Unix tools, a reader that goes away ends the run by SIGPIPE.
TEST_F(StandardStreams, ReaderGoesAway) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    close(p[0]);
    const int err = open("/dev/null", O_WRONLY);
    const started s = spawn_numtone(words("--use-audio 0 --output-dev - 123"), {}, p[1], err);
    close(p[1]);
    close(err);
    EXPECT_EQ(finish(s), 128 + SIGPIPE);
}

// A non-blocking pipe whose reader takes a few bytes at a time: the writer
// meets EAGAIN and short writes, and must wait rather than drop.
TEST_F(StandardStreams, SlowReaderOnANonBlockingPipe) {
    const std::string line = "--bits 16 --left 1 0123";
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    fcntl(p[1], F_SETPIPE_SZ, 4096);
    fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) | O_NONBLOCK);
    const int err = open("/dev/null", O_WRONLY);
    const started s = spawn_numtone(words("--use-audio 0 --output-dev - " + line), {}, p[1], err);
    close(p[1]);
    close(err);
    std::string got;
    char piece[13];
    for (ssize_t n; (n = read_within(p[0], piece, sizeof piece, s)) != 0;) {
        if (n > 0)
            got.append(piece, static_cast<size_t>(n));
        if (got.size() % 4096 < 13)
            usleep(1000);
    }
    close(p[0]);
    EXPECT_EQ(finish(s), 0);
    EXPECT_TRUE(same_bytes(got, file_output(line)));
}

} // namespace
