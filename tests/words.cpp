// SPDX-License-Identifier: BSD-2-Clause
// Case lines split into words, quoting for sh, and argv: see harness.h.
// It links with nothing but the standard library, as the fuzz target does.
#include "harness.h"

#include <stdexcept>

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    bool in_word = false, quoted = false;
    for (const char c : line) {
        if (quoted) {
            if (c == '\'')
                quoted = false;
            else
                w.back() += c;
        } else if (c == ' ' || c == '\t') {
            in_word = false;
        } else if (c == '#' && !in_word) {
            break;
        } else {
            if (!in_word)
                w.emplace_back();
            in_word = true;
            if (c == '\'')
                quoted = true;
            else
                w.back() += c;
        }
    }
    if (quoted)
        throw std::runtime_error("an unterminated quote in: " + line);
    return w;
}

std::vector<std::string> words_after(std::vector<std::string> first, const std::string& line) {
    for (auto& w : words(line))
        first.push_back(std::move(w));
    return first;
}

std::string sh_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

argv_of::argv_of(std::vector<std::string> all) : words_(std::move(all)) {
    for (auto& w : words_)
        pointers_.push_back(w.data());
    pointers_.push_back(nullptr);
}
