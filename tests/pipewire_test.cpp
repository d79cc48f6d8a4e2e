// SPDX-License-Identifier: BSD-2-Clause
// Today's desktop sound server: PipeWire, with WirePlumber and PipeWire's
// own PulseAudio server, which serves PulseAudio's OSS emulation as
// PulseAudio does.  numtone plays its default /dev/dsp through the
// emulation, in a private /dev, into null sinks whose monitors parec
// records: byte for byte through sinks in the stream's own format, and
// heard by a telephone exchange's receiver through a float sink where
// PipeWire converts the stream.
#include "judges.h"
#include "probes.h"
#include "reference.h"
#include "sound_servers.h"
#include "users.h"

#include <gtest/gtest.h>

namespace {

class PipeWire : public on_sound_server<sound_server::pipewire> {
  protected:
    void SetUp() override {
        SKIP_IF(cannot_make_private_dev());
        on_sound_server::SetUp();
        REQUIRE(missing_dtmf_judge());
    }
};

// The 16-bit streams end in a pause: where the server loses the end of a
// stream at the close, it loses silence, which the sink's silence stands
// in for byte for byte.
TEST_F(PipeWire, PlaysTheBytesOfTheFileOutput) {
    for (const char* line :
         {"555,1212", "--bits 16 --left 1 --speed 44100 --bufsize 4097 0123456789,",
          "--bits 16 --left 1 --right 1 --speed 22050 --tone-time 1500 *#D,"})
        expect_plays_file_output(server, line);
}

// Through a float stereo sink at 48000 Hz PipeWire converts each stream:
// the receiver hears every key on each channel that carried the tone (both,
// from a mono stream) and nothing on the other.
TEST_F(PipeWire, ConvertedStreamsKeepEveryKey) {
    struct convert_case {
        const char* line;
        bool left, right; // which channels of the recording carry the keys
    };
    const convert_case cases[] = {
        {"0123456789*#ABCD", true, true},
        {"--left 1 --speed 11025 0123456789*#ABCD", true, false},
        {"--bits 16 --right 1 --speed 44100 --volume 50 0123456789*#ABCD", false, true},
    };
    const sink to = server.null_sink({48000, 16, 2}, "float32le");
    server.clock_rate(48000);
    for (const auto& c : cases) {
        const playback p = play(server, c.line, to);
        ASSERT_EQ(p.r.status, 0) << c.line << "\n" << excerpt(p.r.err);
        const std::string keys = reference_keys_of(c.line);
        EXPECT_EQ(exchange_hears(p.recording, to.recorded, 1), c.left ? keys : "") << c.line;
        EXPECT_EQ(exchange_hears(p.recording, to.recorded, 2), c.right ? keys : "") << c.line;
        expect_paced(p, reference_shape_of(c.line).seconds(), c.line);
    }
}

} // namespace
