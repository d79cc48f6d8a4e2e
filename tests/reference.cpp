// SPDX-License-Identifier: BSD-2-Clause
// The rules read literally, apart from the program: see reference.h.  It
// shares the tests' reading of a command line (words()), not the program's.
// It links with nothing but the standard library, as the fuzz target does.
#include "reference.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

// Every refused command line, apart from an out-of-range value, a bits value other than 8 or 16,
// or the device request, fails with exactly this text on standard error.
const char* const reference_usage = "usage: numtone [options] number ...\n"
                                    " Valid options with their default values are:\n"
                                    "   Duration options:\n"
                                    "     --tone-time   100\n"
                                    "     --silent-time 50\n"
                                    "     --sleep-time  500\n"
                                    "   Audio output  options:\n"
                                    "     --output-dev  /dev/dsp\n"
                                    "     --use-audio   1\n"
                                    "     --bufsize     4096\n"
                                    "     --speed       8000\n"
                                    "     --bits        8\n"
                                    "   Audio generation options:\n"
                                    "     --table-size  256\n"
                                    "     --volume      100\n"
                                    "     --left        0\n"
                                    "     --right       0\n";

// The pad order that is_key uses is a different order from this one.
const char* const reference_keys = "0123456789*#ABCD";

namespace {

// The defaults here are the ones the usage text lists. Each run starts from them, and parse
// overwrites one field per option it reads.
struct option_values {
    long tone_time = 100, silent_time = 50, sleep_time = 500;
    std::string output_dev = "/dev/dsp";
    long use_audio = 1, bufsize = 4096, speed = 8000, bits = 8, table_size = 256, volume = 100,
         left = 0, right = 0;
};

struct numeric {
    const char* name;
    // A pointer to a member, so that the one loop in parse can set any of the long fields.
    long option_values::*field;
    long min, max;
};

// In the order the names are tried: the one list of the ranges.
const numeric numerics[] = {
    {"--table-size", &option_values::table_size, 2, 65536},
    {"--tone-time", &option_values::tone_time, 10, 10000},
    {"--sleep-time", &option_values::sleep_time, 10, 10000},
    {"--silent-time", &option_values::silent_time, 10, 10000},
    {"--volume", &option_values::volume, 0, 100},
    {"--speed", &option_values::speed, 5000, 48000},
    {"--bits", &option_values::bits, 8, 16},
    {"--bufsize", &option_values::bufsize, 4, 65536},
    {"--use-audio", &option_values::use_audio, 0, 1},
    {"--right", &option_values::right, 0, 1},
    {"--left", &option_values::left, 0, 1},
};

// Status 1 with err set, and out and writes left empty, because a refused run writes no output at
// all.
reference_run failed(const std::string& err) {
    reference_run r;
    r.status = 1;
    r.err = err;
    return r;
}

// Parses the options; returns the index of the first number, or -1 with
// the failure in r.
long parse(const std::vector<std::string>& args, option_values& s, reference_run& r) {
    // i always indexes a present argument inside the loop, because every step that moves i checks
    // it against args.size() first. An empty argument list gets the usage text.
    size_t i = 0;
    if (i >= args.size())
        return r = failed(reference_usage), -1;
    // Options end at the first argument that does not start with "--", so "-5" is taken as a
    // number.
    while (args[i].compare(0, 2, "--") == 0) {
        const std::string& a = args[i];
        bool known = false;
        for (const numeric& o : numerics) {
            if (a != o.name)
                continue;
            known = true;
            if (i + 1 >= args.size())
                return r = failed(reference_usage), -1;
            // atoi's reading; strtoll saturates where a value has more
            // digits than fit, which lands outside every range.
            const long long v = std::strtoll(args[i + 1].c_str(), nullptr, 10);
            // For "--volume 101", the message reads "Value for volume should be in the range
            // 0..100" (the name without its dashes). A non-numeric value reads as 0, which passes
            // only where 0 is in range.
            if (v < o.min || v > o.max) {
                char msg[128];
                std::snprintf(msg, sizeof msg, "Value for %s should be in the range %ld..%ld\n",
                              a.c_str() + 2, o.min, o.max);
                return r = failed(msg), -1;
            }
            s.*o.field = static_cast<long>(v);
        }
        if (a == "--output-dev") {
            known = true;
            if (i + 1 >= args.size())
                return r = failed(reference_usage), -1;
            s.output_dev = args[i + 1];
        }
        if (!known)
            return r = failed(reference_usage), -1;
        i += 2;
        // Running out of arguments right after an option's value is a usage error, because at
        // least one number must follow the options.
        if (i >= args.size())
            return r = failed(reference_usage), -1;
    }
    return static_cast<long>(i);
}

// One segment of output: a tone of two frequencies, or silence (f1 = 0).
struct segment {
    long f1, f2, frames;
};

long frames_of(long ms, const option_values& s) {
    // Truncates: 100 ms at 8000 gives 800 frames, and 10 ms at 5001 gives 50 frames (50.01 cut
    // down).
    return ms * s.speed / 1000;
}

// pad is the 4 by 4 keypad row by row, so k/4 gives the row and k%4 the column. For example, '5'
// is k=5, which gives 770 and 1336.
bool is_key(char c, long& row, long& col) {
    const char* const pad = "123A456B789C*0#D";
    const long rows[] = {697, 770, 852, 941}, cols[] = {1209, 1336, 1477, 1633};
    for (int k = 0; k < 16; ++k)
        if (pad[k] == c) {
            row = rows[k / 4];
            col = cols[k % 4];
            return true;
        }
    return false;
}

// tone_last records whether the last segment pushed was a tone. A new number adds a sleep pause
// only after a tone, and a ',' or ' ' always adds one, even at the start. A non-key byte after a
// tone adds the gap and clears tone_last, so "1x2" and "12" give the same segments. Nothing
// follows the last tone. At the defaults, "1,2" gives 800 + 4000 + 800 = 5600 frames.
std::vector<segment> walk(const std::vector<std::string>& args, long first,
                          const option_values& s) {
    std::vector<segment> w;
    bool tone_last = false;
    auto silence = [&](long ms) {
        w.push_back({0, 0, frames_of(ms, s)});
        tone_last = false;
    };
    for (size_t n = static_cast<size_t>(first); n < args.size(); ++n) {
        if (tone_last)
            silence(s.sleep_time);
        for (char c : args[n]) {
            if (c == ',' || c == ' ') {
                silence(s.sleep_time);
                continue;
            }
            if (tone_last)
                silence(s.silent_time);
            long row, col;
            if (is_key(c, row, col)) {
                w.push_back({row, col, frames_of(s.tone_time, s)});
                tone_last = true;
            }
        }
    }
    return w;
}

struct output {
    size_t frame_bytes;
    // The write size: bufsize rounded down to whole frames. For example, 4097 with 16-bit stereo
    // (4 bytes a frame) gives 4096.
    size_t block;
    std::string buf;
    reference_run run;
};

void put_frame(output& o, const option_values& s, long v) {
    auto sample = [&](long x) {
        if (s.bits == 8) {
            // 8-bit output is unsigned and centred on 0x80. 0 gives (0-128)&0xFF = 0x80, 32766
            // gives 127-128 = -1, which is 0xFF, and -32766 gives -128-128 = -256, which masks to
            // 0x00.
            o.buf += static_cast<char>(((x >> 8) - 128) & 0xFF);
        } else {
            // 16-bit samples are little-endian, low byte first.
            o.buf += static_cast<char>(x & 0xFF);
            o.buf += static_cast<char>((x >> 8) & 0xFF);
        }
    };
    if (s.left == 0 && s.right == 0) {
        sample(v);
    } else {
        // In stereo, a channel without its flag gets the value 0 in each frame.
        sample(s.left == 1 ? v : 0);
        sample(s.right == 1 ? v : 0);
    }
    // Each frame adds exactly frame_bytes and block is a multiple of that, so every write made
    // here is exactly block bytes. The final partial block is left for reference() to write.
    if (o.buf.size() >= o.block) {
        o.run.out += o.buf;
        o.run.writes.push_back(o.buf.size());
        o.buf.clear();
    }
}

} // namespace

