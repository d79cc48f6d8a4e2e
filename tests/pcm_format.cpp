// SPDX-License-Identifier: BSD-2-Clause
// A raw stream's format as the tools are told it: see harness.h.  It links
// with nothing but the standard library, as the fuzz target does.
#include "harness.h"

std::string pcm_format::sox_args() const {
    return std::string("-t raw ") + (bits == 8 ? "-e unsigned -b 8" : "-e signed -b 16 -L") +
           " -r " + std::to_string(rate) + " -c " + std::to_string(channels);
}

std::string pcm_format::pulse_sample_format() const {
    return bits == 8 ? "u8" : "s16le";
}

std::string pcm_format::parec_args() const {
    return "--format=" + pulse_sample_format() + " --rate=" + std::to_string(rate) +
           " --channels=" + std::to_string(channels);
}

std::string pcm_format::aplay_args() const {
    return std::string("-t raw -f ") + (bits == 8 ? "U8" : "S16_LE") + " -r " +
           std::to_string(rate) + " -c " + std::to_string(channels);
}
