// SPDX-License-Identifier: BSD-2-Clause
// The fuzz target's saved inputs (tests/fuzz/), run as the target runs
// them: through the whole program in-process and through the reference.
#include "fuzz_input.h"
#include "harness.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Every input the fuzzer was seeded with, or ever crashed on or found the
// program differing from the reference on, runs through the whole program
// in-process and through the reference, as the fuzz target runs it.
TEST(FuzzRegression, SavedInputs) {
    size_t inputs = 0;
    for (const char* sub : {"corpus", "crashes"}) {
        const fs::path dir = fs::path(FUZZ_DIR) / sub;
        for (const auto& f : fs::directory_iterator(dir)) {
            if (!f.is_regular_file() || f.path().filename() == ".keep")
                continue;
            const std::string data = read_file(f.path().string());
            const std::string differs =
                check_fuzz_input(reinterpret_cast<const uint8_t*>(data.data()), data.size());
            EXPECT_TRUE(differs.empty()) << f.path().filename() << ": " << differs;
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0u);
}

} // namespace
