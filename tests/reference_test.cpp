// SPDX-License-Identifier: BSD-2-Clause
// The built binary against the reference (reference.cpp): every byte, every
// message, the exit status and the size of every write, on the stand-in
// device, which logs each write and grants every request as asked.
#include "harness.h"
#include "reference.h"
#include "stand_in_device.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class Reference : public in_temp_dir {
  protected:
    // The line after "--output-dev DEVICE", run and compared with the
    // reference for the same arguments.
    device_run expect_same(const std::string& line) {
        const device_run d = on_device(dir, line);
        const reference_run want = reference(d.args, true);
        EXPECT_EQ(d.r.status, want.status) << line;
        EXPECT_TRUE(same_text(d.r.err, want.err)) << line;
        EXPECT_TRUE(same_bytes(d.played, want.out)) << line;
        EXPECT_TRUE(same_writes(writes(d), want.writes)) << line;
        return d;
    }
};

// Every interesting command line (tests/command-lines.txt) that leaves the
// output to the device.
TEST_F(Reference, SameBytesAndWrites) {
    for (const std::string& line : interesting_command_lines())
        if (line.find("--output-dev") == std::string::npos)
            expect_same("--use-audio 0 " + line);
}

// Each numeric option refused one past each end of its range and accepted
// at each end.
TEST_F(Reference, EveryRangeAtBothEnds) {
    for (const option_range& r : reference_ranges()) {
        const std::string refused = "Value for " + r.name.substr(2) + " should be in the range " +
                                    std::to_string(r.min) + ".." + std::to_string(r.max) + "\n";
        for (long v : {r.min - 1, r.min, r.max, r.max + 1}) {
            const std::string line =
                "--use-audio 0 --tone-time 20 " + r.name + " " + std::to_string(v) + " 1,1";
            const bool in_range = v >= r.min && v <= r.max;
            const device_run d = expect_same(line);
            EXPECT_EQ(d.r.status, in_range ? 0 : 1) << line << "\n" << excerpt(d.r.err);
            EXPECT_TRUE(same_text(d.r.err, in_range ? "" : refused)) << line;
        }
    }
}

} // namespace
