// SPDX-License-Identifier: BSD-2-Clause
// The kernel test's virtual machine: see guest.h.
#include "guest.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The newest kernel installed with its modules, or "".
std::string guest_kernel() {
    // Each entry under /lib/modules counts only where /boot/vmlinuz- followed by its name exists;
    // the one kept is the greatest name in plain string order.
    std::string newest;
    // Without /lib/modules the answer is "", which missing_guest_parts reports as no kernel.
    if (!fs::exists("/lib/modules"))
        return newest;
    for (const auto& m : fs::directory_iterator("/lib/modules"))
        if (fs::exists("/boot/vmlinuz-" + m.path().filename().string()) &&
            m.path().filename().string() > newest)
            newest = m.path().filename().string();
    return newest;
}

// The initramfs: busybox, the modules for virtio, 9p and the sound card
// in the order they load, and the init.
void make_initramfs(const std::string& dir, const std::string& kernel) {
    const std::string tree = dir + "/tree";
    fs::create_directories(tree + "/bin");
    fs::copy_file("/bin/busybox", tree + "/bin/busybox");
    // modprobe --show-depends prints an insmod line for each module and its dependencies, in load
    // order; awk keeps only the paths of those lines, each the first time it appears, so a shared
    // dependency is listed once.
    const std::string order =
        shell("modprobe -S " + kernel +
              " -a --show-depends virtio_pci 9pnet_virtio 9p snd-aloop snd-pcm-oss"
              " | awk '$1 == \"insmod\" && !seen[$2]++ { print $2 }'");
    std::istringstream in(order);
    for (std::string m; std::getline(in, m);) {
        // The module keeps its absolute path inside the tree, e.g. a module under /lib/modules
        // lands at tree + /lib/modules/..., with its directories made first.
        fs::create_directories(tree + fs::path(m).parent_path().string());
        fs::copy_file(m, tree + m);
    }
    write_file(tree + "/modules", order);
    fs::copy_file(fixture("guest-init"), tree + "/init");
    // The kernel runs /init (rdinit=/init), so it must be executable whatever mode the fixture
    // had.
    fs::permissions(tree + "/init", fs::perms::owner_all, fs::perm_options::add);
    int st = 0;
    // find . gives paths relative to the tree, so the archive is rooted there; newc is the cpio
    // format the kernel unpacks as an initramfs, and stderr goes into the log to explain a
    // failure.
    const std::string log =
        shell("cd " + sh_quote(tree) + " && find . | busybox cpio -o -H newc > " +
                  sh_quote(dir + "/initrd.cpio") + " 2>&1",
              &st);
    if (st != 0)
        throw std::runtime_error("the initramfs was not made: " + excerpt(log));
}

// The results share: the run script, its cases a line each, and numtone.
// The guest's /tmp is its own, and the build may be anywhere on this
// machine, under /tmp too: numtone reaches the guest through the share,
// under a name for each mode of the emulation.
void fill_share(const std::string& out, const std::vector<guest_run>& runs) {
    fs::create_directories(out);
    fs::copy_file(fixture("guest-run.sh"), out + "/guest-run.sh");
    // Two copies of one binary: only the name a case runs it under differs, and it selects the
    // emulation's mode.
    fs::copy_file(NUMTONE_BIN, out + "/numtone");
    fs::copy_file(NUMTONE_BIN, out + "/numtone-direct");
    std::string cases;
    for (size_t i = 0; i < runs.size(); ++i) {
        const guest_run& g = runs[i];
        const std::vector<std::string> args = words(g.line);
        // A line per run: its index, capture rate, channels, twice its time limit in whole
        // seconds, the program name, then its words; e.g. run 2 at 8000 Hz mono with a 2.5 s limit
        // starts "2 8000 1 5 numtone".
        cases += std::to_string(i) + " " + std::to_string(g.capture.rate) + " " +
                 std::to_string(g.capture.channels) + " " +
                 std::to_string(static_cast<int>(2 * time_limit_for(args, true))) + " " +
                 (g.direct ? "numtone-direct" : "numtone");
        for (const auto& a : args) {
            // The words are joined with single spaces, so an empty word or one holding whitespace
            // could not be recovered from the line; such a run is refused.
            if (a.empty() || a.find_first_of(" \t\n") != std::string::npos)
                throw std::runtime_error("a guest run's word holds a space: " + g.line);
            cases += " " + a;
        }
        cases += "\n";
    }
    write_file(out + "/cases", cases);
}

} // namespace

