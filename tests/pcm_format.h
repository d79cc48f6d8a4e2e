// SPDX-License-Identifier: BSD-2-Clause
// The PCM format of a raw stream: its rate, sample width, channels and
// which of them carry the tone, and how the tools that read raw PCM are
// told of it.  The one model of the format in the tests: the reference
// derives it from a command line (reference_shape_of), and every judge,
// sink, guest run and WAV check takes it from there.
#pragma once

#include <cstddef>
#include <string>

struct pcm_format {
    long rate = 8000;
    int bits = 8;                     // 8: unsigned; 16: signed little-endian
    int channels = 1;                 // frames are interleaved, the first channel first
    bool left = false, right = false; // which channel of a stereo frame carries the tone

    int frame_bytes() const { return bits / 8 * channels; }
    // How long this many bytes play.
    double seconds(size_t bytes) const {
        return static_cast<double>(bytes) / static_cast<double>(rate * frame_bytes());
    }
    // Whether channel (from 1) carries the tone.
    bool carries(int channel) const { return channels == 1 || (channel == 1 ? left : right); }
    // The byte a silent stream is made of.
    char silence() const { return bits == 8 ? '\x80' : '\0'; }

    // The format as each tool is told it, for example for 8-bit mono at
    // 8000: sox "-t raw -e unsigned -b 8 -r 8000 -c 1", parec
    // "--format=u8 --rate=8000 --channels=1", aplay and arecord "-t raw -f
    // U8 -r 8000 -c 1".
    std::string sox_args() const;
    std::string parec_args() const;
    std::string aplay_args() const;
};
