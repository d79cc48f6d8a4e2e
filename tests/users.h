// SPDX-License-Identifier: BSD-2-Clause
// Users and the private /dev: the user nobody, for runs that must not have
// root's access, and a private mount namespace whose /dev holds only null,
// for runs that must neither find nor leave a /dev/dsp on this machine;
// with the probes that say whether this machine gives either.  Each probe
// returns "" where it does and otherwise a one-line reason to skip.
#pragma once

#include <string>
#include <vector>

// In a child about to exec: the user nobody's ids, supplementary groups
// dropped too, so that nothing of root's access is left.  False where
// there is no such user or the change failed.
bool become_nobody();
// Makes the file the user nobody's (needs root).
bool give_to_nobody(const std::string& path);
// Root, a user nobody, and a plain copy of the build that nobody can reach.
std::string cannot_run_as_nobody();

// A wrapper (run_options::wrapper) that runs numtone in a private mount
// namespace whose /dev holds only null: no /dev/dsp can be found or left
// behind, and the machine's own /dev is never touched.  There, sh runs
// command, with numtone and its arguments as "$@".
std::vector<std::string> private_dev(const std::string& command = "exec \"$@\"");
// The same, and afterwards what /dev holds, one name a line, into listing.
std::vector<std::string> private_dev_listed(const std::string& listing);
// Root, and the very wrapper above working here.
std::string cannot_make_private_dev();
