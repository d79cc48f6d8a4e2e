// SPDX-License-Identifier: BSD-2-Clause
// The README's commands, as the tests run them: see harness.h.
#include "harness.h"

#include <fstream>
#include <stdexcept>

namespace {

std::ifstream open_readme() {
    return std::ifstream(std::string(SOURCE_DIR) + "/README.md");
}

} // namespace

// The last line holding both "LD_PRELOAD=" and lib wins, with its leading spaces cut. For
// "LD_PRELOAD=x.so numtone 123", at points at " numtone ", so numbers gets "123" (what follows
// those 9 characters), and only the 7 letters of "numtone" give way to the quoted binary.
std::string readme_one_liner(const std::string& lib, std::string& numbers) {
    std::ifstream readme = open_readme();
    std::string line, command;
    while (std::getline(readme, line))
        if (line.find("LD_PRELOAD=") != std::string::npos && line.find(lib) != std::string::npos)
            command = line.substr(line.find_first_not_of(' '));
    const size_t at = command.find(" numtone ");
    if (at == std::string::npos)
        throw std::runtime_error("no README line runs numtone with " + lib);
    numbers = command.substr(at + 9);
    return command.replace(at + 1, 7, sh_quote(NUMTONE_BIN));
}

// The heading must match a whole line. The first loop skips to it and the second skips to the
// opening fence. If the heading or the fence is never found, the list comes back empty.
std::vector<std::string> readme_block(const std::string& heading) {
    std::ifstream readme = open_readme();
    std::string line;
    while (std::getline(readme, line) && line != heading) {
    }
    while (std::getline(readme, line) && line.rfind("```", 0) != 0) {
    }
    std::vector<std::string> commands;
    while (std::getline(readme, line) && line.rfind("```", 0) != 0)
        if (!line.empty() && line[0] != '#')
            commands.push_back(line);
    return commands;
}

std::string with_built_numtone(const std::string& command) {
    // substr(7) keeps the space after "numtone", so "numtone 1" becomes the quoted binary followed
    // by " 1". Any other command comes back unchanged.
    return command.rfind("numtone ", 0) == 0 ? sh_quote(NUMTONE_BIN) + command.substr(7) : command;
}
