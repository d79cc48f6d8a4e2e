// SPDX-License-Identifier: BSD-2-Clause
// The PCM format as the tools are told it: see pcm_format.h.
#include "pcm_format.h"

std::string pcm_format::sox_args() const {
    return std::string("-t raw ") + (bits == 8 ? "-e unsigned -b 8" : "-e signed -b 16 -L") +
           " -r " + std::to_string(rate) + " -c " + std::to_string(channels);
}

std::string pcm_format::parec_args() const {
    return std::string("--format=") + (bits == 8 ? "u8" : "s16le") +
           " --rate=" + std::to_string(rate) + " --channels=" + std::to_string(channels);
}

std::string pcm_format::aplay_args() const {
    return std::string("-t raw -f ") + (bits == 8 ? "U8" : "S16_LE") + " -r " +
           std::to_string(rate) + " -c " + std::to_string(channels);
}
