// SPDX-License-Identifier: BSD-2-Clause
// Probes for programs and Debian's packages: see probes.h.
#include "probes.h"
#include "run_numtone.h"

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
    if (!path.empty() && path.back() == '\n')
        path.pop_back();
    return path;
}
