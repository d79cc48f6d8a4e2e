// SPDX-License-Identifier: BSD-2-Clause
// Running numtone as a user would: spawning the built binary, what it
// printed and its exit status, and the files and directories around a run.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

struct run_result {
    int status;      // exit status, or 128 + signal
    std::string out; // standard output
    std::string err; // standard error
};

struct run_options {
    std::vector<std::string> env; // NAME=value, added to ours
    bool fake_dsp = false;        // preload the stand-in sound device
    std::string preload;          // or this library
    int umask = 022;
    // Run as the user nobody (needs root; see cannot_run_as_nobody), from
    // copies of the binary and the preload that nobody can reach.
    bool as_nobody = false;
    // numtone runs as the last argument of this command, with its own
    // arguments after it (for example in a private /dev: private_dev()).
    std::vector<std::string> wrapper;
    int timeout = 0; // seconds: past it SIGALRM ends the run, so a hang fails
    std::string cwd; // run in this directory
    bool close_stdin = false;
    std::string program; // another numtone than the build's (an installed one)
};

run_result run_numtone(const std::vector<std::string>& args, const run_options& opt = {});

// Starts numtone with stdout_fd as its standard output (closed if it is
// negative); returns the pid.
int spawn_numtone(const std::vector<std::string>& args, const run_options& opt, int stdout_fd,
                  int stderr_fd);
int wait_status(int pid);

// The PCM bytes numtone writes to standard output for these arguments,
// without a sound device.
std::string pcm(std::vector<std::string> args);

// A wrapper that runs numtone in a private mount namespace whose /dev holds
// only null: no /dev/dsp can be found or left behind, and the machine's own
// /dev is never touched.  Needs root (see cannot_make_private_dev).  There,
// sh runs command, with numtone and its arguments as "$@".
std::vector<std::string> private_dev(const std::string& command = "exec \"$@\"");

// A copy of a file of the build that any user can reach, by a path with
// nothing in it that LD_PRELOAD or a shell would split at: what every
// preload is loaded from.
std::string plain_copy(const std::string& path);

// The user nobody's ids, for a child about to exec: false where there is
// no such user or the change failed.  Supplementary groups go too, so that
// nothing of root's access is left.
bool become_nobody();
// Makes the file the user nobody's (needs root).
bool give_to_nobody(const std::string& path);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);

// A fresh, empty directory.
std::string temp_dir();

// A test with a fresh, empty directory of its own, removed afterwards.
class in_temp_dir : public ::testing::Test {
  protected:
    void SetUp() override { dir = temp_dir(); }
    void TearDown() override;
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

// Runs cmd with sh -c and returns what it printed on standard output;
// status gets its exit status.
std::string shell(const std::string& cmd, int* status = nullptr);

// Quotes s for sh.
std::string sh_quote(const std::string& s);
