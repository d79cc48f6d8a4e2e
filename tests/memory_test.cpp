// SPDX-License-Identifier: BSD-2-Clause
// A run that finds no memory for the cosine table or the block: the message
// names which, after the output was opened.
#include "run_numtone.h"
#include "same.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class NoMemory : public in_temp_dir {};

// No memory for the cosine table (2 bytes an entry) or for the block: the
// table comes first, and the output was already opened.
TEST_F(NoMemory, ForTheTableOrTheBlock) {
#ifdef NUMTONE_SANITIZED
    GTEST_SKIP() << "the stand-in malloc cannot sit in front of the sanitiser's";
#endif
    const std::string out = path("out.raw");
    struct memory_case {
        std::string fail;
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<memory_case> cases{
        {"24690", {"--table-size", "12345"}, "malloc costab: Cannot allocate memory\n"},
        {"54321", {"--bufsize", "54321"}, "malloc buf: Cannot allocate memory\n"},
        {"54320", {"--bufsize", "54321", "--bits", "16"}, "malloc buf: Cannot allocate memory\n"},
        {"24690",
         {"--table-size", "12345", "--bufsize", "24690"},
         "malloc costab: Cannot allocate memory\n"},
    };
    for (const auto& c : cases) {
        run_options opt;
        opt.preload = FAKE_MALLOC_LIB;
        opt.env = {"FAKE_MALLOC_FAIL=" + c.fail};
        std::vector<std::string> args{"--use-audio", "0", "--output-dev", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("1");
        fs::remove(out);
        const run_result r = run_numtone(args, opt);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_TRUE(same_text(r.err, c.err));
        EXPECT_TRUE(fs::exists(out)) << c.err;
        EXPECT_EQ(read_file(out), "") << c.err;
    }
}

} // namespace
