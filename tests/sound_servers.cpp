// SPDX-License-Identifier: BSD-2-Clause
// Private PulseAudio and PipeWire daemons, and numtone played through
// them: see sound_servers.h.
#include "sound_servers.h"
#include "reference.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// How much longer than its audio a run may take: the emulation's close
// waits for the server to play what it still holds (parec's 200 ms of
// latency, a graph cycle), and a busy machine schedules the end late.
constexpr double drain_slack = 1.5;

bool wait_for(const std::function<bool()>& ready) {
    for (int i = 0; i < 100; ++i) {
        if (ready())
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

} // namespace

std::vector<std::string> sound_server::tools() const {
    if (kind == pulseaudio)
        return {"pulseaudio", "parec", "pactl", "multimon-ng", "sox"};
    return {"dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse",
            "pw-metadata", "pactl",    "parec",       "sox"};
}

pid_t sound_server::launch(const std::vector<std::string>& argv, const std::string& out,
                           bool daemon) {
    run_options opt;
    opt.env = env;
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open((dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const pid_t pid = spawn_program(argv, opt, o, e).pid;
    close(o);
    close(e);
    // Refused without CAP_SYS_NICE, where a busy machine may starve them.
    setpriority(PRIO_PROCESS, static_cast<id_t>(pid), -10);
    if (daemon)
        daemons.push_back(pid);
    return pid;
}

// The daemons in the order they need each other, all with our directory
// as their runtime directory, home and configuration, raised in priority
// (as the recorder is) where the machine allows it, so that a busy machine
// does not starve the graph into underruns, nor parec into lost blocks.
// PulseAudio takes anonymous clients on a socket of ours; PipeWire needs a
// session bus (without one WirePlumber exits at start), then WirePlumber
// and its PulseAudio server.
std::string sound_server::start() {
    if (!missing_tools(tools()).empty())
        return missing_tools(tools());
    dir = temp_dir();
    fs::create_directories(dir + "/home");
    fs::create_directories(dir + "/run");
    const std::string socket = dir + (kind == pulseaudio ? "/native" : "/run/pulse/native");
    env = {"PULSE_SERVER=unix:" + socket, "HOME=" + dir + "/home",
           "XDG_RUNTIME_DIR=" + dir + "/run", "PULSE_RUNTIME_PATH=" + dir + "/run/pulse",
           "PULSE_STATE_PATH=" + dir + "/state"};
    if (kind == pulseaudio) {
        launch({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                "--system=false", "--disable-shm=yes", "--log-target=stderr", "-F",
                fixture("pulse.pa"), "-L",
                "module-native-protocol-unix auth-anonymous=1 socket=" + socket},
               "/dev/null", true);
    } else {
        const std::string config = dir + "/config/pipewire/pipewire.conf.d";
        fs::create_directories(config);
        fs::copy_file(fixture("pipewire.conf"), config + "/numtone.conf");
        env.push_back("XDG_CONFIG_HOME=" + dir + "/config");
        env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir + "/bus");
        launch({"dbus-daemon", "--session", "--address=unix:path=" + dir + "/bus", "--nofork",
                "--nopidfile"},
               "/dev/null", true);
        wait_for([&] { return fs::exists(dir + "/bus"); });
        launch({"pipewire"}, "/dev/null", true);
        wait_for([&] { return fs::exists(dir + "/run/pipewire-0"); });
        launch({"wireplumber"}, "/dev/null", true);
        launch({"pipewire-pulse"}, "/dev/null", true);
    }
    const std::string serving = kind == pulseaudio ? "Default Sink: resampling" : "on PipeWire";
    if (!wait_for([&] { return client("pactl info").find(serving) != std::string::npos; }))
        return "the private sound server did not come up:\n" + log_tail();
    return "";
}

void sound_server::stop() {
    for (auto d = daemons.rbegin(); d != daemons.rend(); ++d) {
        kill(*d, SIGTERM);
        waitpid(*d, nullptr, 0);
    }
    daemons.clear();
    loaded.clear();
    if (!dir.empty())
        fs::remove_all(dir);
    dir.clear();
}

sink sound_server::null_sink(const pcm_format& recorded, const std::string& sample_format) {
    const std::string own = !sample_format.empty() ? sample_format : recorded.pulse_sample_format();
    const sink s{own + "_" + std::to_string(recorded.rate) + "_" +
                     std::to_string(recorded.channels),
                 own, recorded};
    if (!loaded[s.name])
        client("pactl load-module module-null-sink sink_name=" + s.name + " format=" + own +
               " rate=" + std::to_string(recorded.rate) + " channels=" +
               std::to_string(recorded.channels) + (kind == pulseaudio ? " norewinds=1" : ""));
    loaded[s.name] = true;
    return s;
}

void sound_server::clock_rate(long rate) const {
    if (kind == pipewire)
        client("pw-metadata -n settings 0 clock.force-rate " + std::to_string(rate));
}

std::string sound_server::client(const std::string& command) const {
    std::string vars;
    for (const auto& e : env)
        vars += sh_quote(e) + " ";
    return shell("env " + vars + command + " 2>/dev/null");
}

std::string sound_server::log_tail() const {
    const std::string log = read_file(dir + "/stderr");
    return excerpt(log.substr(log.size() > 2000 ? log.size() - 2000 : 0));
}

namespace {

// How many bytes the recording holds so far.
size_t recorded(const std::string& path) {
    std::error_code e;
    const auto n = fs::file_size(path, e);
    return e ? 0 : static_cast<size_t>(n);
}

} // namespace

// The recording starts before numtone, and has begun once parec writes:
// the monitor of a sink gives silence while nothing plays.  It stops once
// it has grown by `tail` seconds past what it held when numtone ended, so
// that what numtone played has passed parec's latency, however late a busy
// machine hands it on.
playback play(sound_server& s, const std::string& line, const sink& to, run_options opt) {
    const std::string rec = s.dir + "/rec.raw", listing = s.dir + "/dev-after";
    constexpr double tail = 0.7;
    // A latency of 200 ms: at parec's default a busy machine loses blocks,
    // and a stop loses what parec has not yet handed on.
    std::vector<std::string> parec{"parec", "-d", to.name + ".monitor", "--raw"};
    for (const auto& w : words(to.recorded.parec_args()))
        parec.push_back(w);
    parec.push_back("--latency-msec=200");
    const pid_t recorder = s.launch(parec, rec, false);
    wait_for([&] { return recorded(rec) > 0; });
    opt.env.insert(opt.env.end(), s.env.begin(), s.env.end());
    opt.env.push_back("PULSE_SINK=" + to.name);
    opt.real_time = true;
    if (opt.wrapper.empty())
        opt.preload = pulsedsp_lib();
    // Under PipeWire, the server of today's desktops, numtone plays as a
    // user's session would, where no /dev/dsp exists; it must leave none.
    if (s.kind == sound_server::pipewire) {
        const std::vector<std::string> inner = opt.wrapper;
        opt.wrapper = private_dev_listed(listing);
        opt.wrapper.insert(opt.wrapper.end(), inner.begin(), inner.end());
    }
    const auto t0 = std::chrono::steady_clock::now();
    run_result r = run_numtone(line, opt);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const size_t at_end = recorded(rec);
    const auto per_second = static_cast<size_t>(to.recorded.rate * to.recorded.frame_bytes());
    wait_for([&] { return recorded(rec) >= at_end + static_cast<size_t>(tail * per_second); });
    kill(recorder, SIGTERM);
    waitpid(recorder, nullptr, 0);
    if (s.kind == sound_server::pipewire) {
        EXPECT_EQ(read_file(listing), "null\n") << line << ": /dev changed";
    }
    return {r, took, rec};
}

void expect_paced(const playback& p, double duration, const std::string& what) {
    EXPECT_GE(p.took, duration - 0.5) << what;
    EXPECT_LE(p.took, duration + drain_slack) << what;
}

void expect_recorded(sound_server& s, const std::string& line, const sink& to,
                     const judgement& judge) {
    const double duration = reference_shape_of(line).duration();
    std::string refused;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const playback p = play(s, line, to);
        ASSERT_EQ(p.r.status, 0) << line << "\n" << excerpt(p.r.err);
        EXPECT_TRUE(same_text(p.r.err, "")) << line;
        expect_paced(p, duration, line);
        const std::string why = judge(p);
        if (why.empty())
            return;
        char ran[96];
        std::snprintf(ran, sizeof ran, " (the stream ran %.2f s for %.2f s of audio)", p.took,
                      duration);
        refused += (attempt == 1 ? "" : "; recorded again: ") + why + ran;
    }
    ADD_FAILURE() << line << ": " << refused;
}

void expect_sink_plays_file_output(sound_server& s, const std::string& line) {
    const pcm_format f = reference_shape_of(line).format;
    const sink to = s.null_sink(f);
    s.clock_rate(f.rate);
    const size_t pad = s.kind == sound_server::pipewire && f.bits == 8 ? 2048 : 0;
    expect_recorded(s, line, to, [&](const playback& p) {
        const testing::AssertionResult held =
            plays_file_output(read_file(p.recording), line, played_as::amid_silence, pad);
        return held ? std::string() : std::string(held.message());
    });
}

std::string pulsedsp_lib() {
    return package_file("libpulsedsp", "libpulsedsp.so");
}
