// SPDX-License-Identifier: BSD-2-Clause
// Users and the private /dev: see users.h.
#include "users.h"
#include "files.h"
#include "probes.h"
#include "run_numtone.h"

#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

bool become_nobody() {
    const passwd* pw = getpwnam("nobody");
    // The groups and the group id are changed while still root, before setuid gives up the right
    // to change them; the first failing step stops the rest.
    return pw != nullptr && setgroups(0, nullptr) == 0 && setgid(pw->pw_gid) == 0 &&
           setuid(pw->pw_uid) == 0;
}

bool give_to_nobody(const std::string& path) {
    const passwd* pw = getpwnam("nobody");
    return pw != nullptr && chown(path.c_str(), pw->pw_uid, pw->pw_gid) == 0;
}

std::string cannot_run_as_nobody() {
    if (geteuid() != 0)
        return "not root: cannot run as the user nobody";
    if (getpwnam("nobody") == nullptr)
        return "no user nobody";
    const std::string bin = plain_copy(NUMTONE_BIN);
    const pid_t pid = fork();
    // The child becomes nobody and checks that it may execute the copy; its exit status carries
    // the answer back to the parent.
    if (pid == 0)
        _exit(become_nobody() && access(bin.c_str(), X_OK) == 0 ? 0 : 1);
    int st = 0;
    waitpid(pid, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
        return "the user nobody cannot reach " + std::filesystem::path(bin).parent_path().string() +
               " (set TMPDIR to a directory it can)";
    return "";
}

std::vector<std::string> private_dev(const std::string& command) {
    // With private propagation the tmpfs mounted on /dev stays inside the new namespace; the last
    // word becomes sh's $0, so the words that follow it are "$@".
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
    // Keeps numtone's exit status across the listing, so the run still reports it.
    return private_dev("\"$@\"; s=$?; ls -A /dev >" + sh_quote(listing) + "; exit $s");
}

std::string cannot_make_private_dev() {
    if (geteuid() != 0)
        return "not root: a private /dev needs root";
    const std::string missing = missing_tools({"unshare", "mount", "mknod"});
    if (!missing.empty())
        return missing;
    // Run once per process and cached, a failure included; only the first line of the output, at
    // most 200 bytes of it, goes into the reason.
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
