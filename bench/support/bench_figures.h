#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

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

} // namespace corvalind::bench
