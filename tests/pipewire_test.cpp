// SPDX-License-Identifier: BSD-2-Clause
// Today's desktop sound server: PipeWire, with WirePlumber and PipeWire's
// own PulseAudio server, which serves PulseAudio's OSS emulation as
// PulseAudio does.  numtone plays its default /dev/dsp through the
// emulation, in a private /dev, into null sinks whose monitors parec
// records: byte for byte through sinks in the stream's own format, and
// heard by a telephone exchange's receiver through a float sink where
// PipeWire converts the stream.
#include "harness.h"
#include "judges.h"
#include "reference.h"
#include "sound_servers.h"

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

// Every stream ends in a pause: where the server loses the end of a stream
// at the close, it loses silence, which the sink's silence stands in for
// byte for byte, and no key.
TEST_F(PipeWire, PlaysTheBytesOfTheFileOutput) {
    for (const char* line :
         {"555,1212", "--bits 16 --left 1 --speed 44100 --bufsize 4097 0123456789,",
          "--bits 16 --left 1 --right 1 --speed 22050 --tone-time 1500 *#D,"})
        expect_sink_plays_file_output(server, line);
}

// What the receiver heard on each channel of a recording, against the
// keys the stream's tone took to it (both channels, from a mono stream),
// in a line.
std::string heard_where_carried(const playback& p, const sink& to, const std::string& line) {
    const reference_shape stream = reference_shape_of(line);
    std::string got, want;
    for (int ch = 1; ch <= to.recorded.channels; ++ch) {
        got += (ch > 1 ? "' and '" : "'") + exchange_hears(p.recording, to.recorded, ch);
        want += (ch > 1 ? "' and '" : "'") + (stream.carries(ch) ? reference_keys_of(line) : "");
    }
    return got == want ? "" : "heard " + got + "' on the channels, not " + want + "'";
}

// Through a float stereo sink at 48000 Hz PipeWire converts each stream:
// the receiver hears every key on each channel that carried the tone and
// nothing on the other.
TEST_F(PipeWire, ConvertedStreamsKeepEveryKey) {
    const char* const cases[] = {
        "0123456789*#ABCD,",
        "--left 1 --speed 11025 0123456789*#ABCD,",
        "--bits 16 --right 1 --speed 44100 --volume 50 0123456789*#ABCD,",
    };
    const sink to = server.null_sink({48000, 16, 2}, "float32le");
    server.clock_rate(48000);
    for (const std::string line : cases)
        expect_recorded(server, line, to,
                        [&](const playback& p) { return heard_where_carried(p, to, line); });
}

} // namespace
