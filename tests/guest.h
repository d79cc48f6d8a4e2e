// SPDX-License-Identifier: BSD-2-Clause
// The guest of the kernel test: a small qemu virtual machine that boots
// the distribution's kernel with a busybox initramfs, mounts this
// machine's root read-only over 9p as its own, with its own /dev, /proc,
// /sys and /tmp, and loads ALSA's loopback card (snd-aloop) and the
// kernel's OSS emulation (snd-pcm-oss): its /dev/dsp is the loopback's
// playback side, and arecord records the capture side.  Nothing of it
// touches this machine: no module is loaded here and no /dev/dsp appears.
// tests/fixtures/guest-init boots it (a module that does not load only
// shows on its console) and runs guest-run.sh, which runs each case: arecord
// recording the loopback's capture side (hw:0,1,0, 16-bit, the case's rate
// and channels) from before numtone starts, and numtone, under timeout,
// on the default /dev/dsp.
#pragma once

#include "harness.h"

#include <string>
#include <vector>

// One run of numtone in the guest.
struct guest_run {
    std::string line;   // numtone's arguments; no word may be empty or hold a space
    pcm_format capture; // what arecord records, 16-bit
    // The emulation's direct mode, where the driver answers the requests
    // with what the card does: the guest runs numtone under the name
    // numtone-direct, for which guest-run.sh sets that mode.
    bool direct;
};

// What one run left in the results share; a file the guest did not write
// (it never got to the run) reads as "".
struct guest_result {
    std::string status;        // numtone's exit status, a line
    std::string err;           // numtone's messages
    std::string cap;           // the capture
    std::string arecord;       // arecord's messages
    double start = 0, end = 0; // numtone's run, in seconds of the guest's uptime
};

// What booting the guest came to: it ran every case, or it came up (the
// kernel ran guest-init) and did not finish, or it never came up.
struct boot_result {
    enum { finished, stuck, no_guest } what;
    std::string why; // where it did not finish: a line or two
};

// What the guest is made of and CI installs: qemu, modprobe, arecord, a
// kernel in /boot with its modules, a static busybox; or "".
std::string missing_guest_parts();
// Some distributions keep their kernels readable by root alone: "" where
// this one can be read.
std::string cannot_read_guest_kernel();

// A run in the guest may take twice its time limit here on a device that
// plays in real time (time_limit_for in harness.h), as an emulated CPU is
// slower; past that it ends with status 124, timeout's.
constexpr int stopped_in_guest = 124;

// Boots the guest in dir (a directory of the test's own) with these runs,
// under KVM where the CPU offers it, else (or where the guest does not
// come up under KVM) under TCG.  The guest either ran every case, or came
// up and did not finish, or never came up, in which case numtone had no
// part in it.
boot_result boot_guest(const std::string& dir, const std::vector<guest_run>& runs);

// What run i left, once the guest has finished.
guest_result guest_result_of(const std::string& dir, size_t i);
