// SPDX-License-Identifier: BSD-2-Clause
// The stand-in sound device (stand_in_device.c, preloaded into numtone): a
// run on it, and what its log says the run asked of it, wrote to it and
// closed.
//
// It answers SNDCTL_DSP_CHANNELS, SNDCTL_DSP_SETFMT and SNDCTL_DSP_SPEED on
// any descriptor, and logs every request, write and close, a line each,
// in the file STAND_IN_LOG names (numtone's messages go through stdio,
// which it does not see): "ioctl SPEED 8000" (the value asked for;
// SETFMT's 8 and 16 are the OSS codes AFMT_U8 and AFMT_S16_LE); "write
// 4096" (the bytes handed on to the real write, whatever it made of them);
// "write 4096 EINTR" (a write refused before it was handed on: EINTR,
// EAGAIN or ZERO); "close" (numtone closes nothing but its output).  These
// variables, given as a run's `behaviour`, set it:
//
//   STAND_IN_CHANNELS, STAND_IN_SETFMT, STAND_IN_SPEED
//                          the answer to write back (default: the value
//                          asked for)
//   STAND_IN_FAIL          CHANNELS, SETFMT or SPEED: that request fails
//   STAND_IN_ERRNO         errno for the failing request (default EINVAL)
//   STAND_IN_WRITE_MAX     a write takes at most this many bytes
//   STAND_IN_WRITE_EINTR   every other write fails with EINTR first
//   STAND_IN_WRITE_EAGAIN  every other write fails with EAGAIN first
//   STAND_IN_WRITE_ZERO    every write to the output takes nothing, returns 0
//   STAND_IN_CLOSE_ERRNO   close really closes, then fails with this errno
//   STAND_IN_DEV_DSP       an open of /dev/dsp opens this path instead, with
//                          the same flags, so that a test can see what the
//                          default output does where there is no device,
//                          without a private /dev
#pragma once

#include "harness.h"

#include <string>
#include <vector>

// A run on the stand-in device at dir/dsp.
struct device_run {
    std::vector<std::string> args; // what numtone was given
    run_result r;
    std::vector<std::string> log; // requests, writes and closes, in order
    std::string played;           // the bytes the device was given
};

// Runs numtone with "--output-dev DIR/dsp" before the line's words, on an
// empty device file made there first (numtone never creates one), the
// device set by `behaviour`: STAND_IN_* settings as words, say
// "STAND_IN_SPEED=7999"; the log goes to DIR/log and is read back, as are
// the bytes the file was given.
device_run on_device(const std::string& dir, const std::string& line,
                     const std::string& behaviour = "");

// The device requests of a run, as one line: "CHANNELS 1, SETFMT 8, SPEED
// 8000", each with the value numtone asked for.
std::string requests(const device_run& d);

// The size of each write handed on to the real write, in order.
std::vector<size_t> writes(const device_run& d);

// The last line of the log, or "(nothing logged)": a run that never
// reached the device fails a comparison instead of reading past the end.
std::string last_of(const std::vector<std::string>& log);

// Options for a run with the stand-in device preloaded and set by
// `behaviour`, as for on_device, on any other output than on_device's.
run_options stand_in(const std::string& behaviour = "");

// Options for a run whose opens of /dev/dsp go to path instead, through
// the stand-in device.  Probe with cannot_redirect_dev_dsp first.
run_options dev_dsp_at(const std::string& path);
// Whether the redirect works here, tried with cat started exactly as
// numtone is, so that whatever keeps the preload from working keeps the
// probe from reading the file too: no run can then reach the machine's own
// /dev/dsp.
std::string cannot_redirect_dev_dsp(const std::string& dir);
