// SPDX-License-Identifier: BSD-2-Clause
// The real tools that judge numtone's output: sox, multimon-ng, spandsp.
#include "judges.h"
#include "compare.h"
#include "run_numtone.h"

#include <cstdlib>
#include <stdexcept>

std::string sox_raw(const std::string& path, long rate, long bits, long channels) {
    return std::string("-t raw -e ") + (bits == 8 ? "unsigned" : "signed") + " -b " +
           std::to_string(bits) + " -L -r " + std::to_string(rate) + " -c " +
           std::to_string(channels) + " " + sh_quote(path);
}

raw_format::raw_format(const std::vector<std::string>& options) {
    reference_shape s = reference_shape_of(options);
    if (!s.ok) // options alone: any number gives their format
        s = reference_shape_of(options, {""});
    if (!s.ok)
        throw std::runtime_error("options that do not parse: " + show_args(options));
    rate = s.rate;
    bits = s.bits;
    channels = s.channels;
    left = s.left;
    right = s.right;
}

std::string raw_format::sox_input(const std::string& path) const {
    return sox_raw(path, rate, bits, channels);
}

bool raw_format::carries(int channel) const {
    return channels == 1 || (channel == 1 ? left : right);
}

std::string exchange_hears(const std::string& path, const raw_format& f, int channel) {
    int st = 0;
    std::string heard = shell(sh_quote(DTMF_JUDGE) + " " + std::to_string(f.rate) + " " +
                                  std::to_string(f.bits) + " " + std::to_string(f.channels) + " " +
                                  std::to_string(channel) + " < " + sh_quote(path),
                              &st);
    if (st != 0)
        throw std::runtime_error("dtmf_judge failed with status " + std::to_string(st));
    if (!heard.empty() && heard.back() == '\n')
        heard.pop_back();
    return heard;
}

std::string decode_dtmf(const std::string& sox_input, int channel) {
    const std::string out =
        shell("sox -V1 " + sox_input + " -t raw -e signed -b 16 -r 22050 -c 1 - remix " +
              std::to_string(channel) + " | multimon-ng -q -c -a DTMF -t raw - 2>/dev/null");
    std::string digits;
    const std::string mark = "DTMF: ";
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1))
        if (at + mark.size() < out.size())
            digits += out[at + mark.size()];
    return digits;
}

double sox_stat(const std::string& sox_input, int channel, const std::string& field,
                const std::string& trim) {
    const std::string out = shell("sox -V1 " + sox_input + " -n remix " + std::to_string(channel) +
                                  " " + trim + " stat 2>&1");
    const size_t at = out.find(field + ":");
    if (at == std::string::npos)
        throw std::runtime_error("sox stat gave no " + field + ":\n" + out);
    return std::strtod(out.c_str() + at + field.size() + 1, nullptr);
}
