#pragma once

// What the Windows timing programs share. Debian has no Google Benchmark for MinGW, so each is a
// small loop of our own: a loop's figure is the median of five runs, in nanoseconds a crossing,
// wall-clock. nowAndThen (when given) runs after every 10000th crossing, inside the timed loop,
// so that a target's growing state (the double's log) is emptied before it weighs on the figure.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <vector>

namespace crossingtiming {

struct Loop {
    const char* name;
    std::function<void()> cross;
    long fewer = 1;   // a loop that draws runs crossings / fewer times: the figure is per crossing
};

inline double nanosecondsPerCrossing(long crossings, const std::function<void()>& cross,
                                     const std::function<void()>& nowAndThen)
{
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < crossings; ++i) {
            cross();
            if (nowAndThen && i % 10000 == 9999)
                nowAndThen();
        }
        const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
        runs.push_back(spent.count() / double(crossings));
    }
    std::sort(runs.begin(), runs.end());
    return runs[2];
}

// One line a loop, after a heading that says how the figures were made.
inline void printLoops(long crossings, std::initializer_list<Loop> loops, const std::function<void()>& nowAndThen = {})
{
    std::printf("%ld crossings a run, median of 5 runs, under Wine (%d-bit)\n", crossings, int(sizeof(void*) * 8));
    for (const Loop& loop : loops) {
        const long these = std::max(1L, crossings / loop.fewer);
        std::printf("%-52s %9.1f ns", loop.name, nanosecondsPerCrossing(these, loop.cross, nowAndThen));
        if (these != crossings)
            std::printf(" (%ld a run)", these);
        std::printf("\n");
    }
}

} // namespace crossingtiming
