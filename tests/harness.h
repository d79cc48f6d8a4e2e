// SPDX-License-Identifier: BSD-2-Clause
// The harness: the words every test of numtone uses, read once.  A test
// file includes this header and the fixtures it plays on or is judged by,
// nothing else.  The headers of tests/:
//
//   harness.h          this: case lines, running numtone within a time
//                      limit, files, the stream's format, comparing with a
//                      readable difference, requiring a tool or a
//                      privilege, the README's commands
//   reference.h        the rules read apart from the program: a run's
//                      bytes, messages and writes, its length, format and
//                      keys, the option ranges, the interesting command
//                      lines
//   stand_in_device.h  a preloaded OSS device that answers, logs and
//                      misbehaves as a test sets it
//   judges.h           tools we did not write that judge the output: sox,
//                      multimon-ng, spandsp's DTMF receiver
//   sound_servers.h    private PulseAudio and PipeWire daemons, played on
//                      through PulseAudio's OSS emulation
//   guest.h            a virtual machine whose kernel's OSS driver is
//                      played on
//   in_process.h       the program in-process, started as main starts it
//   fuzz_input.h       one fuzz input through the program and the reference
//
// Each declaration here says what it does; its code is in the .cpp file
// its section names: text.cpp (what needs nothing but the standard
// library, which the fuzz target links too), run.cpp or harness.cpp.  The
// scripts and configurations the fixtures use are files in
// tests/fixtures/.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>
#include <sys/types.h>
#include <vector>

#include <gtest/gtest.h>

// Case lines, in text.cpp.

// A case is a command line in one string, split into words as sh splits
// it: at spaces and tabs; '...' keeps what it holds as it stands (spaces,
// other bytes) and '' is an empty word; a word that begins with # begins a
// comment, so a key # at the start of a word is quoted ('#9').  No other
// quoting: tests/command-lines.txt, which scripts/cross reads with sh's
// own rules, uses only this much.  A table of cases gives the prefix its
// lines share once.
std::vector<std::string> words(const std::string& line);
// The given words, then the line's: a program and its arguments, say, or
// the words that a table gives every case, then the case.
std::vector<std::string> words_after(std::vector<std::string> first, const std::string& line);

// Quotes s for sh.
std::string sh_quote(const std::string& s);

// An argv for exec or for main: the words, null-terminated, pointing into
// a copy of its own.  The one place the tests build an argv.
class argv_of {
  public:
    explicit argv_of(std::vector<std::string> all);
    argv_of(const argv_of&) = delete;
    argv_of& operator=(const argv_of&) = delete;
    int argc() const { return static_cast<int>(words_.size()); }
    char** argv() { return pointers_.data(); }

