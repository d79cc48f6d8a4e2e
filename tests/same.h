// SPDX-License-Identifier: BSD-2-Clause
// The comparisons of compare.h as GoogleTest assertions: a failure says
// what differs in a line or two, never the data.
#pragma once

#include "compare.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

testing::AssertionResult same_bytes(const std::string& got, const std::string& want);
testing::AssertionResult same_text(const std::string& got, const std::string& want);
testing::AssertionResult same_writes(const std::vector<size_t>& got,
                                     const std::vector<size_t>& want);

// Whether the recording holds want as one unbroken run, with nothing but
// silence before and after it, save up to pad_bytes of pad right before
// and right after it.
testing::AssertionResult holds_exactly(const std::string& rec, const std::string& want,
                                       char silence, char pad = 0, size_t pad_bytes = 0);
