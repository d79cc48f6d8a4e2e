// SPDX-License-Identifier: BSD-2-Clause
// Files, temporary directories and plain copies: see harness.h.
#include "harness.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened gives an empty stream buffer, so it
// reads as "".
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream truncates or creates the file, writes and closes at the end of the
// statement; a failure is not reported.
void write_file(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// mkdtemp replaces the six X's in place, so the template must be a writable buffer, which data()
// of a non-const string gives.
std::string temp_dir() {
    std::string tmpl = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    tmpl += "/numtone-test-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("mkdtemp");
    return tmpl;
}

void in_temp_dir::TearDown() {
    fs::remove_all(dir);
}

namespace {

// One set of copies for the whole process: the destructor removes the directory as static objects
// are destroyed at exit.
struct plain_copies {
    std::string dir;
    std::map<std::string, std::string> made;
    ~plain_copies() {
        if (!dir.empty())
            fs::remove_all(dir);
    }
};
plain_copies copies;

} // namespace

std::string plain_copy(const std::string& path) {
    if (copies.dir.empty()) {
        copies.dir = temp_dir();
        // mkdtemp makes the directory mode 0700, which another user could not enter.
        chmod(copies.dir.c_str(), 0755);
    }
    // The first request for a path inserts an empty string, which marks it as not copied yet;
    // later requests return the same copy.
    std::string& copy = copies.made[path];
    if (copy.empty()) {
        copy = copies.dir + "/" + fs::path(path).filename().string();
        fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
        chmod(copy.c_str(), 0755);
    }
    return copy;
}

std::string fixture(const std::string& name) {
    return std::string(SOURCE_DIR) + "/tests/fixtures/" + name;
}
