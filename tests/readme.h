// SPDX-License-Identifier: BSD-2-Clause
// The README's commands, as the tests run them: with "numtone" made the
// built binary.
#pragma once

#include <string>
#include <vector>

// The README's one-liner that preloads lib (a line holding "LD_PRELOAD="
// and lib); numbers gets what it dials.
std::string readme_one_liner(const std::string& lib, std::string& numbers);

// The commands of the first fenced block under this heading ("## ..."),
// comments and blank lines left out.
std::vector<std::string> readme_block(const std::string& heading);

// A command line with a leading "numtone" made the built binary.
std::string with_built_numtone(const std::string& command);