std::vector<int32_t> reference_tone(const std::vector<int16_t>& costab, long f1, long f2, long rate,
                                    long frames) {
    const long n = static_cast<long>(costab.size()), r = rate;
    // The index step per frame is f*n/r, split into an integer part and a remainder. err starts at
    // r/2 and loses rem each frame. When err goes negative, the index takes one extra step and err
    // gets r back. With n=256, r=8000 and f1=697, the step is 22 with remainder 2432. err goes
    // 4000, 1568, -864, so the third advance is 23.
    const long step1 = f1 * n / r, rem1 = f1 * n % r;
    const long step2 = f2 * n / r, rem2 = f2 * n % r;
    long err1 = r / 2, err2 = r / 2, h = 0, l = 0;
    std::vector<int32_t> v;
    for (long i = 0; i < frames; ++i) {
        // The value is read before the indexes advance, so frame 0 always reads costab[0] twice.
        v.push_back(costab[static_cast<size_t>(h)] + costab[static_cast<size_t>(l)]);
        h += step1;
        if (err1 < 0) {
            err1 += r;
            h += 1;
        }
        if (h >= n)
            h -= n;
        l += step2;
        if (err2 < 0) {
            err2 += r;
            l += 1;
        }
        if (l >= n)
            l -= n;
        err1 -= rem1;
        err2 -= rem2;
    }
    return v;
}

