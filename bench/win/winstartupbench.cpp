// win-startup-bench [RUNS] [--times]: start-up to the first paint under Wine, as whole Windows processes
// started from here with CreateProcess and timed from just before it to the process's end (the
// probes end themselves right after their first paint): pickup-demo.exe's start-up
// (startupprobe-program.exe) against a window with the same controls and no logic
// (startupprobe-bare.exe), and a program that ends at once (startupprobe-empty.exe), which is
// what Wine's own process start costs of each. RUNS rounds (default 31) after one warm-up of
// each, the three in a rotating order within a round. It prints the medians and the ratio of the
// program to the bare window, whole and less the empty program's median, each with a 95 %
// interval from a bootstrap over the rounds (fixed seed); --times also prints each round's three
// times. Timed inside Wine rather than around `wine` processes from Linux, so the figures
// hold no wine64 launcher start or wineserver connection of a Linux-side starter. Run by hand
// (scripts/bench-wine-x11), never by CTest.
#include "bench/interleavedruns.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr DWORD kProbeTimeoutMs = 60000;   // a probe that never paints is a failure, not a hang
constexpr int kResamples = 10000;
constexpr unsigned kSeed = 20261222;

std::wstring besideThisProgram(const wchar_t* name)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

[[noreturn]] void fail(const std::wstring& program, const char* what, unsigned long code)
{
    std::fprintf(stderr, "win-startup-bench: %ls: %s (%lu)\n", program.c_str(), what, code);
    std::exit(1);
}

// Milliseconds from just before CreateProcess to the process's end; it must end with status 0.
double runOnce(const std::wstring& program)
{
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        fail(program, "cannot start it", GetLastError());
    const DWORD waited = WaitForSingleObject(process.hProcess, kProbeTimeoutMs);
    QueryPerformanceCounter(&end);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (waited != WAIT_OBJECT_0)
        fail(program, "no first paint within the time allowed, stopped; ms", kProbeTimeoutMs);
    if (status != 0)
        fail(program, "ended with a status other than 0", status);
    return double(end.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

struct Times {
    std::vector<double> program, bare, empty;
};

// The ratio of medians over the given rounds, whole (less = false) or each less the empty
// program's median.
double ratio(const Times& t, const std::vector<size_t>& rounds, bool less)
{
    using bench::median, bench::ofRounds;
    const double floor = less ? median(ofRounds(t.empty, rounds)) : 0.0;
    return (median(ofRounds(t.program, rounds)) - floor) / (median(ofRounds(t.bare, rounds)) - floor);
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 31;
    bool printTimes = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--times")
            printTimes = true;
        else if ((runs = std::atoi(argv[i])) < 2) {
            std::fprintf(stderr, "usage: win-startup-bench [RUNS] [--times]   (RUNS at least 2, default 31)\n");
            return 2;
        }
    }
    const std::array<std::wstring, 3> probes{besideThisProgram(L"startupprobe-program.exe"),
                                             besideThisProgram(L"startupprobe-bare.exe"),
                                             besideThisProgram(L"startupprobe-empty.exe")};
    // Holding the desktop keeps Wine's desktop process (explorer.exe) running between probes: a
    // desktop nobody holds is closed, and the next program to show a window waits for a new one.
    if (!GetDesktopWindow())
        fail(L"win-startup-bench", "no desktop", GetLastError());
    for (const std::wstring& probe : probes)
        runOnce(probe);   // warms the file cache and Wine's own for each
    Times times;
    std::array<std::vector<double>*, 3> into{&times.program, &times.bare, &times.empty};
    for (int round = 0; round < runs; ++round) {
        // Rotated, so that none of the three always runs right after the same one.
        for (int k = 0; k < 3; ++k) {
            const int which = (round + k) % 3;
            into[which]->push_back(runOnce(probes[which]));
        }
    }
    std::vector<size_t> all(times.program.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    // A round's three times stay together in the bootstrap, as they ran side by side.
    const auto interval = [&](bool less) {
        return bench::bootstrapInterval(all.size(), [&](const auto& rounds) { return ratio(times, rounds, less); },
                                        kResamples, kSeed);
    };
    const bench::Interval whole = interval(false), less = interval(true);
    std::printf("start-up to first paint under Wine (%d-bit), medians of %d interleaved runs each:\n",
                int(sizeof(void*) * 8), runs);
    std::printf("program %.1f ms, bare window %.1f ms, empty program %.1f ms\n", bench::median(times.program),
                bench::median(times.bare), bench::median(times.empty));
    std::printf("program / bare window %.3f (95 %% interval %.3f to %.3f)\n", ratio(times, all, false), whole.low, whole.high);
    std::printf("less the empty program %.3f (95 %% interval %.3f to %.3f)\n", ratio(times, all, true), less.low, less.high);
    if (printTimes) {
        std::printf("round  program ms  bare window ms  empty program ms\n");
        for (int round = 0; round < runs; ++round)
            std::printf("%5d  %10.1f  %14.1f  %16.1f\n", round + 1, times.program[round], times.bare[round],
                        times.empty[round]);
    }
    return 0;
}