  private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

// Running numtone and other programs, in run.cpp.

struct run_result {
    int status;      // exit status, or 128 + the signal that ended it
    std::string out; // standard output
    std::string err; // standard error
};

struct run_options {
    std::vector<std::string> env; // NAME=value, before what we inherit
    std::string preload;          // a library to preload, from a plain copy
    int umask = 022;
    // As the user nobody, from a plain copy of the program (needs root:
    // probe with cannot_run_as_nobody).
    bool as_nobody = false;
    // The program runs as the last argument of this command, its own
    // arguments after it: in a private /dev (private_dev), say.
    std::vector<std::string> wrapper;
    std::string cwd; // run in this directory
    bool close_stdin = false;
    bool real_time = false; // a sound server plays the output in real time
    double limit = 0;       // seconds the run may take; 0 takes time_limit_for's
};

// How long a run of numtone with these arguments may take, in seconds: 10
// plus twice the audio they make where a device plays it in real time, or
// plus a hundredth of it where nothing holds numtone back (a file, a pipe,
// the stand-in device), as the reference reckons it.  A run past its limit is
// killed with everything it started (it leads a process group of its own)
// and its test ends, saying "'numtone' '--bufsize' '5' '1' was stopped
// after 10 s: it had not ended".  Every other place that speaks of a time
// limit means this one.
double time_limit_for(const std::vector<std::string>& args, bool real_time);

// Runs the built numtone on a case line, or on words, within its limit.
// Every program a test starts gets the sanitisers' options (run.cpp): a
// report ends it with SIGABRT, never with numtone's status 1.
run_result run_numtone(const std::string& line, const run_options& opt = {});
run_result run_numtone(const std::vector<std::string>& args, const run_options& opt = {});
// Runs command[0] (found on the PATH, or a path) with the rest as its
// arguments, as run_numtone runs numtone: an installed numtone, a probe.
run_result run_program(const std::vector<std::string>& command, const run_options& opt = {});

// numtone's file output for the line: the bytes it writes to standard
// output (a file of the harness's) after "--use-audio 0 --output-dev -".  Where a device, a sound
// server, an installed or packaged numtone must give the same bytes as the
// build writes to a file, the test compares with this; elsewhere expected
// bytes come from the reference (reference.h).  A failed run throws.
std::string file_output(const std::string& line);

// A program started and not yet finished, with its time limit.
struct started {
    pid_t pid;
    double start;     // when it started, in seconds of a steady clock
    double limit;     // seconds it may take from then
    std::string what; // the command, cut short, for a report
};
// Start numtone or another program as run_numtone and run_program do, with
// stdout_fd as its standard output (closed where it is negative) and
// stderr_fd as its standard error, and return at once.
started spawn_numtone(const std::vector<std::string>& args, const run_options& opt, int stdout_fd,
                      int stderr_fd);
started spawn_program(const std::vector<std::string>& command, const run_options& opt,
                      int stdout_fd, int stderr_fd);
// Waits for it to end within its limit, and returns its exit status.
int finish(const started& s);
// read(2) from a pipe it writes to, waiting no longer than its limit.
ssize_t read_within(int fd, char* buf, size_t n, const started& s);

// Runs cmd with sh -c within limit seconds; returns what it printed on
// standard output, and its exit status into status.
std::string shell(const std::string& cmd, int* status = nullptr, double limit = 60);

// Files, in harness.cpp.

// The whole file; "" where it is missing or cannot be read, which a
// comparison then reports as a difference.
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
// LD_PRELOAD, ALSA or a shell would split at.  The checkout may sit in a
// home of mode 0700, as root's does, where another user cannot reach the
// build, or in a path with a space, at which LD_PRELOAD splits its list:
// every preload, and the numtone another user runs, comes from such a
// copy.  The copies go when the tests end.
std::string plain_copy(const std::string& path);

// A file of tests/fixtures/.
std::string fixture(const std::string& name);

// The format of a raw stream, in text.cpp.

// The format of any raw PCM stream: numtone's output, a recording, a
// capture.  Which channels of numtone's output carry the tone is the
// reference's to say (reference_shape).
struct pcm_format {
    long rate = 8000;
    int bits = 8;     // 8: unsigned; 16: signed little-endian
    int channels = 1; // frames are interleaved, the first channel first

    int frame_bytes() const { return bits / 8 * channels; }
    // How long this many bytes play, in seconds.
    double duration(size_t bytes) const {
        return static_cast<double>(bytes) / static_cast<double>(rate * frame_bytes());
    }
    // The byte a silent stream is made of.
    char silence() const { return bits == 8 ? '\x80' : '\0'; }

