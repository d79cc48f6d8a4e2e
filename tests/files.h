// SPDX-License-Identifier: BSD-2-Clause
// Files and temporary directories: whole files read and written, fresh
// directories that go when a test ends, and copies of the build's files
// that any user can reach by a plain path.
#pragma once

#include <string>

#include <gtest/gtest.h>

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);

// A fresh, empty directory under $TMPDIR (or /tmp).
std::string temp_dir();

// A test with a fresh, empty directory of its own, removed afterwards.
class in_temp_dir : public ::testing::Test {
  protected:
    void SetUp() override { dir = temp_dir(); }
    void TearDown() override;
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

// A copy, made once, of a file of the build in a directory of mode 0755
// under the temporary directory, by a path with nothing in it that
// LD_PRELOAD or a shell would split at.  The checkout may sit in a home of
// mode 0700, as root's is, where another user cannot reach the build; or
// in a path with a space, at which LD_PRELOAD splits its list.  Every
// preload, and the numtone a user other than us runs, comes from such a
// copy.  The copies go when the tests end.
std::string plain_copy(const std::string& path);
