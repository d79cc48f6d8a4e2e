// SPDX-License-Identifier: BSD-2-Clause
// Running numtone as a user would, and the other programs a test runs:
// a command line (its words, as argv.h splits them), the program started
// with a time limit and the sanitisers' options, what it printed and its
// exit status.
#pragma once

#include "argv.h"

#include <string>
#include <sys/types.h>
#include <vector>

struct run_result {
    int status;      // exit status, or 128 + signal
    std::string out; // standard output
    std::string err; // standard error
};

struct run_options {
    std::vector<std::string> env; // NAME=value, before what we inherit
    std::string preload;          // a library to preload, from a plain copy
    int umask = 022;
    // Run as the user nobody (needs root; see cannot_run_as_nobody in
    // users.h), from a plain copy of the program.
    bool as_nobody = false;
    // The program runs as the last argument of this command, its own
    // arguments after it (for example in a private /dev: private_dev()).
    std::vector<std::string> wrapper;
    std::string cwd; // run in this directory
    bool close_stdin = false;
    bool real_time = false; // the output plays in real time (a sound server)
    double seconds = 0;     // the time limit; 0 takes time_limit()'s
};

// How long a run of numtone with these arguments may take: 10 seconds,
// and twice the audio they make where a device plays it in real time, or
// a hundredth of it where nothing holds numtone back (a file, a pipe, the
// stand-in device), as the reference reckons it.  Past it the whole
// process group is killed and the test ends, its failure saying that the
// run was stopped and after how long: a numtone that never ends fails its
// test in seconds.
double time_limit(const std::vector<std::string>& args, bool real_time);

// Runs the built numtone with these arguments (the words of the line).
run_result run_numtone(const std::string& line, const run_options& opt = {});
run_result run_numtone(const std::vector<std::string>& args, const run_options& opt = {});

// Runs command[0] (found on the PATH, or a path) with the rest as its
// arguments, as run_numtone runs numtone: another numtone (an installed
// one), or a probe's program.
run_result run_program(const std::vector<std::string>& command, const run_options& opt = {});

// The PCM bytes numtone writes to standard output for the line, after
// "--use-audio 0 --output-dev -"; a failed run throws.
std::string pcm(const std::string& line);

// A process started by spawn_numtone, with its time limit.
struct started {
    pid_t pid;
    double seconds;   // its time limit, from its start
    double start;     // when it started, in seconds of a steady clock
    std::string what; // the command, cut short, for a report
};

// Starts numtone with stdout_fd as its standard output (closed if it is
// negative) and stderr_fd as its standard error.
started spawn_numtone(const std::vector<std::string>& args, const run_options& opt, int stdout_fd,
                      int stderr_fd);
// Starts command[0] as run_program runs it, but returns at once: a daemon
// or a recorder, which its caller stops.
started spawn_program(const std::vector<std::string>& command, const run_options& opt,
                      int stdout_fd, int stderr_fd);
// Waits for it to end within its time limit; returns its exit status.
int finish(const started& s);
// read(2) from a pipe the process writes to, waiting no longer than its
// time limit allows: past it, the process is stopped as finish stops it.
ssize_t read_within(int fd, char* buf, size_t n, const started& s);

// Runs cmd with sh -c, within seconds, and returns what it printed on
// standard output; status gets its exit status.
std::string shell(const std::string& cmd, int* status = nullptr, double seconds = 60);

// Quotes s for sh.
std::string sh_quote(const std::string& s);
