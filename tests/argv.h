// SPDX-License-Identifier: BSD-2-Clause
// Command lines as the tests write them, a case in one string, and the
// argv built from one: the one place the tests build an argv, for exec
// (run_numtone.h, the sound servers) and for main in-process (the option
// tests, the fuzz target).  It needs nothing but the standard library, as
// the fuzz target builds without GoogleTest.
#pragma once

#include <string>
#include <vector>

// The words of a command line as a user types it to sh: split at spaces
// and tabs; '...' keeps what it holds as it stands (spaces, other bytes),
// '' is an empty word, and a word that begins with # begins a comment.
// No other quoting: the tests' command lines need none, and
// tests/command-lines.txt, which scripts/cross reads with sh's own rules,
// uses only this much.
std::vector<std::string> words(const std::string& line);
// The given words, then the line's: a program's path and the arguments it
// is given, say, or the output a table gives every case and the case.
std::vector<std::string> words_after(std::vector<std::string> first, const std::string& line);

// An argv for exec or for main: the program's name then its arguments,
// null-terminated.  It points into its own copy of the words.
class argv_of {
  public:
    explicit argv_of(std::vector<std::string> all);
    argv_of(const argv_of&) = delete;
    argv_of& operator=(const argv_of&) = delete;
    int argc() const { return static_cast<int>(words_.size()); }
    char** argv() { return pointers_.data(); }

  private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};
