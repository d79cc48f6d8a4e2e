// SPDX-License-Identifier: BSD-2-Clause
// The reference: what numtone must do, read literally from its rules and
// written apart from the program, with no code shared with it.  It is slow
// and plain on purpose (one frame at a time, one byte at a time), so that
// the program's fast paths (vector lanes, repeated periods, whole blocks
// written from memory) are checked against the rules themselves.  Every
// expected byte, message, length, format and key of the tests comes from
// here, but where a test compares with numtone's own file output
// (file_output in harness.h).
#pragma once

#include "harness.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a run does, in full.
struct reference_run {
    int status = 0;             // 0, or 1 after an error
    std::string out;            // the bytes written to the output
    std::string err;            // standard error
    std::vector<size_t> writes; // the size of each write, in order
    bool too_long = false;      // the output would pass max_bytes; nothing was made
};

// A run with these arguments (without the program name), where the output
// path opens.  With to_device it is a sound device that grants every
// request as asked; without, a plain file or pipe, on which with
// --use-audio 1 the first device request fails.  Where the output would be
// longer than max_bytes, only too_long is set.
reference_run reference(const std::vector<std::string>& args, bool to_device = false,
                        size_t max_bytes = 1u << 30);
reference_run reference(const std::string& line, bool to_device = false);

// What a run writes, without making it: its format, which of its channels
// carry the tone, and its length by the rules for tones, gaps and pauses.
// ok is false where the arguments do not parse.
struct reference_shape {
    bool ok = false;
    pcm_format format;
    bool left = false, right = false; // --left 1, --right 1: stereo
    long frames = 0;

    // Whether channel (from 1) carries the tone: every channel of a mono
    // stream, as a player or a server that makes it stereo gives it to both.
    bool carries(int channel) const {
        return format.channels == 1 || (channel == 1 ? left : right);
    }
    long bytes() const { return frames * format.frame_bytes(); }
    // How long it plays, in seconds.
    double duration() const { return static_cast<double>(frames) / format.rate; }
};
reference_shape reference_shape_of(const std::vector<std::string>& args);
reference_shape reference_shape_of(const std::string& line);

// The keys a run dials: every byte of its numbers that is one of the
// sixteen keys, in order (no other byte dials anything); "" where the
// arguments do not parse.
std::string reference_keys_of(const std::vector<std::string>& args);
std::string reference_keys_of(const std::string& line);

// The usage text.
extern const char* const reference_usage;

// The sixteen keys, in the order a user would list them.
extern const char* const reference_keys;

// A numeric option and the values it takes.
struct option_range {
    std::string name; // "--volume"
    long min, max;
};
// Every numeric option, in the order the names are tried.
std::vector<option_range> reference_ranges();

// The cosine table for this table size and volume.
std::vector<int16_t> reference_costab(long table_size, long volume);

// The sample values of a tone of `frames` frames read from costab at this
// rate, frame by frame as the recurrence defines them.
std::vector<int32_t> reference_tone(const std::vector<int16_t>& costab, long f1, long f2, long rate,
                                    long frames);

// The interesting command lines of tests/command-lines.txt, which every
// build must agree with the reference on, each as it follows "numtone
// --use-audio 0 --output-dev OUTPUT".
std::vector<std::string> interesting_command_lines();
