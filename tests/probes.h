// SPDX-License-Identifier: BSD-2-Clause
// Skipping where the machine cannot run a test: SKIP_IF for what it may
// lack (root, a private mount namespace), REQUIRE for what CI installs
// (there a missing one fails); and the probes for programs and Debian's
// packages.  A probe returns "" where a test can run here and otherwise a
// one-line reason; it looks at the machine only, never at what numtone
// does.  The probes of one concern stand beside it (users.h,
// stand_in_device.h, judges.h).
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Every program named on the PATH, or which are missing.
std::string missing_tools(const std::vector<std::string>& tools);

// The path of the file that Debian's package installs under this name (a
// library to preload), or "" where the package is not installed.
std::string package_file(const std::string& package, const std::string& name);

// Skips the test where the reason is not empty.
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
