// SPDX-License-Identifier: BSD-2-Clause
// The shell scripts of the tree, the guest's among them, parse as the shell
// their first line names reads them (sh -n, bash -n): a script broken by an
// edit fails here, not in the middle of the run that needs it.
#include "harness.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(Scripts, ParseAsTheirShellReadsThem) {
    std::set<std::string> checked;
    for (const char* folder : {"scripts", "tests/fixtures", "debian/tests", ".ci"}) {
        const fs::path dir = fs::path(SOURCE_DIR) / folder;
        if (!fs::exists(dir))
            continue; // debian/ and .ci/ are not in the source release
        for (const auto& f : fs::directory_iterator(dir)) {
            const std::string text = read_file(f.path().string());
            const std::string first = text.substr(0, text.find('\n'));
            // A script sourced by the scripts beside it has no first line of
            // its own: bash reads it.
            std::string shell_name;
            if (first.rfind("#!", 0) != 0)
                shell_name = f.path().extension() == ".sh" ? "bash" : "";
            else
                shell_name = first.find("bash") != std::string::npos ? "bash" : "sh";
            if (shell_name.empty())
                continue; // data: a configuration or a list
            int st = 0;
            const std::string errors =
                shell(shell_name + " -n " + sh_quote(f.path().string()) + " 2>&1", &st);
            EXPECT_EQ(st, 0) << f.path().string() << ":\n" << errors;
            checked.insert(f.path().filename().string());
        }
    }
    for (const char* guest : {"guest-init", "guest-run.sh"})
        EXPECT_EQ(checked.count(guest), 1u) << guest << " was not checked";
}

} // namespace
