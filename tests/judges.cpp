// SPDX-License-Identifier: BSD-2-Clause
// The real tools that judge numtone's output: see judges.h.
#include "judges.h"

#include <cstdlib>
#include <stdexcept>

// The format's sox arguments come first, then the quoted path.
std::string sox_input(const pcm_format& f, const std::string& path) {
    return f.sox_args() + " " + sh_quote(path);
}

// sox keeps only the chosen channel and converts it to the format multimon-ng reads; the digit is
// the character that follows each "DTMF: " in its output, so "DTMF: 1" then "DTMF: 2" gives "12".
std::string decode_dtmf(const std::string& sox_in, int channel) {
    const pcm_format multimon{22050, 16, 1};
    const std::string out =
        shell("sox -V1 " + sox_in + " " + multimon.sox_args() + " - remix " +
              std::to_string(channel) + " | multimon-ng -q -c -a DTMF -t raw - 2>/dev/null");
    std::string digits;
    const std::string mark = "DTMF: ";
    // The search resumes one past each mark, and a mark at the very end with no character after it
    // adds nothing.
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1))
        if (at + mark.size() < out.size())
            digits += out[at + mark.size()];
    return digits;
}

double sox_stat(const std::string& sox_in, int channel, const std::string& field,
                const std::string& trim) {
    // The stat report arrives on standard error, hence the 2>&1.
    const std::string out = shell("sox -V1 " + sox_in + " -n remix " + std::to_string(channel) +
                                  " " + trim + " stat 2>&1");
    const size_t at = out.find(field + ":");
    if (at == std::string::npos)
        throw std::runtime_error("sox stat gave no " + field + ":\n" + out);
    // strtod starts just after the colon and skips the spaces before the number.
    return std::strtod(out.c_str() + at + field.size() + 1, nullptr);
}

std::string exchange_hears(const std::string& path, const pcm_format& f, int channel) {
    int st = 0;
    // The judge reads the raw file on its standard input and is told the channel and the format.
    std::string heard = shell(sh_quote(DTMF_JUDGE) + " " + std::to_string(channel) + " " +
                                  f.sox_args() + " < " + sh_quote(path),
                              &st);
    if (st != 0)
        throw std::runtime_error("dtmf_judge failed with status " + std::to_string(st) +
                                 " on channel " + std::to_string(channel) + " of " + path);
    // Only one trailing newline is removed.
    if (!heard.empty() && heard.back() == '\n')
        heard.pop_back();
    return heard;
}

std::string missing_dtmf_judge() {
    // DTMF_JUDGE is an empty path when the receiver was not built; the result is the reason for
    // skipping, or an empty string.
    return std::string(DTMF_JUDGE).empty()
               ? "dtmf_judge was not built: spandsp (libspandsp-dev) is missing"
               : "";
}
