// SPDX-License-Identifier: BSD-2-Clause
// A run that finds no memory for the cosine table or the block: the message
// names which, after the output was opened.  A malloc preloaded into
// numtone (failing_malloc.c) fails for one size.
#include "harness.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;

class NoMemory : public in_temp_dir {};

struct memory_case {
    const char* size; // the one size malloc refuses
    const char* line; // after "--use-audio 0 --output-dev out.raw"
    const char* err;
};

// The cosine table is 2 bytes an entry and comes first; the block is
// bufsize in whole frames.
TEST_F(NoMemory, ForTheTableOrTheBlock) {
#ifdef NUMTONE_SANITIZED
    GTEST_SKIP() << "a sanitised build: its own allocator, not the failing malloc, serves numtone";
#endif
    const memory_case cases[] = {
        {"24690", "--table-size 12345 1", "malloc costab: Cannot allocate memory\n"},
        {"54321", "--bufsize 54321 1", "malloc buf: Cannot allocate memory\n"},
        {"54320", "--bufsize 54321 --bits 16 1", "malloc buf: Cannot allocate memory\n"},
        {"24690", "--table-size 12345 --bufsize 24690 1",
         "malloc costab: Cannot allocate memory\n"},
    };
    for (const auto& c : cases) {
        run_options opt;
        opt.preload = FAILING_MALLOC_LIB;
        opt.env = {std::string("FAILING_MALLOC_SIZE=") + c.size};
        opt.cwd = dir;
        fs::remove(path("out.raw"));
        const run_result r =
            run_numtone(std::string("--use-audio 0 --output-dev out.raw ") + c.line, opt);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_TRUE(same_text(r.err, c.err)) << c.line;
        EXPECT_TRUE(fs::exists(path("out.raw"))) << c.line;
        EXPECT_EQ(read_file(path("out.raw")), "") << c.line;
    }
}

} // namespace
