// SPDX-License-Identifier: BSD-2-Clause
// Tools we did not write, judging numtone's output: sox reads and measures
// it, multimon-ng decodes its keys, and spandsp's receiver, a telephone
// exchange's, hears them (dtmf_judge.c).
#pragma once

#include "reference.h"

#include <string>
#include <vector>

// sox's input arguments for a raw PCM file of this shape: unsigned at 8
// bits, signed little-endian at 16.
std::string sox_raw(const std::string& path, long rate, long bits, long channels);

// The raw format numtone writes for these arguments, as the reference
// reads them: options alone, or options and numbers.
struct raw_format {
    long rate, bits, channels;
    bool left, right; // which channels of a stereo frame carry the tone

    explicit raw_format(const std::vector<std::string>& options);
    // sox's input arguments for a file in this format.
    std::string sox_input(const std::string& path) const;
    // Whether channel (from 1) carries the tone.
    bool carries(int channel) const;
};

// The keys spandsp's DTMF receiver hears on one channel (from 1) of a raw
// file in this format.
std::string exchange_hears(const std::string& path, const raw_format& f, int channel);

// The digits multimon-ng hears on one channel of a sox input (a file, or
// sox_raw's arguments), resampled to the 22050 Hz signed 16-bit mono it
// reads.
std::string decode_dtmf(const std::string& sox_input, int channel);

// One field of "sox ... stat" for one channel of a sox input, after the
// effects in trim; throws if the report has no such field.
double sox_stat(const std::string& sox_input, int channel, const std::string& field,
                const std::string& trim = "");
