// SPDX-License-Identifier: BSD-2-Clause
// A checkout anywhere a user may clone it: a copy of the source tree in a
// path with a space, a single quote and a dollar sign builds with the
// test command's configuration of the tests and the README's first command,
// which leaves the tests' tree alone, and runs the cases that preload a
// library or call a judge by path exactly as the build here runs them.
#include "harness.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The cases whose harness hands a path of the build or the source to
// LD_PRELOAD, to a shell, to a judge or to ALSA, by the test program that
// holds them: what a path with a space would break.  Each pattern is a
// GoogleTest filter; one that selects no test (a test renamed) fails this
// test, naming the pattern.
struct program_cases {
    std::string program; // under tests/ of a build
    std::vector<std::string> patterns;
};
const std::vector<program_cases> path_cases{
    {"numtone_tests",
     {"OutputPath.DefaultIsNeverCreated", "OutputPath.DefaultFileKeepsItsBytesWhenRefused",
      "OutputPath.OpenedWriteOnly", "Device.*", "NoMemory.*"}},
    {"numtone_judge_tests", {"Exchange.HearsEveryKeyInEveryFormat"}},
    {"numtone_emulation_tests", {"Aoss.*"}},
    {"numtone_install_tests", {"Installed.IntoAFreshPrefix"}},
};

// The source tree without its build trees and its history.
void copy_source(const fs::path& to) {
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(SOURCE_DIR)) {
        const std::string name = e.path().filename().string();
        if (name == ".git" || name == "dist" || fs::exists(e.path() / "CMakeCache.txt"))
            continue;
        fs::copy(e.path(), to / name, fs::copy_options::recursive);
    }
}

// What the test programs made of the cases: the worst exit status, the
// tests that failed and those that skipped, read from their reports, and
// the reports themselves.
struct outcome {
    int status;
    std::set<std::string> failed, skipped;
    std::string log;
};

// The patterns that select no test in this build's programs.
std::vector<std::string> unmatched(const std::string& build) {
    std::vector<std::string> none;
    for (const auto& p : path_cases)
        for (const auto& pattern : p.patterns) {
            const std::string listed =
                shell(sh_quote(build + "/tests/" + p.program) +
                      " --gtest_list_tests --gtest_filter=" + sh_quote(pattern));
            if (listed.find("\n  ") == std::string::npos)
                none.push_back(p.program + " " + pattern);
        }
    return none;
}

outcome run_cases(const std::string& build) {
    outcome o{};
    for (const auto& p : path_cases) {
        std::string filter;
        for (const auto& pattern : p.patterns)
            filter += (filter.empty() ? "" : ":") + pattern;
        int st = 0;
        // Their skips are theirs, not this test's: none goes to the skip log.
        o.log += shell("env -u NUMTONE_SKIP_LOG " + sh_quote(build + "/tests/" + p.program) +
                           " --gtest_filter=" + sh_quote(filter) + " 2>&1",
                       &st, 600);
        o.status = o.status != 0 ? o.status : st;
    }
    std::istringstream in(o.log);
    for (std::string line; std::getline(in, line);) {
        // "[  FAILED  ] Suite.Name (12 ms)", and the summary's lines.
        const std::string test = line.substr(0, line.find(' ', 13));
        if (test.find('.') == std::string::npos)
            continue;
        if (line.rfind("[  FAILED  ] ", 0) == 0)
            o.failed.insert(test.substr(13));
        if (line.rfind("[  SKIPPED ] ", 0) == 0)
            o.skipped.insert(test.substr(13));
    }
    return o;
}

// The log from the first failure's report on.
std::string first_failure(const std::string& log) {
    const size_t at = log.find("Failure\n");
    return at == std::string::npos ? log : log.substr(log.rfind('\n', at) + 1);
}

std::string names(const std::set<std::string>& s) {
    std::string n;
    for (const auto& t : s)
        n += (n.empty() ? "" : ", ") + t;
    return n.empty() ? "none" : n;
}

class Clone : public in_temp_dir {};

// The tree as the test command configures it, then the README's first
// command, which must leave that tree alone: scripts/build keeps to build/.
TEST_F(Clone, BuildsAndRunsFromAPathWithASpaceAQuoteAndADollar) {
    REQUIRE(missing_tools({"cmake", "make", "c++"}));
    const std::string top = dir + "/it's $HOME/numtone";
    copy_source(top);

    int st = 0;
    const std::string log = sh_quote(top + "/tests.log");
    shell("cd " + sh_quote(top) + " && . scripts/test-trees.sh && configure_test_tree >" + log +
              " 2>&1 && cmake --build \"$test_tree\" -j 2 --target numtone_tests"
              " numtone_judge_tests numtone_emulation_tests numtone_install_tests >>" +
              log + " 2>&1",
          &st, 900);
    ASSERT_EQ(st, 0) << "the tests did not build in the clone\n"
                     << excerpt(read_file(top + "/tests.log"));
    const std::string tests = top + "/build-test";
    const std::string cache = read_file(tests + "/CMakeCache.txt");
    const auto built = fs::last_write_time(tests + "/numtone");

    const std::vector<std::string> readme = readme_block("## Build and test");
    ASSERT_FALSE(readme.empty()) << "no commands under the README's \"Build and test\"";
    const std::string first = readme.front();
    shell("cd " + sh_quote(top) + " && (" + first + ") >build.log 2>&1", &st, 600);
    ASSERT_EQ(st, 0) << "the README's first command failed in the clone: " << first << "\n"
                     << excerpt(read_file(top + "/build.log"));
    EXPECT_TRUE(same_bytes(read_file(top + "/dial.raw"), file_output("555,1212")));
    EXPECT_TRUE(fs::exists(top + "/build/CMakeCache.txt"));
    EXPECT_TRUE(same_text(read_file(tests + "/CMakeCache.txt"), cache))
        << "the README's first command changed the test tree's cache";
    EXPECT_TRUE(fs::last_write_time(tests + "/numtone") == built)
        << "the README's first command rebuilt the test tree's numtone";

    for (const auto& pattern : unmatched(BUILD_DIR))
        ADD_FAILURE() << "the pattern " << pattern << " selects no test";
    const outcome there = run_cases(tests);
    const outcome here = run_cases(BUILD_DIR);
    EXPECT_TRUE(there.failed.empty() && there.status == 0)
        << "in the clone, failed: " << names(there.failed) << "\n"
        << excerpt(first_failure(there.log));
    EXPECT_EQ(names(there.skipped), names(here.skipped)) << "skipped in the clone, and here";
}

} // namespace
