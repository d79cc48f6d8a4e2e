// SPDX-License-Identifier: BSD-2-Clause
// A second real OSS implementation: ALSA's emulation (libaoss, preloaded)
// turns numtone's default /dev/dsp into an ALSA stream, which our own ALSA
// configuration (tests/fixtures/asound.conf) makes a file, so that what
// the device was given can be compared byte for byte with what numtone
// writes to a file.  Every run is in a private /dev that holds only null.
#include "harness.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class Aoss : public in_temp_dir {
  protected:
    void SetUp() override {
        in_temp_dir::SetUp();
        SKIP_IF(cannot_make_private_dev());
        REQUIRE(missing_tools({"dpkg"}));
        lib = package_file("alsa-oss", "libaoss.so.0");
        ASSERT_FALSE(lib.empty()) << "libaoss.so.0 not found (Debian's alsa-oss)";
    }

    // A run in a private /dev with ALSA writing the emulated device's
    // stream to played.raw; with the emulation preloaded unless told not to.
    run_options options(bool emulated = true) const {
        run_options opt;
        opt.wrapper = private_dev_listed(path("dev-after"));
        // ALSA reads its configuration's path as a list, split at spaces
        // and colons: a plain copy's path has neither.
        opt.env = {"ALSA_CONFIG_PATH=" + plain_copy(fixture("asound.conf")),
                   "NUMTONE_PLAYED=" + path("played.raw")};
        if (emulated)
            opt.preload = lib;
        return opt;
    }

    // Plays the line; the device must have been given its file output.
    void expect_device_plays_file_output(const std::string& line) {
        fs::remove(path("played.raw"));
        const run_result r = run_numtone(line, options());
        ASSERT_EQ(r.status, 0) << line << "\n" << excerpt(r.err);
        EXPECT_TRUE(same_text(r.err, "")) << line;
        EXPECT_TRUE(plays_file_output(read_file(path("played.raw")), line)) << line;
    }

    std::string lib;
};

TEST_F(Aoss, PlaysTheBytesOfTheFileOutput) {
    const char* const cases[] = {
        "555,1212",
        "--bits 16 0123456789*#ABCD",
        "--left 1 --speed 11025 12",
        "--right 1 --bits 16 --speed 44100 '#9'",
        "--left 1 --right 1 --speed 7919 --table-size 1021 D0",
        // Blocks that are not whole frames: the emulation takes whole frames
        // only, and a write that split one would never complete.
        "--bits 16 --left 1 --bufsize 4097 147",
        "--bits 16 --bufsize 5 *0",
        "--bits 16 --bufsize 7 --speed 22050 1-2",
        "--right 1 --bufsize 5 --speed 5000 3,6",
        "--bits 16 --right 1 --bufsize 65535 --speed 48000 --tone-time 4000 5",
    };
    for (const char* line : cases)
        expect_device_plays_file_output(line);
}

// Without the requests the default device still plays: the bytes go out
// as they are, and the device takes them at its own defaults, 8000 Hz,
// unsigned 8-bit, mono, which are numtone's defaults too.
TEST_F(Aoss, DefaultDeviceWithoutRequests) {
    for (const char* line :
         {"--use-audio 0 555,1212", "--use-audio 0 --bufsize 5 --tone-time 2500 0*"})
        expect_device_plays_file_output(line);
}

// With no device and no emulation there is nothing to play on: the run
// says so, with or without the requests, and leaves no file behind where
// the device should be.
TEST_F(Aoss, NoDeviceAtAll) {
    const bool had_dsp = fs::exists("/dev/dsp");
    for (const char* line : {"555", "--use-audio 0 555"}) {
        const run_result r = run_numtone(line, options(false));
        EXPECT_EQ(r.status, 1) << line;
        EXPECT_TRUE(same_text(r.err, "/dev/dsp: No such file or directory\n")) << line;
        EXPECT_EQ(read_file(path("dev-after")), "null\n") << line;
    }
    EXPECT_EQ(fs::exists("/dev/dsp"), had_dsp);
}

// The README's line for ALSA, run as it stands with numtone the built one.
TEST_F(Aoss, ReadmeOneLiner) {
    std::string numbers;
    const std::string command = readme_one_liner("libaoss", numbers);
    run_options opt = options(false);
    opt.wrapper = private_dev(command); // the line names numtone itself
    const run_result r = run_numtone("", opt);
    EXPECT_EQ(r.status, 0) << command << "\n" << excerpt(r.err);
    EXPECT_TRUE(plays_file_output(read_file(path("played.raw")), numbers)) << command;
}

} // namespace
