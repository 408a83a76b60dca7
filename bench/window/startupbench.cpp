// startup-bench [RUNS]: times whole-process start-up, from the start to the first paint, of the
// program (startupprobe-demo), of a window with the same controls and no logic
// (startupprobe-bare), and of the program to its pad window's first paint (startupprobe-demo
// --pad-window). The three are run interleaved, RUNS times each after one warm-up (default 31),
// on the offscreen platform and then on an X display: an Xvfb of its own, on a display number it
// picks itself, without a window manager, stopped at the end; where no Xvfb is found, that case
// says it is skipped.
//
// For each display it prints the medians and the program's ratio to the bare window (median over
// median), with a 95 % interval: a bootstrap over the interleaved pairs (each resample draws RUNS
// pairs with replacement and takes the ratio of its medians; 2000 resamples, a fixed seed, so a
// rerun on the same figures gives the same interval; the 2.5th and 97.5th percentiles).
#include "bench/interleavedruns.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kResamples = 2000;
constexpr unsigned kSeed = 20261225;
constexpr int kXvfbReadyMs = 10000;
constexpr unsigned kProbeLimitSeconds = 60;

// The environment the probes run in: the caller's, with the platform (and display) set.
class Environment {
public:
    Environment(const std::string& platform, const std::string& display)
    {
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 && std::strncmp(*e, "DISPLAY=", 8) != 0)
                m_strings.emplace_back(*e);
        m_strings.push_back("QT_QPA_PLATFORM=" + platform);
        if (!display.empty())
            m_strings.push_back("DISPLAY=" + display);
        for (std::string& s : m_strings)
            m_pointers.push_back(s.data());
        m_pointers.push_back(nullptr);
    }

    char** get() { return m_pointers.data(); }

private:
    std::vector<std::string> m_strings;
    std::vector<char*> m_pointers;
};

double runOnce(const char* program, const char* argument, Environment& environment)
{
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (const int error = posix_spawn(&pid, program, nullptr, nullptr, argv, environment.get())) {
        std::fprintf(stderr, "startup-bench: cannot start %s: %s\n", program, std::strerror(error));
        std::exit(1);
    }
    int status = 0;
    // A probe that never sees its paint would hang the bench: an alarm stops the wait (the
    // handler is installed without SA_RESTART), and the probe is stopped and said. Blocking in
    // waitpid leaves both cores to the probe, as polling would not.
    alarm(kProbeLimitSeconds);
    pid_t ended = waitpid(pid, &status, 0);
    alarm(0);
    const auto end = std::chrono::steady_clock::now();
    if (ended < 0 && errno == EINTR) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        std::fprintf(stderr, "startup-bench: %s%s%s did not reach its first paint within %u s\n", program,
                     argument ? " " : "", argument ? argument : "", kProbeLimitSeconds);
        std::exit(1);
    }
    if (ended < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "startup-bench: %s%s%s did not exit cleanly\n", program, argument ? " " : "",
                     argument ? argument : "");
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

void measure(const char* where, int runs, Environment environment)
{
    std::vector<double> program, bare, padWindow;
    // Warms the file cache for all three.
    runOnce(STARTUP_PROBE_DEMO, nullptr, environment);
    runOnce(STARTUP_PROBE_BARE, nullptr, environment);
    runOnce(STARTUP_PROBE_DEMO, "--pad-window", environment);
    for (int i = 0; i < runs; ++i) {
        program.push_back(runOnce(STARTUP_PROBE_DEMO, nullptr, environment));
        bare.push_back(runOnce(STARTUP_PROBE_BARE, nullptr, environment));
        padWindow.push_back(runOnce(STARTUP_PROBE_DEMO, "--pad-window", environment));
    }
    using bench::median, bench::ofRounds;
    const double p = median(program), b = median(bare);
    const bench::Interval interval = bench::bootstrapInterval(
        program.size(), [&](const auto& rounds) { return median(ofRounds(program, rounds)) / median(ofRounds(bare, rounds)); },
        kResamples, kSeed);
    std::printf("start-up to first paint %s, median of %d interleaved runs: program %.1f ms, bare window %.1f ms, "
                "ratio %.3f, 95 %% interval %.3f to %.3f; pad window %.1f ms\n",
                where, runs, p, b, p / b, interval.low, interval.high, median(padWindow));
    std::fflush(stdout);
}

std::optional<std::string> findOnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', at), folders.size());
        const std::string candidate = folders.substr(at, end - at) + "/" + name;
        if (end > at && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        at = end + 1;
    }
    return std::nullopt;
}

// An Xvfb of our own: it picks a free display and writes its number to us once it is ready.
class Xvfb {
public:
    explicit Xvfb(const std::string& program)
    {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            std::perror("startup-bench: pipe");
            std::exit(1);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-displayfd"), const_cast<char*>("3"),
                        const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), const_cast<char*>("-noreset"),
                        const_cast<char*>("-screen"), const_cast<char*>("0"), const_cast<char*>("1920x1080x24"), nullptr};
        const int error = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        if (error) {
            close(pipeFds[0]);
            m_pid = 0;
            m_why = std::string("cannot start ") + program + ": " + std::strerror(error);
            return;
        }
        std::string number;
        pollfd ready{pipeFds[0], POLLIN, 0};
        char c = 0;
        while (poll(&ready, 1, kXvfbReadyMs) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(pipeFds[0]);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
            m_why = "Xvfb did not say which display it opened";
        else
            m_display = ":" + number;
    }

    ~Xvfb()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }

    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // Empty when it did not start; why() says why.
    const std::string& display() const { return m_display; }
    const std::string& why() const { return m_why; }

private:
    pid_t m_pid = 0;
    std::string m_display;
    std::string m_why;
};

} // namespace

void onAlarm(int) {}

int main(int argc, char** argv)
{
    struct sigaction alarmAction {};
    alarmAction.sa_handler = onAlarm;
    sigaction(SIGALRM, &alarmAction, nullptr);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
    measure("offscreen", runs, Environment("offscreen", ""));

    const std::optional<std::string> program = findOnPath("Xvfb");
    if (!program) {
        std::printf("start-up to first paint on Xvfb: skipped, no Xvfb on the PATH\n");
        return 0;
    }
    const Xvfb xvfb(*program);
    if (xvfb.display().empty()) {
        std::fprintf(stderr, "startup-bench: %s\n", xvfb.why().c_str());
        return 1;
    }
    measure("on Xvfb", runs, Environment("xcb", xvfb.display()));
    return 0;
}
