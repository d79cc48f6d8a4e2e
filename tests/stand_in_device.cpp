// SPDX-License-Identifier: BSD-2-Clause
// Runs on the stand-in sound device, and what its log says: see
// stand_in_device.h.
#include "stand_in_device.h"

#include <sstream>
#include <unistd.h>

run_options stand_in(const std::string& behaviour) {
    run_options opt;
    opt.preload = STAND_IN_DEVICE_LIB;
    // Each word of behaviour, such as "STAND_IN_SPEED=7999", becomes one environment entry of the
    // run.
    opt.env = words(behaviour);
    return opt;
}

device_run on_device(const std::string& dir, const std::string& line,
                     const std::string& behaviour) {
    const std::string out = dir + "/dsp", log = dir + "/log";
    unlink(log.c_str());
    write_file(out, ""); // the device is there; numtone never creates one
    const std::vector<std::string> args = words_after({"--output-dev", out}, line);
    run_options opt = stand_in(behaviour);
    opt.env.push_back("STAND_IN_LOG=" + log);
    // The log starts empty here and is filled from the file after the run.
    device_run d{args, run_numtone(args, opt), {}, read_file(out)};
    std::istringstream in(read_file(log));
    for (std::string l; std::getline(in, l);)
        d.log.push_back(l);
    return d;
}

std::string requests(const device_run& d) {
    std::string q;
    // Keeps each "ioctl " line without its first six characters, joined with ", ".
    for (const auto& l : d.log)
        if (l.rfind("ioctl ", 0) == 0)
            q += (q.empty() ? "" : ", ") + l.substr(6);
    return q;
}

std::vector<size_t> writes(const device_run& d) {
    // Only lines of the form "write N" count; a refused write's line has a third word, as in
    // "write 4096 EINTR", and is skipped.
    std::vector<size_t> w;
    for (const auto& l : d.log)
        if (l.rfind("write ", 0) == 0 && l.find(' ', 6) == std::string::npos)
            w.push_back(std::stoul(l.substr(6)));
    return w;
}

std::string last_of(const std::vector<std::string>& log) {
    return log.empty() ? "(nothing logged)" : log.back();
}

run_options dev_dsp_at(const std::string& path) {
    run_options opt = stand_in();
    opt.env.push_back("STAND_IN_DEV_DSP=" + path);
    return opt;
}

std::string cannot_redirect_dev_dsp(const std::string& dir) {
    const std::string file = dir + "/redirect-probe";
    write_file(file, "probe");
    // Where the preload redirected the open, cat prints the probe file's contents; where it did
    // not, cat reads the machine's /dev/dsp or fails, and the output differs.
    const bool works = run_program({"cat", "/dev/dsp"}, dev_dsp_at(file)).out == "probe";
    unlink(file.c_str());
    return works ? "" : "the stand-in device cannot redirect opens of /dev/dsp here";
}
