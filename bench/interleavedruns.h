#pragma once

// The statistics of whole-process timings run side by side, round by round (startup-bench,
// win-startup-bench): medians, and a bootstrap interval that keeps each round's figures together.

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

namespace bench {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Interval {
    double low;
    double high;
};

// The figures of the given rounds, in their order.
inline std::vector<double> ofRounds(const std::vector<double>& figures, const std::vector<std::size_t>& rounds)
{
    std::vector<double> out;
    out.reserve(rounds.size());
    for (const std::size_t round : rounds)
        out.push_back(figures[round]);
    return out;
}

// The 2.5th and 97.5th percentiles of statistic(rounds) over `resamples` draws of as many rounds
// as ran, with replacement. The seed is fixed, so the same figures give the same interval.
template <typename Statistic>
Interval bootstrapInterval(std::size_t rounds, Statistic statistic, int resamples, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, rounds - 1);
    std::vector<std::size_t> drawn(rounds);
    std::vector<double> values;
    values.reserve(std::size_t(resamples));
    for (int r = 0; r < resamples; ++r) {
        for (std::size_t& round : drawn)
            round = pick(random);
        values.push_back(statistic(drawn));
    }
    std::sort(values.begin(), values.end());
    const auto at = [&](double p) { return values[std::size_t(p * double(resamples - 1))]; };
    return {at(0.025), at(0.975)};
}

} // namespace bench