    // The format as each tool is told it, for 8-bit mono at 8000: sox "-t
    // raw -e unsigned -b 8 -r 8000 -c 1"; PulseAudio's sample format "u8"
    // (16-bit: "s16le") and parec "--format=u8 --rate=8000 --channels=1";
    // aplay and arecord "-t raw -f U8 -r 8000 -c 1".
    std::string sox_args() const;
    std::string pulse_sample_format() const;
    std::string parec_args() const;
    std::string aplay_args() const;
};

// Comparing, with a readable difference, in harness.cpp and text.cpp.

// Each says what differs in a line or two, never the data: both lengths,
// the first differing offset and the bytes around it; both texts as a few
// lines each, every line cut short (a sanitiser's report in place of a
// message shows its first lines and its summary); both lists of write
// sizes and the first that differs.
testing::AssertionResult same_bytes(const std::string& got, const std::string& want);
testing::AssertionResult same_text(const std::string& got, const std::string& want);
testing::AssertionResult same_writes(const std::vector<size_t>& got,
                                     const std::vector<size_t>& want);

// Whether a recording holds want as one unbroken run with nothing before
// and after it but the silence byte, save up to pad_bytes of zero bytes
// right before and right after it.
testing::AssertionResult holds_exactly(const std::string& rec, const std::string& want,
                                       char silence, size_t pad_bytes = 0);

// What a device played: only what numtone gave it (the file ALSA wrote for
// its stream), or that amid the silence a sound server's sink plays before
// and after a stream, with up to pad_bytes of zero bytes right next to it.
enum class played_as { alone, amid_silence };
// Whether what a device played is the line's file output, as it was
// played: byte for byte alone, or held exactly amid silence of the line's
// format.  The one test of "the device plays what numtone writes to a
// file".
testing::AssertionResult plays_file_output(const std::string& played, const std::string& line,
                                           played_as as = played_as::alone, size_t pad_bytes = 0);

// A few lines of a text (a program's messages, a log), each indented and
// cut short, for a failure's report.
std::string excerpt(const std::string& text);
// Arguments as a shell shows them quoted, each cut short and the whole
// list too, bytes that do not print as \xNN: for a failure's report.
std::string show_args(const std::vector<std::string>& args);
// The same reports as plain text, "" where nothing differs: for the fuzz
// target, which has no GoogleTest.
std::string byte_difference(const std::string& got, const std::string& want);
std::string text_difference(const std::string& got, const std::string& want);
std::string size_difference(const std::vector<size_t>& got, const std::vector<size_t>& want);

// Requiring a tool or a privilege, in harness.cpp.

// A probe returns "" where the machine gives what a test needs, and
// otherwise a one-line reason.  It looks at the machine only, never at what
// numtone does.  harness.cpp also keeps the test command's list of skips.

// Skips the test where the reason is not empty: for what a machine may
// lack (root, the user nobody, a private mount namespace).
#define SKIP_IF(reason)                                                                            \
    do {                                                                                           \
        const std::string why_not = (reason);                                                      \
        if (!why_not.empty())                                                                      \
            GTEST_SKIP() << why_not;                                                               \
    } while (0)

// The same for what CI installs (tools, packages, spandsp's receiver):
// where CI is set in the environment a missing one fails the test.
#define REQUIRE(reason)                                                                            \
    do {                                                                                           \
        const std::string why_not = (reason);                                                      \
        if (!why_not.empty()) {                                                                    \
            if (std::getenv("CI") != nullptr)                                                      \
                FAIL() << why_not;                                                                 \
            GTEST_SKIP() << why_not;                                                               \
        }                                                                                          \
    } while (0)

// Every program named on the PATH, or which are missing.
std::string missing_tools(const std::vector<std::string>& tools);
// The path of the file Debian's package installs under this name (a
// library to preload), or "" where the package is not installed.
std::string package_file(const std::string& package, const std::string& name);

// Root, a user nobody, and a plain copy of the build that nobody can reach.
std::string cannot_run_as_nobody();
// Makes the file the user nobody's (needs root).
bool give_to_nobody(const std::string& path);

// A wrapper (run_options::wrapper) that runs numtone in a private mount
// namespace whose /dev holds only null: no /dev/dsp can be found there or
// left behind, and the machine's own /dev is never touched.  There sh runs
// command, with numtone and its arguments as "$@".
std::vector<std::string> private_dev(const std::string& command = "exec \"$@\"");
// The same, and afterwards what /dev holds, one name a line, into listing.
std::vector<std::string> private_dev_listed(const std::string& listing);
// Root, and that very wrapper working here.
std::string cannot_make_private_dev();

// The README's commands, in harness.cpp.

// The tests read two headings of README.md, "## Build and test" and
// "## Listening and converting", and its two lines that preload an OSS
// emulation: an edit there is an edit of the tests' input.

// The commands of the first fenced block under this heading ("## ..."),
// comments and blank lines left out.
std::vector<std::string> readme_block(const std::string& heading);
// The README's line that preloads lib (a line holding "LD_PRELOAD=" and
// lib), with numtone the built one; numbers gets the arguments it dials.
std::string readme_one_liner(const std::string& lib, std::string& numbers);
// A command with a leading "numtone" made the built binary.
std::string with_built_numtone(const std::string& command);
