// SPDX-License-Identifier: BSD-2-Clause
// The comparisons as GoogleTest assertions: see harness.h.
#include "harness.h"
#include "reference.h"

#include <cstdio>

// An empty report from byte_difference means the strings are equal; any other report becomes the
// failure message, so a failure shows lengths and the first differing offset, never the whole
// stream.
testing::AssertionResult same_bytes(const std::string& got, const std::string& want) {
    const std::string d = byte_difference(got, want);
    return d.empty() ? testing::AssertionSuccess() : testing::AssertionFailure() << d;
}

testing::AssertionResult same_text(const std::string& got, const std::string& want) {
    const std::string d = text_difference(got, want);
    return d.empty() ? testing::AssertionSuccess() : testing::AssertionFailure() << d;
}

testing::AssertionResult same_writes(const std::vector<size_t>& got,
                                     const std::vector<size_t>& want) {
    const std::string d = size_difference(got, want);
    return d.empty() ? testing::AssertionSuccess() : testing::AssertionFailure() << d;
}

// Passes where want appears in rec and every other byte of rec is the silence byte, apart from up
// to pad_bytes zero bytes on each side of want, which are allowed even where silence is not zero.
testing::AssertionResult holds_exactly(const std::string& rec, const std::string& want,
                                       char silence, size_t pad_bytes) {
    // Only the first occurrence is checked: a later copy of want would count as non-silence after
    // it.
    const size_t at = rec.find(want);
    if (at == std::string::npos)
        return testing::AssertionFailure()
               << "the recording (" << rec.size() << " bytes) does not hold the " << want.size()
               << " bytes of the output";
    size_t from = at, to = at + want.size();
    // Widen the span over zero bytes next to the output, at most pad_bytes on each side, stopping
    // at the first non-zero byte or at either end of rec; with pad_bytes 2 and three zeros after
    // want, the third zero must then be silence.
    for (size_t n = 0; n < pad_bytes && from > 0 && rec[from - 1] == '\0'; ++n)
        --from;
    for (size_t n = 0; n < pad_bytes && to < rec.size() && rec[to] == '\0'; ++n)
        ++to;
    auto byte = [&](size_t i) {
        char text[64];
        std::snprintf(text, sizeof text, "byte %02x at offset %zu of the recording",
                      static_cast<unsigned char>(rec[i]), i);
        return std::string(text);
    };
    // Everything before the widened span must be silence; the failure names the offending byte's
    // value and offset.
    const size_t before = rec.substr(0, from).find_first_not_of(silence);
    if (before != std::string::npos)
        return testing::AssertionFailure() << byte(before) << ", before the output at " << at;
    const size_t after = rec.find_first_not_of(silence, to);
    if (after != std::string::npos)
        return testing::AssertionFailure()
               << byte(after) << ", " << after - at - want.size() << " bytes after the output";
    return testing::AssertionSuccess();
}

testing::AssertionResult plays_file_output(const std::string& played, const std::string& line,
                                           played_as as, size_t pad_bytes) {
    const std::string want = file_output(line);
    // Alone: the played stream must be the file output exactly, with nothing before or after it.
    if (as == played_as::alone)
        return same_bytes(played, want);
    return holds_exactly(played, want, reference_shape_of(line).format.silence(), pad_bytes);
}
