// SPDX-License-Identifier: BSD-2-Clause
// Running numtone and other programs within a time limit: see harness.h.
// How a child is set up comes first; the path of a run, from a case line
// to its result, is at the end, on one screen.
#include "harness.h"
#include "reference.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The sanitisers' options, the one place the tests set them, for every
// program a test starts (a build without the sanitisers ignores them).  A
// report ends the process with SIGABRT, which no test mistakes for
// numtone's own exit status 1, and leaks are reported, but for those
// fixtures/lsan.supp lays at the door of a preloaded library (read from a
// plain copy, its path in double quotes, which the sanitisers read, as
// TMPDIR may hold a space or a colon).  The sanitiser's runtime need not
// come first among the libraries: the ones the tests preload (the stand-in
// device, the OSS emulations) stand in for system calls, not for what it
// intercepts.  Made before any fork, so that a child only reads them.
const std::vector<std::string>& sanitizer_options() {
    static const std::vector<std::string> options{
        "ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:verify_asan_link_order=0",
        "UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1",
        "LSAN_OPTIONS=print_suppressions=0:suppressions=\"" + plain_copy(fixture("lsan.supp")) +
            "\"",
    };
    return options;
}

// opt.env first, then what a preload needs and the sanitisers' options,
// then what we inherit: the first of each name is the one kept.
std::vector<std::string> environment(const run_options& opt) {
    std::vector<std::string> env = opt.env, later;
    if (!opt.preload.empty())
        later.push_back("LD_PRELOAD=" + plain_copy(opt.preload));
    later.insert(later.end(), sanitizer_options().begin(), sanitizer_options().end());
    for (char** e = environ; *e != nullptr; ++e)
        later.push_back(*e);
    auto name = [](const std::string& e) { return e.substr(0, e.find('=')); };
    for (const auto& candidate : later) {
        bool shadowed = false;
        for (const auto& kept : env)
            shadowed = shadowed || name(kept) == name(candidate);
        if (!shadowed)
            env.push_back(candidate);
    }
    return env;
}

// The user nobody's ids, supplementary groups dropped too, so that nothing
// of root's access is left.
bool become_nobody() {
    const passwd* pw = getpwnam("nobody");
    return pw != nullptr && setgroups(0, nullptr) == 0 && setgid(pw->pw_gid) == 0 &&
           setuid(pw->pw_uid) == 0;
}

// In the child, before exec: a process group of its own, so that a run
// past its limit is killed with all it started; death with us, so that
// nothing of a test that was killed runs on; SIGPIPE as a shell leaves it.
[[noreturn]] void exec_child(argv_of& args, argv_of& env, const run_options& opt, int stdout_fd,
                             int stderr_fd) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    signal(SIGPIPE, SIG_DFL);
    umask(static_cast<mode_t>(opt.umask));
    if (opt.as_nobody && !become_nobody())
        _exit(126);
    if (!opt.cwd.empty() && chdir(opt.cwd.c_str()) != 0)
        _exit(126);
    if (opt.close_stdin)
        close(0);
    if (stdout_fd < 0)
        close(1);
    else
        dup2(stdout_fd, 1);
    dup2(stderr_fd, 2);
    environ = env.argv();
    execvp(args.argv()[0], args.argv());
    _exit(127);
}

// Kills the process group of a run past its limit, and ends the test.
[[noreturn]] void stop(const started& s) {
    kill(-s.pid, SIGKILL);
    waitpid(s.pid, nullptr, 0);
    throw std::runtime_error(s.what + " was stopped after " +
                             std::to_string(static_cast<int>(now() - s.start + 0.5)) +
                             " s: it had not ended");
}

// Whether pid ends before the time `until`.  A pidfd wakes us the moment
// it does; where the kernel has none, a nap that doubles up to 20 ms.
bool ends_before(pid_t pid, double until) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        int r;
        do {
            const double left = until - now();
            r = poll(&p, 1, left > 0 ? static_cast<int>(left * 1000) + 1 : 0);
        } while (r < 0 && errno == EINTR);
        close(fd);
        return r > 0;
    }
    for (useconds_t nap = 100; now() < until; nap = std::min<useconds_t>(nap * 2, 20000)) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            return true;
        usleep(nap);
    }
    return false;
}

