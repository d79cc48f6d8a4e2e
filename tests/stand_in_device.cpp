// SPDX-License-Identifier: BSD-2-Clause
// Runs on the stand-in sound device (fake_dsp.c), and what its log says.
#include "stand_in_device.h"

#include <sstream>
#include <unistd.h>

device_run on_device(const std::string& dir, std::vector<std::string> args,
                     std::vector<std::string> env) {
    const std::string out = dir + "/dsp", log = dir + "/log";
    unlink(log.c_str());
    write_file(out, ""); // the device is there; numtone never creates one
    args.insert(args.begin(), {"--output-dev", out});
    run_options opt;
    opt.fake_dsp = true;
    opt.timeout = 20;
    opt.env = std::move(env);
    opt.env.push_back("FAKE_DSP_LOG=" + log);
    device_run d{run_numtone(args, opt), {}, read_file(out)};
    std::istringstream in(read_file(log));
    for (std::string line; std::getline(in, line);)
        d.log.push_back(line);
    return d;
}

std::vector<std::string> requests(const device_run& d) {
    std::vector<std::string> q;
    for (const auto& l : d.log)
        if (l.rfind("ioctl", 0) == 0)
            q.push_back(l);
    return q;
}

std::vector<size_t> writes(const device_run& d) {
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
    run_options opt;
    opt.fake_dsp = true;
    opt.env = {"FAKE_DSP_PATH=" + path};
    return opt;
}
