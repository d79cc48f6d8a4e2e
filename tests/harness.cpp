// SPDX-License-Identifier: BSD-2-Clause
// The harness's files, comparisons, probes, README commands and list of
// skips: see harness.h.
#include "harness.h"
#include "reference.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

// Files.

namespace fs = std::filesystem;

// The stream is read through its buffer in one step; an unopenable path yields "".
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// No error is reported: a failed open or write leaves no trace.
void write_file(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// TMPDIR is honoured where set; mkdtemp fills the X's in the string's own buffer and creates the
// directory mode 0700.
std::string temp_dir() {
    std::string tmpl = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    tmpl += "/numtone-test-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("mkdtemp");
    return tmpl;
}

// Removes the directory and everything the test left in it.
void in_temp_dir::TearDown() {
    fs::remove_all(dir);
}

namespace {

// Lives for the process; the directory of copies is removed only when static objects are
// destroyed.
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
        // Opened to 0755 so that a user other than us can reach the copies.
        chmod(copies.dir.c_str(), 0755);
    }
    // An entry default-constructed as "" means the file has not been copied yet; a repeat call
    // returns the earlier copy.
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

// Comparing.

testing::AssertionResult same_bytes(const std::string& got, const std::string& want) {
    // An empty difference means the two are equal; otherwise its text becomes the failure message.
    const std::string d = byte_difference(got, want);
    return d.empty() ? testing::AssertionSuccess() : testing::AssertionFailure() << d;
}

testing::AssertionResult same_text(const std::string& got, const std::string& want) {
    const std::string d = text_difference(got, want);
    return d.empty() ? testing::AssertionSuccess() : testing::AssertionFailure() << d;
}

testing::AssertionResult same_writes(const std::vector<size_t>& got,
                                     const std::vector<size_t>& want) {
    const std::string d = size_difference(got, want);
    return d.empty() ? testing::AssertionSuccess() : testing::AssertionFailure() << d;
}

// Finds the first occurrence of want, widens it by up to pad_bytes zero bytes on each side, and
// demands the silence byte everywhere else; e.g. silence 0x80, pad_bytes 4, recording 80 80 00 00
// [want] 00 80: from moves back two, to forward one, the rest is 0x80, so it succeeds.
testing::AssertionResult holds_exactly(const std::string& rec, const std::string& want,
                                       char silence, size_t pad_bytes) {
    const size_t at = rec.find(want);
    if (at == std::string::npos)
        return testing::AssertionFailure()
               << "the recording (" << rec.size() << " bytes) does not hold the " << want.size()
               << " bytes of the output";
    size_t from = at, to = at + want.size();
    for (size_t n = 0; n < pad_bytes && from > 0 && rec[from - 1] == '\0'; ++n)
        --from;
    for (size_t n = 0; n < pad_bytes && to < rec.size() && rec[to] == '\0'; ++n)
        ++to;
    auto byte = [&](size_t i) {
        char text[64];
        std::snprintf(text, sizeof text, "byte %02x at offset %zu of the recording",
                      static_cast<unsigned char>(rec[i]), i);
        return std::string(text);
    };
    // The substring starts at offset 0, so the index found is also the offset in the recording.
    const size_t before = rec.substr(0, from).find_first_not_of(silence);
    if (before != std::string::npos)
        return testing::AssertionFailure() << byte(before) << ", before the output at " << at;
    const size_t after = rec.find_first_not_of(silence, to);
    // The distance reported is counted from the end of the output itself, not from the end of the
    // padding.
    if (after != std::string::npos)
        return testing::AssertionFailure()
               << byte(after) << ", " << after - at - want.size() << " bytes after the output";
    return testing::AssertionSuccess();
}

testing::AssertionResult plays_file_output(const std::string& played, const std::string& line,
                                           played_as as, size_t pad_bytes) {
    const std::string want = file_output(line);
    // Played alone, the device must hold exactly the reference's bytes; otherwise only silence in
    // the format of the line may surround them.
    if (as == played_as::alone)
        return same_bytes(played, want);
    return holds_exactly(played, want, reference_shape_of(line).format.silence(), pad_bytes);
}

// Requiring a tool or a privilege.

std::string missing_tools(const std::vector<std::string>& tools) {
    // Each tool is looked up with the shell's command -v; every missing one is named,
    // comma-separated.
    std::string missing;
    for (const auto& t : tools) {
        int st = 0;
        shell("command -v " + sh_quote(t) + " >/dev/null 2>&1", &st);
        if (st != 0)
            missing += (missing.empty() ? "" : ", ") + t;
    }
    return missing.empty() ? "" : "missing on the PATH: " + missing;
}

// The pattern is anchored to a whole last path component; the first match wins, its newline is
// dropped, and "" means no match or no dpkg.
std::string package_file(const std::string& package, const std::string& name) {
    // A dot in name matches any character too, which a listing of one
    // package never confuses.
    std::string path = shell("dpkg -L " + sh_quote(package) + " 2>/dev/null | grep " +
                             sh_quote("/" + name + "$") + " | head -1");
    if (!path.empty() && path.back() == '\n')
        path.pop_back();
    return path;
}

// The checks run in order and the first failing one is the reason; test -x run as nobody on the
// copy fails where any directory above it cannot be searched by that user.
std::string cannot_run_as_nobody() {
    if (geteuid() != 0)
        return "not root: cannot run as the user nobody";
    if (getpwnam("nobody") == nullptr)
        return "no user nobody";
    // The shell runs as numtone would: as nobody, from a plain copy.
    const std::string bin = plain_copy(NUMTONE_BIN);
    run_options opt;
    opt.as_nobody = true;
    // The path goes in as $1, after sh as $0, so it is never parsed by the shell.
    if (run_program({"/bin/sh", "-c", "test -x \"$1\"", "sh", bin}, opt).status != 0)
        return "the user nobody cannot reach " + bin.substr(0, bin.rfind('/')) +
               " (set TMPDIR to a directory it can)";
    return "";
}

bool give_to_nobody(const std::string& path) {
    const passwd* pw = getpwnam("nobody");
    // False where there is no user nobody or the chown fails.
    return pw != nullptr && chown(path.c_str(), pw->pw_uid, pw->pw_gid) == 0;
}

// A new mount namespace with private propagation keeps the tmpfs over /dev from reaching this
// machine; only /dev/null is made there, with mode 666. The trailing "sh" is $0, so arguments
// appended by the caller become "$@".
std::vector<std::string> private_dev(const std::string& command) {
    return {"unshare",
            "-m",
            "--propagation",
            "private",
            "sh",
            "-c",
            "mount -t tmpfs numtone-dev /dev && mknod -m 666 /dev/null c 1 3 && " + command,
            "sh"};
}

std::vector<std::string> private_dev_listed(const std::string& listing) {
    // The command's own status is kept and returned after the listing, so ls does not replace it.
    return private_dev("\"$@\"; s=$?; ls -A /dev >" + sh_quote(listing) + "; exit $s");
}

std::string cannot_make_private_dev() {
    if (geteuid() != 0)
        return "not root: a private /dev needs root";
    const std::string missing = missing_tools({"unshare", "mount", "mknod"});
    if (!missing.empty())
        return missing;
    // The probe runs once per process and its answer is cached; only the first line of its output,
    // up to 200 characters, is kept.
    static const std::string why = [] {
        std::string command;
        for (const auto& w : private_dev("true"))
            command += sh_quote(w) + " ";
        int st = 0;
        std::string out = shell(command + "2>&1", &st);
        if (st == 0)
            return std::string();
        out = out.substr(0, out.find('\n'));
        return "no private mount namespace here: " + out.substr(0, 200);
    }();
    return why;
}

// The README's commands.

namespace {

std::ifstream open_readme() {
    return std::ifstream(std::string(SOURCE_DIR) + "/README.md");
}

} // namespace

std::string readme_one_liner(const std::string& lib, std::string& numbers) {
    std::ifstream readme = open_readme();
    std::string line, command;
    // The last README line that holds both LD_PRELOAD= and lib wins, with its leading spaces
    // stripped.
    while (std::getline(readme, line))
        if (line.find("LD_PRELOAD=") != std::string::npos && line.find(lib) != std::string::npos)
            command = line.substr(line.find_first_not_of(' '));
    const size_t at = command.find(" numtone ");
    if (at == std::string::npos)
        throw std::runtime_error("no README line runs numtone with " + lib);
    // Nine is the length of " numtone "; e.g. "LD_PRELOAD=x.so numtone 123" gives numbers "123",
    // and the seven letters of numtone become the quoted built binary.
    numbers = command.substr(at + 9);
    return command.replace(at + 1, 7, sh_quote(NUMTONE_BIN));
}

// Skips to the exact heading line, then to its first fence, and collects up to the next fence,
// leaving out blank lines and those starting with #; a missing heading gives an empty list.
std::vector<std::string> readme_block(const std::string& heading) {
    std::ifstream readme = open_readme();
    std::string line;
    while (std::getline(readme, line) && line != heading) {
    }
    while (std::getline(readme, line) && line.rfind("```", 0) != 0) {
    }
    std::vector<std::string> commands;
    while (std::getline(readme, line) && line.rfind("```", 0) != 0)
        if (!line.empty() && line[0] != '#')
            commands.push_back(line);
    return commands;
}

std::string with_built_numtone(const std::string& command) {
    // substr(7) keeps the space after numtone: "numtone 555" becomes the quoted binary followed by
    // " 555"; any other command is returned unchanged.
    return command.rfind("numtone ", 0) == 0 ? sh_quote(NUMTONE_BIN) + command.substr(7) : command;
}

// Where NUMTONE_SKIP_LOG names a file, each skipped test adds a line to it,
// its name and the reason it gave, so that the test command can end by
// listing every test that did not run here and why.  CTest runs each test
// in a process of its own, so the lines are appended, one write each.
namespace {

class skip_log : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& test) override {
        const char* path = std::getenv("NUMTONE_SKIP_LOG");
        const testing::TestResult& result = *test.result();
        if (path == nullptr || !result.Skipped())
            return;
        std::string reason;
        // The reason is the message of the first part that skipped, and only its first line.
        for (int i = 0; i < result.total_part_count() && reason.empty(); ++i)
            if (result.GetTestPartResult(i).skipped())
                reason = result.GetTestPartResult(i).message();
        reason = reason.substr(0, reason.find('\n'));
        const std::string line = std::string(test.test_suite_name()) + "." + test.name() + ": " +
                                 (reason.empty() ? "no reason given" : reason) + "\n";
        // O_APPEND puts each line at the end even when several test processes write to the same
        // log.
        const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (write(fd, line.data(), line.size()) < 0) {
                // A lost line of the summary is no reason to fail a test.
            }
            close(fd);
        }
    }
};

// Runs during static initialisation, so the listener is in place before any test; googletest takes
// ownership of it.
const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new skip_log);
    return true;
}();

} // namespace