// The options with the time limit of a run with these arguments, where
// they set none.
run_options limited(run_options opt, const std::vector<std::string>& args) {
    if (opt.limit <= 0)
        opt.limit = time_limit_for(args, opt.real_time);
    return opt;
}

std::vector<std::string> numtone_command(const std::vector<std::string>& args) {
    std::vector<std::string> command{NUMTONE_BIN};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

} // namespace

double time_limit_for(const std::vector<std::string>& args, bool real_time) {
    const reference_shape shape = reference_shape_of(args);
    const double audio = shape.ok ? shape.duration() : 0;
    return 10 + (real_time ? 2 * audio : audio / 100);
}

// The path of a run: run_numtone -> run_program -> spawn_program, then
// finish, which waits for the end within the limit or kills.

run_result run_numtone(const std::string& line, const run_options& opt) {
    return run_numtone(words(line), opt);
}

run_result run_numtone(const std::vector<std::string>& args, const run_options& opt) {
    return run_program(numtone_command(args), limited(opt, args));
}

// Standard output and error go to files of a directory of the run's own.
run_result run_program(const std::vector<std::string>& command, const run_options& opt) {
    const std::string dir = temp_dir(), out = dir + "/stdout", err = dir + "/stderr";
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (o < 0 || e < 0)
        throw std::runtime_error("open in " + dir + ": " + std::strerror(errno));
    int status = 0;
    try {
        status = finish(spawn_program(command, opt, o, e));
    } catch (...) {
        close(o);
        close(e);
        throw;
    }
    close(o);
    close(e);
    run_result r{status, read_file(out), read_file(err)};
    unlink(out.c_str());
    unlink(err.c_str());
    rmdir(dir.c_str());
    return r;
}

started spawn_program(const std::vector<std::string>& command, const run_options& opt,
                      int stdout_fd, int stderr_fd) {
    const run_options o = limited(opt, {});
    std::vector<std::string> all = o.wrapper;
    all.push_back(o.as_nobody ? plain_copy(command[0]) : command[0]);
    all.insert(all.end(), command.begin() + 1, command.end());
    std::vector<std::string> shown = command; // "numtone --bits 16 1", not the build's path
    shown[0] = shown[0].substr(shown[0].rfind('/') + 1);
    argv_of args(all), env(environment(o));
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
    if (pid == 0)
        exec_child(args, env, o, stdout_fd, stderr_fd);
    setpgid(pid, pid); // as the child does, so that no kill can come before it
    return {pid, now(), o.limit, show_args(shown)};
}

int finish(const started& s) {
    if (!ends_before(s.pid, s.start + s.limit))
        stop(s);
    int st = 0;
    while (waitpid(s.pid, &st, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// --- The same path for a run a test starts and reads itself -----------------

started spawn_numtone(const std::vector<std::string>& args, const run_options& opt, int stdout_fd,
                      int stderr_fd) {
    return spawn_program(numtone_command(args), limited(opt, args), stdout_fd, stderr_fd);
}

ssize_t read_within(int fd, char* buf, size_t n, const started& s) {
    for (;;) {
        const double left = s.start + s.limit - now();
        pollfd p{fd, POLLIN, 0};
        const int r = left > 0 ? poll(&p, 1, static_cast<int>(left * 1000) + 1) : 0;
        if (r == 0)
            stop(s);
        if (r > 0 || errno != EINTR)
            return read(fd, buf, n);
    }
}

std::string file_output(const std::string& line) {
    const run_result r = run_numtone("--use-audio 0 --output-dev - " + line);
    if (r.status != 0)
        throw std::runtime_error("numtone " + line + " failed: " + excerpt(r.err));
    return r.out;
}

std::string shell(const std::string& cmd, int* status, double limit) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    run_options opt;
    opt.limit = limit;
    const started s = spawn_program({"/bin/sh", "-c", cmd}, opt, p[1], 2);
    close(p[1]);
    std::string out;
    char chunk[65536];
    try {
        for (ssize_t n; (n = read_within(p[0], chunk, sizeof chunk, s)) != 0;)
            if (n > 0)
                out.append(chunk, static_cast<size_t>(n));
    } catch (...) {
        close(p[0]);
        throw;
    }
    close(p[0]);
    const int st = finish(s);
    if (status != nullptr)
        *status = st;
    return out;
}