// One full cosine period over table_size entries, scaled so that volume 100 peaks at 16383. Two
// summed entries then stay within ±32766. Volume 0 gives all zeros.
std::vector<int16_t> reference_costab(long table_size, long volume) {
    std::vector<int16_t> costab(static_cast<size_t>(table_size));
    for (long i = 0; i < table_size; ++i) {
        const double x = std::cos((i * 6.283185307179586) / table_size);
        const double y = ((volume / 100.0) * 16383.0) * x;
        costab[static_cast<size_t>(i)] = static_cast<int16_t>(y); // toward zero
    }
    return costab;
}

// A parse failure gives "". Otherwise every key byte of every number is kept in order, and
// separators and other bytes are dropped.
std::string reference_keys_of(const std::vector<std::string>& args) {
    option_values s;
    reference_run r;
    const long first = parse(args, s, r);
    std::string keys;
    long row, col;
    if (first < 0)
        return keys;
    for (size_t n = static_cast<size_t>(first); n < args.size(); ++n)
        for (char c : args[n])
            if (is_key(c, row, col))
                keys += c;
    return keys;
}

std::string reference_keys_of(const std::string& line) {
    return reference_keys_of(words(line));
}

// frames is the sum over walk's segments. The output is stereo when either --left 1 or --right 1
// is given.
reference_shape reference_shape_of(const std::vector<std::string>& args) {
    option_values s;
    reference_run r;
    const long first = parse(args, s, r);
    reference_shape shape;
    if (first < 0)
        return shape;
    shape.ok = true;
    for (const segment& x : walk(args, first, s))
        shape.frames += x.frames;
    shape.format.rate = s.speed;
    shape.format.bits = static_cast<int>(s.bits);
    shape.left = s.left == 1;
    shape.right = s.right == 1;
    shape.format.channels = shape.left || shape.right ? 2 : 1;
    return shape;
}

reference_shape reference_shape_of(const std::string& line) {
    return reference_shape_of(words(line));
}

reference_run reference(const std::string& line, bool to_device) {
    return reference(words(line), to_device);
}

// The order of numerics, which is the order in which parse tries the names.
std::vector<option_range> reference_ranges() {
    std::vector<option_range> ranges;
    for (const numeric& o : numerics)
        ranges.push_back({o.name, o.min, o.max});
    return ranges;
}

// Blank lines and lines starting with '#' are skipped. A missing or empty file throws, so a test
// cannot pass by running nothing.
std::vector<std::string> interesting_command_lines() {
    std::ifstream in(std::string(SOURCE_DIR) + "/tests/command-lines.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    if (lines.empty())
        throw std::runtime_error("no command lines in tests/command-lines.txt");
    return lines;
}

reference_run reference(const std::vector<std::string>& args, bool to_device, size_t max_bytes) {
    option_values s;
    reference_run r;
    // The checks run in this order: parse errors, then a bits value inside 8..16 other than 8 or
    // 16 (for example 12), then the device request on a plain file. Each check returns before any
    // output is made.
    const long first = parse(args, s, r);
    if (first < 0)
        return r;
    if (s.bits != 8 && s.bits != 16)
        return failed("Value for bits should be 8 or 16\n");
    if (s.use_audio == 1 && !to_device)
        return failed("ioctl(SNDCTL_DSP_CHANNELS): Inappropriate ioctl for device\n");

    output o;
    o.frame_bytes = (s.bits == 8 ? 1 : 2) * (s.left == 1 || s.right == 1 ? 2 : 1);
    o.block = static_cast<size_t>(s.bufsize) - static_cast<size_t>(s.bufsize) % o.frame_bytes;
    const std::vector<segment> w = walk(args, first, s);
    size_t total = 0;
    for (const segment& x : w)
        total += static_cast<size_t>(x.frames) * o.frame_bytes;
    // The length is checked before any sample is made. An over-long run comes back with status 0,
    // no output and only too_long set.
    if (total > max_bytes) {
        r.too_long = true;
        return r;
    }

    const std::vector<int16_t> costab = reference_costab(s.table_size, s.volume);
    for (const segment& x : w) {
        // Silence writes the value 0, which is the byte 0x80 in 8-bit output and two zero bytes a
        // sample in 16-bit output.
        if (x.f1 == 0)
            for (long i = 0; i < x.frames; ++i)
                put_frame(o, s, 0);
        else
            for (int32_t v : reference_tone(costab, x.f1, x.f2, s.speed, x.frames))
                put_frame(o, s, v);
    }
    // The remainder, shorter than a block, becomes the last write.
    if (!o.buf.empty()) {
        o.run.out += o.buf;
        o.run.writes.push_back(o.buf.size());
    }
    return o.run;
}
