// SPDX-License-Identifier: BSD-2-Clause
// The judges: tools we did not write, judging numtone's output.  sox reads
// and measures it, multimon-ng decodes its keys, and spandsp's receiver, a
// telephone exchange's, hears them (dtmf_judge.c).  Each is told the
// stream's format as pcm_format::sox_args() has it.
#pragma once

#include "harness.h"

#include <string>

// sox's input arguments for a raw file in this format.
std::string sox_input(const pcm_format& f, const std::string& path);

// The digits multimon-ng hears on one channel (from 1) of a sox input (a
// WAV file's quoted path, or sox_input's arguments), resampled to the
// 22050 Hz signed 16-bit mono it reads.
std::string decode_dtmf(const std::string& sox_in, int channel);

// One field of "sox ... stat" for one channel of a sox input, after the
// effects in trim; throws if the report has no such field.
double sox_stat(const std::string& sox_in, int channel, const std::string& field,
                const std::string& trim = "");

// The keys spandsp's DTMF receiver hears on one channel (from 1) of a raw
// file in this format: sox hands it the channel at 8000 Hz, its own rate,
// resampling any other rate with headroom (dtmf_judge.c says how).  A
// receiver that fails throws.
std::string exchange_hears(const std::string& path, const pcm_format& f, int channel);
// Whether the receiver was built with the tests (it needs spandsp).
std::string missing_dtmf_judge();
