// SPDX-License-Identifier: BSD-2-Clause
// A kernel OSS driver: Linux's own OSS emulation (snd-pcm-oss) over ALSA's
// loopback card (snd-aloop), in the small virtual machine of guest.h.
// numtone plays on the guest's /dev/dsp while arecord records the
// loopback's other side.
//
// The loopback holds the playback side to the capture's rate and channels,
// and takes 16-bit samples only: in the emulation's default mode an 8-bit
// stream arrives converted, each byte u as 0x00 then u ^ 0x80.  In its
// direct mode, chosen per program name, the driver answers the requests
// with what the card does, as real hardware would.
#include "guest.h"
#include "harness.h"
#include "reference.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A run in the guest, and what must come of it: numtone's exit status and
// messages, and what the card played, given as the command line whose file
// output it is (none where nothing may be played).
struct kernel_case {
    guest_run run;
    int status;
    const char* err;
    const char* plays;
};

// Every number ends in a pause (its last comma), 200 ms long, where the
// loopback may lose up to a capture period of a stream's end.
const std::string short_pauses = "--sleep-time 200 ";

// The default mode: every width and layout, rates from 8000 to 48000,
// blocks that are not whole frames, a tone of seconds.  numtone must play
// exactly its file output, say nothing and succeed.
std::vector<kernel_case> default_mode_cases() {
    const char* const lines[] = {
        "555,1212,",
        "--bits 16 --speed 11025 0123456789*#ABCD,",
        "--left 1 --speed 22050 147,",
        "--right 1 --speed 16000 --bufsize 5 258,",
        "--bits 16 --left 1 --right 1 --speed 48000 --bufsize 4097 369,",
        "--bits 16 --right 1 --speed 12345 --bufsize 7 *0#,",
        "--speed 32000 --tone-time 3000 D,",
    };
    std::vector<kernel_case> cases;
    for (const char* line : lines) {
        pcm_format capture = reference_shape_of(line).format;
        capture.bits = 16;
        cases.push_back({{short_pauses + line, capture, false}, 0, "", line});
    }
    return cases;
}

// The direct mode: a rate within 500 is granted as the card's, a format
// answer decides the encoding, a rate far off is refused.
const kernel_case direct_mode_cases[] = {
    {{short_pauses + "--bits 16 --left 1 --speed 44000 58,", {44100, 16, 2}, true},
     0,
     "Setting speed to 44100\n",
     "--bits 16 --left 1 --speed 44100 58,"},
    {{short_pauses + "90,", {8000, 16, 1}, true}, 0, "", "--bits 16 90,"},
    {{short_pauses + "--speed 22000 A,", {22050, 16, 1}, true},
     0,
     "Setting speed to 22050\n",
     "--bits 16 --speed 22050 A,"},
    {{short_pauses + "--bits 16 --speed 8000 1,", {48000, 16, 1}, true},
     1,
     "Your sound card does not support the requested speed\n",
     nullptr},
};

// What the card plays for a stream numtone writes in 8 bits: the kernel's
// exact conversion to 16 bits.
std::string as_s16(const std::string& u8) {
    std::string s;
    for (char u : u8) {
        s += '\0';
        s += static_cast<char>(static_cast<unsigned char>(u) ^ 0x80);
    }
    return s;
}

// The capture holds the output as one unbroken run, with silence around
// it.  After a stream ends the loopback may copy a few stale bytes of its
// ring buffer once more (up to 64 seen), whoever wrote the stream (aplay
// writing to ALSA directly does too): past the output, one run of at most
// 128 bytes that repeats bytes of the output is let pass, and nothing else.
testing::AssertionResult loopback_holds(const std::string& cap, const std::string& want) {
    const size_t at = cap.find(want);
    if (at != std::string::npos) {
        const size_t first = cap.find_first_not_of('\0', at + want.size());
        if (first != std::string::npos) {
            const std::string stale = cap.substr(first, cap.find_last_not_of('\0') + 1 - first);
            if (stale.size() <= 128 && want.find(stale) != std::string::npos)
                return holds_exactly(cap.substr(0, first), want, '\0');
        }
    }
    return holds_exactly(cap, want, '\0');
}

class KernelOss : public in_temp_dir {
  protected:
    void SetUp() override {
        in_temp_dir::SetUp();
        REQUIRE(missing_guest_parts());
        SKIP_IF(cannot_read_guest_kernel());
    }
};

// Run i must have ended with its status and messages, and played the file
// output of its `plays` line, in the time its audio takes: the device paces
// the writes, and the driver drains them after.  An overrun is arecord
// falling behind: the guest was starved of CPU, and what was captured says
// nothing about numtone, so the run is not judged.
TEST_F(KernelOss, PlaysAndAnswersAsTheDriverDoes) {
    std::vector<kernel_case> cases = default_mode_cases();
    cases.insert(cases.end(), std::begin(direct_mode_cases), std::end(direct_mode_cases));
    std::vector<guest_run> runs;
    for (const auto& c : cases)
        runs.push_back(c.run);
    const boot_result booted = boot_guest(dir, runs);
    SKIP_IF(booted.what == boot_result::no_guest ? booted.why : "");
    ASSERT_EQ(booted.what, boot_result::finished) << booted.why;
    ASSERT_FALSE(fs::exists("/dev/dsp") && !fs::is_character_file("/dev/dsp"));

    std::vector<std::string> not_judged;
    for (size_t i = 0; i < cases.size(); ++i) {
        const kernel_case& c = cases[i];
        const std::string what = (c.run.direct ? "direct: " : "") + c.run.line;
        const guest_result g = guest_result_of(dir, i);
        if (g.arecord.find("overrun") != std::string::npos) {
            not_judged.push_back(what);
            continue;
        }
        EXPECT_NE(g.status, std::to_string(stopped_in_guest) + "\n")
            << what << ": stopped in the guest after " << g.end - g.start << " s";
        EXPECT_EQ(g.status, std::to_string(c.status) + "\n") << what;
        EXPECT_TRUE(same_text(g.err, c.err)) << what;
        ASSERT_FALSE(g.cap.empty()) << what << ": nothing captured\n" << excerpt(g.arecord);
        if (c.plays == nullptr) {
            EXPECT_EQ(g.cap.find_first_not_of('\0'), std::string::npos) << what << ": played";
            continue;
        }
        const std::string plays = short_pauses + c.plays;
        const reference_shape shape = reference_shape_of(plays);
        const std::string file = file_output(plays);
        EXPECT_TRUE(loopback_holds(g.cap, shape.format.bits == 16 ? file : as_s16(file))) << what;
        EXPECT_GE(g.end - g.start, shape.duration() - 0.05) << what;
        EXPECT_LE(g.end - g.start, shape.duration() + 3) << what;
    }
    if (!not_judged.empty())
        GTEST_SKIP() << "the guest was starved of CPU (arecord overran) in " << not_judged.size()
                     << " of " << runs.size()
                     << " cases, which were not judged; first: " << not_judged.front();
}

} // namespace
