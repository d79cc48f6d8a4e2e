// SPDX-License-Identifier: BSD-2-Clause
// What the machine gives a test: programs, Debian's packages, the user
// nobody and a private /dev.  See harness.h.
#include "harness.h"

#include <pwd.h>
#include <unistd.h>

// Runs `command -v` through the shell for each tool; a nonzero status marks it missing, so an
// empty list or all found gives "".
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

std::string package_file(const std::string& package, const std::string& name) {
    // A dot in name matches any character too, which a listing of one
    // package never confuses.
    std::string path = shell("dpkg -L " + sh_quote(package) + " 2>/dev/null | grep " +
                             sh_quote("/" + name + "$") + " | head -1");
    // grep's output ends in a newline; without it the path would not name the file.
    if (!path.empty() && path.back() == '\n')
        path.pop_back();
    return path;
}

std::string cannot_run_as_nobody() {
    if (geteuid() != 0)
        return "not root: cannot run as the user nobody";
    if (getpwnam("nobody") == nullptr)
        return "no user nobody";
    // The shell runs as numtone would: as nobody, from a plain copy.
    const std::string bin = plain_copy(NUMTONE_BIN);
    run_options opt;
    opt.as_nobody = true;
    if (run_program({"/bin/sh", "-c", "test -x \"$1\"", "sh", bin}, opt).status != 0)
        return "the user nobody cannot reach " + bin.substr(0, bin.rfind('/')) +
               " (set TMPDIR to a directory it can)";
    return "";
}

bool give_to_nobody(const std::string& path) {
    const passwd* pw = getpwnam("nobody");
    // False where there is no user nobody or chown fails.
    return pw != nullptr && chown(path.c_str(), pw->pw_uid, pw->pw_gid) == 0;
}

std::vector<std::string> private_dev(const std::string& command) {
    // The tmpfs over /dev stays inside the private mount namespace; /dev/null is made again
    // because shell redirections need it; the last "sh" is $0, so words appended after it become
    // "$@".
    return {"unshare",
            "-m",
            "--propagation",
            "private",
            "sh",
            "-c",
            "mount -t tmpfs numtone-dev /dev && mknod -m 666 /dev/null c 1 3 && " + command,
            "sh"};
}

std::vector<std::string> private_dev_listed(const std::string& listing) {
    // Runs the appended words, lists /dev into listing, then exits with the command's own status.
    return private_dev("\"$@\"; s=$?; ls -A /dev >" + sh_quote(listing) + "; exit $s");
}

std::string cannot_make_private_dev() {
    if (geteuid() != 0)
        return "not root: a private /dev needs root";
    const std::string missing = missing_tools({"unshare", "mount", "mknod"});
    if (!missing.empty())
        return missing;
    // Tried once per process by running "true" in a private /dev; on failure only its first output
    // line, cut to 200 characters, is kept.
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