// Only the first missing part is reported: tools, then the kernel, then a static busybox.
std::string missing_guest_parts() {
    const std::string tools = missing_tools({"qemu-system-x86_64", "modprobe", "arecord"});
    if (!tools.empty())
        return tools;
    if (guest_kernel().empty())
        return "no kernel in /boot with its modules (Debian's linux-image-amd64)";
    int st = 0;
    // ldd fails on a static binary, so a nonzero status here is the wanted case.
    shell("ldd /bin/busybox >/dev/null 2>&1", &st);
    // A dynamic busybox finds no libraries in the initramfs.
    return st != 0 ? "" : "/bin/busybox is not static (Debian's busybox-static)";
}

std::string cannot_read_guest_kernel() {
    const std::string kernel = "/boot/vmlinuz-" + guest_kernel();
    return access(kernel.c_str(), R_OK) == 0 ? "" : "cannot read " + kernel + " (not root)";
}

boot_result boot_guest(const std::string& dir, const std::vector<guest_run>& runs) {
    const std::string kernel = guest_kernel();
    make_initramfs(dir, kernel);
    fill_share(dir + "/out", runs);
    // KVM is tried only where the CPU flags show vmx or svm and /dev/kvm can be read and written;
    // TCG always follows as the fallback.
    const bool kvm = shell("grep -m1 -wo -E 'vmx|svm' /proc/cpuinfo") != "" &&
                     access("/dev/kvm", R_OK | W_OK) == 0;
    for (const std::string& accel :
         kvm ? std::vector<std::string>{"kvm", "tcg"} : std::vector<std::string>{"tcg"}) {
        const auto t0 = std::chrono::steady_clock::now();
        int st = 0;
        // timeout ends qemu after 900 s with status 124; the host's root is shared read-only under
        // the tag host and the results directory writable under out; panic=-1 with -no-reboot
        // turns a guest panic into qemu exiting.
        shell("timeout 900 qemu-system-x86_64 -machine q35 -accel " + accel +
                  (accel == "kvm" ? " -cpu host" : "") +
                  " -m 512 -smp 1 -nographic -no-reboot -kernel /boot/vmlinuz-" + kernel +
                  " -initrd " + sh_quote(dir + "/initrd.cpio") +
                  " -append 'console=ttyS0 rdinit=/init panic=-1 quiet'"
                  " -fsdev local,id=host,path=/,security_model=none,readonly=on,multidevs=remap"
                  " -device virtio-9p-pci,fsdev=host,mount_tag=host"
                  " -fsdev local,id=out,path=" +
                  sh_quote(dir + "/out") +
                  ",security_model=none -device virtio-9p-pci,fsdev=out,mount_tag=out >" +
                  sh_quote(dir + "/console.log") + " 2>&1",
              &st, 960);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const std::string console = read_file(dir + "/console.log");
        // The done marker on the console means every case ran; the first accelerator to reach it
        // ends the loop.
        if (console.find("NUMTONE-GUEST-DONE") != std::string::npos) {
            std::cout << "guest under " << (accel == "kvm" ? "KVM" : "TCG")
                      << (kvm ? "" : " (the CPU shows no vmx or svm)") << ": "
                      << static_cast<int>(took) << " s\n";
            return {boot_result::finished, ""};
        }
        // A guest that came up but did not finish would not do better under TCG, so no other
        // accelerator is tried; status 124 is timeout's.
        if (console.find("NUMTONE-GUEST-UP") != std::string::npos)
            return {boot_result::stuck,
                    "the guest came up under " + accel + " but did not finish" +
                        (st == 124 ? " in 900 s: starved of CPU, or a run hung\n" : "\n") +
                        excerpt(read_file(dir + "/out/guest.log"))};
    }
    // Each attempt overwrites console.log, so this is the last accelerator's console, cut to its
    // final 300 bytes.
    std::string console = read_file(dir + "/console.log");
    console = console.substr(console.size() > 300 ? console.size() - 300 : 0);
    return {boot_result::no_guest, "qemu cannot boot a guest here: " + excerpt(console)};
}

// Every file is named by the run's index; a file the guest never wrote reads as "", and an empty
// time file leaves start and end at 0.
guest_result guest_result_of(const std::string& dir, size_t i) {
    const std::string out = dir + "/out/", n = std::to_string(i);
    guest_result g;
    g.status = read_file(out + "status" + n);
    g.err = read_file(out + "err" + n);
    g.cap = read_file(out + "cap" + n + ".raw");
    g.arecord = read_file(out + "arecord" + n);
    std::istringstream times(read_file(out + "time" + n));
    times >> g.start >> g.end;
    return g;
}
