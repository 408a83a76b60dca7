// startup-bench [RUNS]: times whole-process start-up (start to the first paint, offscreen) of
// the program and of a window with the same controls and no logic, interleaved, and prints
// both medians and their ratio.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

double runOnce(const char* program)
{
    char* argv[] = {const_cast<char*>(program), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
        std::perror(program);
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not exit cleanly\n", program);
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::vector<double> demo, bare;
    runOnce(STARTUP_PROBE_DEMO);   // warm the file cache for both
    runOnce(STARTUP_PROBE_BARE);
    for (int i = 0; i < runs; ++i) {
        demo.push_back(runOnce(STARTUP_PROBE_DEMO));
        bare.push_back(runOnce(STARTUP_PROBE_BARE));
    }
    const double d = median(demo), b = median(bare);
    std::printf("start-up to first paint, median of %d interleaved runs: program %.1f ms, bare window %.1f ms, ratio %.3f\n",
                runs, d, b, d / b);
    return 0;
}
