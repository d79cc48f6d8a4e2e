// SPDX-License-Identifier: BSD-2-Clause
// The stand-in sound device (fake_dsp.c, preloaded): a run on it, and what
// its log says the run asked of it and wrote to it.
#pragma once

#include "run_numtone.h"

#include <string>
#include <vector>

// A run on the stand-in sound device at dir/dsp.
struct device_run {
    run_result r;
    std::vector<std::string> log; // requests, writes and closes, in order
    std::string pcm;              // what the device was given
};

// Runs numtone with --output-dev dir/dsp, a file that is there (numtone
// never creates a device), and env for the stand-in device (its FAKE_*
// answers and faults).
device_run on_device(const std::string& dir, std::vector<std::string> args,
                     std::vector<std::string> env = {});

// The device requests of a run, as the log has them ("ioctl SPEED 8000").
std::vector<std::string> requests(const device_run& d);

// The size of each write that went through, in order.
std::vector<size_t> writes(const device_run& d);

// The last line of the log, or "(nothing logged)": a run that never
// reached the device fails a comparison instead of reading past the end.
std::string last_of(const std::vector<std::string>& log);

// Options for a run whose opens of /dev/dsp go to path instead, through the
// stand-in device; see cannot_redirect_dev_dsp before using them.
run_options dev_dsp_at(const std::string& path);
