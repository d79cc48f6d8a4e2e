// SPDX-License-Identifier: BSD-2-Clause
// Running numtone as a user would, and the files around a run.
#include "run_numtone.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The user nobody, or null where there is none.
const passwd* nobody() {
    return getpwnam("nobody");
}

// A copy, made once, of a file of the build in a directory of mode 0755
// with a plain name under the temporary directory.  The checkout may sit in
// a home of mode 0700, as root's is, where another user cannot reach the
// build itself; or in a path with a space, at which LD_PRELOAD splits its
// list.  The copies go when the tests end.
struct plain_copies {
    std::string dir;
    std::map<std::string, std::string> made;
    ~plain_copies() {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
    const std::string& of(const std::string& path) {
        if (dir.empty()) {
            dir = temp_dir();
            chmod(dir.c_str(), 0755);
        }
        std::string& copy = made[path];
        if (copy.empty()) {
            copy = dir + "/" + std::filesystem::path(path).filename().string();
            std::filesystem::copy_file(path, copy,
                                       std::filesystem::copy_options::overwrite_existing);
            chmod(copy.c_str(), 0755);
        }
        return copy;
    }
};
plain_copies copies;

} // namespace

bool become_nobody() {
    const passwd* pw = nobody();
    return pw != nullptr && setgroups(0, nullptr) == 0 && setgid(pw->pw_gid) == 0 &&
           setuid(pw->pw_uid) == 0;
}

int spawn_numtone(const std::vector<std::string>& args, const run_options& opt, int stdout_fd,
                  int stderr_fd) {
    // opt.env comes first, then what a preload needs, then what we inherit:
    // the first of each name is the one kept.
    std::vector<std::string> env = opt.env, later;
    const std::string preload = opt.fake_dsp ? FAKE_DSP_LIB : opt.preload;
    if (!preload.empty()) {
        later.push_back("LD_PRELOAD=" + plain_copy(preload));
        // A sanitised build wants its runtime first; the preloaded library
        // only stands in for system calls, so let it come before.
        later.push_back("ASAN_OPTIONS=verify_asan_link_order=0:abort_on_error=1");
    }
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
    std::vector<char*> argv;
    for (const auto& w : opt.wrapper)
        argv.push_back(const_cast<char*>(w.c_str()));
    const std::string program = opt.program.empty() ? NUMTONE_BIN : opt.program;
    const std::string bin = opt.as_nobody ? copies.of(program) : program;
    argv.push_back(const_cast<char*>(bin.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        umask(static_cast<mode_t>(opt.umask));
        signal(SIGPIPE, SIG_DFL); // as a shell would leave it
        if (opt.as_nobody && !become_nobody())
            _exit(126);
        if (!opt.cwd.empty() && chdir(opt.cwd.c_str()) != 0)
            _exit(126);
        if (opt.close_stdin)
            close(0);
        if (stdout_fd < 0)
            close(1);
        if (stdout_fd >= 0)
            dup2(stdout_fd, 1);
        dup2(stderr_fd, 2);
        if (opt.timeout > 0)
            alarm(static_cast<unsigned>(opt.timeout)); // kept across exec
        environ = envp.data();
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int wait_status(int pid) {
    int st = 0;
    while (waitpid(pid, &st, 0) < 0) {
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

std::string plain_copy(const std::string& path) {
    return copies.of(path);
}

std::vector<std::string> private_dev(const std::string& command) {
    return {"unshare",
            "-m",
            "--propagation",
            "private",
            "sh",
            "-c",
            "mount -t tmpfs numtone-dev /dev && mknod -m 666 /dev/null c 1 3 && " + command,
            "sh"};
}

bool give_to_nobody(const std::string& path) {
    const passwd* pw = nobody();
    return pw != nullptr && chown(path.c_str(), pw->pw_uid, pw->pw_gid) == 0;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

std::string temp_dir() {
    std::string tmpl = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    tmpl += "/numtone-test-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("mkdtemp");
    return tmpl;
}

run_result run_numtone(const std::vector<std::string>& args, const run_options& opt) {
    const std::string dir = temp_dir();
    const std::string out = dir + "/stdout", err = dir + "/stderr";
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int status = wait_status(spawn_numtone(args, opt, o, e));
    close(o);
    close(e);
    run_result r{status, read_file(out), read_file(err)};
    unlink(out.c_str());
    unlink(err.c_str());
    rmdir(dir.c_str());
    return r;
}

std::string pcm(std::vector<std::string> args) {
    args.insert(args.begin(), {"--use-audio", "0", "--output-dev", "-"});
    const run_result r = run_numtone(args);
    if (r.status != 0)
        throw std::runtime_error("numtone failed: " + r.err);
    return r.out;
}

std::string shell(const std::string& cmd, int* status) {
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        throw std::runtime_error("popen");
    std::string out;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, p)) > 0;)
        out.append(chunk, n);
    const int st = pclose(p);
    if (status != nullptr)
        *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return out;
}

std::string sh_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

void in_temp_dir::TearDown() {
    std::filesystem::remove_all(dir);
}
