// SPDX-License-Identifier: BSD-2-Clause
// The manual page: it renders without warnings, names every option and
// message, and its footer names the release.
#include "harness.h"

#include <gtest/gtest.h>
#include <string>

namespace {

const std::string page = sh_quote(std::string(SOURCE_DIR) + "/numtone.1");

TEST(ManualPage, RendersWithoutWarnings) {
    REQUIRE(missing_tools({"mandoc", "groff"}));
    int st = 0;
    EXPECT_EQ(shell("mandoc -T lint -W warning " + page + " 2>&1", &st), "");
    EXPECT_EQ(st, 0);
    EXPECT_EQ(shell("groff -mdoc -ww -z " + page + " 2>&1", &st), "");
    EXPECT_EQ(st, 0);
    // Every option and every fixed message is in it.
    const std::string text = shell("mandoc -T utf8 " + page + " | col -b");
    for (const char* s : {"--tone-time", "--silent-time", "--sleep-time", "--output-dev",
                          "--use-audio", "--bufsize", "--speed", "--bits", "--table-size",
                          "--volume", "--left", "--right", "Value for bits should be 8 or 16",
                          "Your sound card does not support the requested speed",
                          "ioctl(SNDCTL_DSP_SETFMT)", "Setting speed to", "EXIT STATUS"})
        EXPECT_NE(text.find(s), std::string::npos) << s;
}

// The page's footer names the release the build is of, where an empty .Os
// would make it "BSD" on Linux.
TEST(ManualPage, ShowsTheVersion) {
    REQUIRE(missing_tools({"mandoc"}));
    const std::string text = shell("mandoc -T ascii " + page);
    const std::string footer = text.substr(text.find_last_not_of(" \n") == std::string::npos
                                               ? 0
                                               : text.rfind('\n', text.find_last_not_of(" \n")));
    EXPECT_NE(footer.find("numtone " NUMTONE_VERSION), std::string::npos)
        << "footer:" << footer << "\nthe build is of " NUMTONE_VERSION;
}

} // namespace
