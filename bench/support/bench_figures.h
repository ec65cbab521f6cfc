#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace corvalind::bench {

// The figures of one benchmark program by name, kept for the ratios its last benchmark prints.
inline std::map<std::string, double> &results()
{
    static std::map<std::string, double> values;
    return values;
}

// Milliseconds per iteration of `state` since `start`.
inline double millisecondsPerIteration(std::chrono::steady_clock::time_point start, const benchmark::State &state)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        double(state.iterations());
}

// Every repetition's figure by name; the ratios take the median of each, as the repetitions' summary does.
inline std::map<std::string, std::vector<double>> &repetitions()
{
    static std::map<std::string, std::vector<double>> values;
    return values;
}

inline void record(const std::string &name, double value) { repetitions()[name].push_back(value); }

inline double median(const std::string &name)
{
    std::vector<double> values = repetitions()[name];
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace corvalind::bench
