// SPDX-License-Identifier: BSD-2-Clause
// What CMake installs, and the shell completion it installs, as a user
// meets them outside the build tree.
#include "harness.h"
#include "reference.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;

// The completion script is read from the source tree, not from the install prefix.
const std::string source = SOURCE_DIR;

class Installed : public in_temp_dir {};

TEST_F(Installed, IntoAFreshPrefix) {
    int st = 0;
    const std::string prefix = dir + "/prefix";
    // Standard error is folded into the log so that a failed install shows why it failed.
    const std::string log = shell(
        "cmake --install " + sh_quote(BUILD_DIR) + " --prefix " + sh_quote(prefix) + " 2>&1", &st);
    ASSERT_EQ(st, 0) << log;
    const std::string bin = prefix + "/bin/numtone";
    ASSERT_TRUE(fs::exists(bin));
    // share/man on Linux, man on DragonFly: wherever the build puts manuals.
    EXPECT_TRUE(fs::exists(prefix + "/" + MANDIR + "/man1/numtone.1"));
    EXPECT_TRUE(fs::exists(prefix + "/share/bash-completion/completions/numtone"));
    // The installed binary writes to standard output with "-" as the device, and its bytes must
    // match the file output of the line "12"; run with no arguments, it must exit with status 1
    // and print the usage.
    const run_result dialled = run_program(words_after({bin}, "--use-audio 0 --output-dev - 12"));
    EXPECT_EQ(dialled.status, 0);
    EXPECT_TRUE(same_bytes(dialled.out, file_output("12")));
    const run_result usage = run_program({bin});
    EXPECT_EQ(usage.status, 1);
    EXPECT_TRUE(same_text(usage.err, reference_usage));
}

// Bash sources the script, sets COMP_WORDS to the given words and COMP_CWORD to the index of the
// last word (1 for "numtone --to"), calls _numtone, and prints each reply on its own line.
std::string complete(const std::string& words) {
    return shell("bash -c " + sh_quote("source " + sh_quote(source + "/completions/numtone") +
                                       "; COMP_WORDS=(" + words +
                                       "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _numtone; "
                                       "printf '%s\\n' \"${COMPREPLY[@]}\""));
}

TEST_F(Installed, BashCompletion) {
    REQUIRE(missing_tools({"bash"}));
    EXPECT_EQ(complete("numtone --to"), "--tone-time\n");
    EXPECT_EQ(complete("numtone --volume 5 --le"), "--left\n");
    EXPECT_EQ(complete("numtone --bits ''"), "8\n16\n");
    EXPECT_EQ(complete("numtone --output-dev --left --sp"), "--speed\n");
    // An empty COMPREPLY still prints one empty line, because printf with a format and no
    // arguments runs the format once.
    EXPECT_EQ(complete("numtone 12 --to"), "\n"); // numbers have begun
    write_file(dir + "/dial.raw", "");
    // The value of --output-dev is completed as a file path, here from the prefix "di".
    EXPECT_EQ(complete("numtone --output-dev " + sh_quote(dir + "/di")), dir + "/dial.raw\n");
}

} // namespace
