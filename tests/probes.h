// SPDX-License-Identifier: BSD-2-Clause
// What this machine lets the tests do, and the skips where it does not.
// Each probe returns "" where a test can run here and otherwise a one-line
// reason; it looks at the machine only, never at what numtone does.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Every program named on the PATH, or which are missing.
std::string missing_tools(const std::vector<std::string>& tools);
// Root, a user nobody, and a copy of the build that nobody can reach.
std::string cannot_run_as_nobody();
// Root, and a mount namespace of our own for a private /dev.
std::string cannot_make_private_dev();
// The stand-in device redirects opens of /dev/dsp to a file in dir: tried
// with cat started exactly as numtone is (dev_dsp_at), so that whatever
// keeps the preload from working here keeps the probe from reading the
// file too, and no run can reach the machine's own /dev/dsp.
std::string cannot_redirect_dev_dsp(const std::string& dir);
// spandsp's receiver was built with the tests (DTMF_JUDGE).
std::string missing_dtmf_judge();

// The path of the file that Debian's package installs under this name (a
// library to preload), or "" where the package is not installed.
std::string package_file(const std::string& package, const std::string& name);

// Skips the test where the reason is not empty: what it needs is not to be
// had here (root, a private mount namespace).
#define SKIP_IF(reason)                                                                            \
    do {                                                                                           \
        const std::string why_not = (reason);                                                      \
        if (!why_not.empty())                                                                      \
            GTEST_SKIP() << why_not;                                                               \
    } while (0)

// The same for what CI installs (tools, packages, the judge): there a
// missing one is a failure, never a skip.
#define REQUIRE(reason)                                                                            \
    do {                                                                                           \
        const std::string why_not = (reason);                                                      \
        if (!why_not.empty()) {                                                                    \
            if (std::getenv("CI") != nullptr)                                                      \
                FAIL() << why_not;                                                                 \
            GTEST_SKIP() << why_not;                                                               \
        }                                                                                          \
    } while (0)
