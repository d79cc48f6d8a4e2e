// SPDX-License-Identifier: BSD-2-Clause
// What this machine lets the tests do: one probe each, a line of reason.
#include "probes.h"
#include "run_numtone.h"
#include "stand_in_device.h"

#include <filesystem>
#include <pwd.h>
#include <unistd.h>

std::string missing_tools(const std::vector<std::string>& tools) {
    std::string missing;
    for (const auto& t : tools) {
        int st = 0;
        shell("command -v " + sh_quote(t) + " >/dev/null 2>&1", &st);
        if (st != 0)
            missing += (missing.empty() ? "" : ", ") + t;
    }
    return missing.empty() ? "" : "missing on the PATH: " + missing;
}

std::string cannot_run_as_nobody() {
    if (geteuid() != 0)
        return "not root: cannot run as the user nobody";
    if (getpwnam("nobody") == nullptr)
        return "no user nobody";
    const std::string bin = plain_copy(NUMTONE_BIN);
    const pid_t pid = fork();
    if (pid == 0)
        _exit(become_nobody() && access(bin.c_str(), X_OK) == 0 ? 0 : 1);
    if (wait_status(pid) != 0)
        return "the user nobody cannot reach " + std::filesystem::path(bin).parent_path().string() +
               " (set TMPDIR to a directory it can)";
    return "";
}

std::string cannot_make_private_dev() {
    if (geteuid() != 0)
        return "not root: a private /dev needs root";
    const std::string missing = missing_tools({"unshare", "mount", "mknod"});
    if (!missing.empty())
        return missing;
    // The very wrapper the tests use, running nothing.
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

std::string cannot_redirect_dev_dsp(const std::string& dir) {
    const std::string file = dir + "/redirect-probe";
    write_file(file, "probe");
    run_options probe = dev_dsp_at(file);
    probe.program = "cat";
    const bool works = run_numtone({"/dev/dsp"}, probe).out == "probe";
    unlink(file.c_str());
    return works ? "" : "the stand-in device cannot redirect opens of /dev/dsp here";
}

std::string missing_dtmf_judge() {
    return std::string(DTMF_JUDGE).empty()
               ? "dtmf_judge was not built: spandsp (libspandsp-dev) is missing"
               : "";
}

std::string package_file(const std::string& package, const std::string& name) {
    // A dot in name matches any character too, which a listing of one
    // package never confuses.
    std::string path = shell("dpkg -L " + sh_quote(package) + " 2>/dev/null | grep " +
                             sh_quote("/" + name + "$") + " | head -1");
    if (!path.empty() && path.back() == '\n')
        path.pop_back();
    return path;
}
