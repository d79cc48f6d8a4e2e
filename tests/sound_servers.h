// SPDX-License-Identifier: BSD-2-Clause
// Sound servers of our own, PulseAudio, or PipeWire with its PulseAudio
// server: daemons started in a fresh directory with their own runtime
// directory, home and configuration (tests/fixtures/pulse.pa,
// pipewire.conf), which die with the test process.  numtone plays its
// default /dev/dsp through PulseAudio's OSS emulation (libpulsedsp,
// preloaded) while parec records a null sink's monitor.
#pragma once

#include "harness.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

// A null sink: its name, its own sample format as PulseAudio names it
// (u8, s16le, float32le), and the format parec records its monitor in.
struct sink {
    std::string name;
    std::string sample_format;
    pcm_format recorded;
};

struct sound_server {
    enum kind_t { pulseaudio, pipewire } kind;
    explicit sound_server(kind_t k) : kind(k) {}
    std::string dir;              // all the daemons keep; removed by stop()
    std::vector<std::string> env; // what a client needs to reach them
    std::vector<pid_t> daemons;
    std::map<std::string, bool> loaded; // sinks loaded so far

    // Starts the daemons, waits for them to serve clients, and returns ""
    // or why they did not come up; no daemon is started where a tool is
    // missing (see tools()).
    std::string start();
    void stop();
    // The programs the server and its tests need.
    std::vector<std::string> tools() const;
    // A null sink at the rate and channels of `recorded`, loaded the first
    // time it is asked for (named FORMAT_RATE_CHANNELS), whose monitor parec
    // records in that format; the sink's own samples are the recorded ones,
    // or sample_format.
    sink null_sink(const pcm_format& recorded, const std::string& sample_format = "");
    // Holds PipeWire's graph at this rate: the stream's own, where nothing
    // may be resampled.  PulseAudio's null sinks take a stream at their
    // own rate: for it, nothing to do.
    void clock_rate(long rate) const;
    // Runs a client command (sh) with the client environment; returns its
    // standard output, its errors dropped.
    std::string client(const std::string& command) const;
    // The end of the daemons' log, for a failure report.
    std::string log_tail() const;

    // Starts a program with the client environment and raised priority,
    // its standard output into out and its standard error appended to the
    // daemons' log; it dies with us.  A daemon's pid is kept for stop().
    pid_t launch(const std::vector<std::string>& argv, const std::string& out, bool daemon);
};

// What numtone did while parec recorded.
struct playback {
    run_result r;
    double took;           // how long numtone ran, in seconds
    std::string recording; // the recording's path
};

// Records sink `to` while numtone plays the line through the emulated
// /dev/dsp: numtone itself with libpulsedsp preloaded, or within opt's
// wrapper, which runs it as it likes (the README's line), with the
// server's client environment and PULSE_SINK naming the sink, within its
// real-time limit.  Under PipeWire numtone runs in a private /dev, which
// afterwards must hold only null.  parec (with 200 ms of latency) records
// the sink's monitor in its format from before numtone starts to after
// what it played has reached the recording.
playback play(sound_server& s, const std::string& line, const sink& to, run_options opt = {});

// Blocking writes to the device pace a run: it takes as long as the audio,
// and a little more while the close waits for the server to play what it
// still holds.
void expect_paced(const playback& p, double duration, const std::string& what);

// What a test asks of one recording: "" where it holds, else what differs,
// in a line.
using judgement = std::function<std::string(const playback&)>;

// numtone plays the line into `to`: every run must succeed, say nothing
// and be paced by the device, and judge must accept the recording.  A
// server on a busy machine now and then drops a moment of a stream, or the
// end of one at the close (seen with PipeWire about once in ten runs of
// numtone under AddressSanitizer).  That is the server's hiccup and does
// not come back the same way, where a wrong byte of numtone's would: a
// recording the judge refuses is made once more, and the case fails only
// where the second is refused too, saying what the judge found in each and
// how long each stream ran.
void expect_recorded(sound_server& s, const std::string& line, const sink& to,
                     const judgement& judge);

// Through a sink in the stream's own format nothing is converted: as
// expect_recorded has it (every run paced, a refused recording made once
// more), the recording must hold the line's file output amid silence
// (plays_file_output).  PipeWire 0.3.65 fills what an unsigned 8-bit
// stream leaves of a graph cycle with zero bytes, where silence is 0x80:
// after the end of every stream (pacat's too), and before the start of one
// that a busy machine made late.  Up to 2048 bytes of that (a cycle of a
// mono stream), right next to the output, are let pass; under PulseAudio
// nothing is.
void expect_sink_plays_file_output(sound_server& s, const std::string& line);

// The path of libpulsedsp.so, or "" where Debian's package is missing.
std::string pulsedsp_lib();

// A test suite that plays on a server of this kind, started once for all
// its tests and stopped after them.
template <sound_server::kind_t Kind>
class on_sound_server : public ::testing::Test {
  protected:
    static inline sound_server server{Kind};
    static inline std::string why_not_up;

    static void SetUpTestSuite() { why_not_up = server.start(); }
    static void TearDownTestSuite() { server.stop(); }

    void SetUp() override {
        REQUIRE(missing_tools(server.tools()));
        ASSERT_FALSE(pulsedsp_lib().empty()) << "libpulsedsp.so not found";
        ASSERT_EQ(why_not_up, "");
    }
};
