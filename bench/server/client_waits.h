#pragma once

#include "support/bench_figures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace corvalind::bench {

// Another client's waits in milliseconds and how many of its requests got no answer, reported as their median, one
// upper percentile (`tail`, 95 or 99) and the longest.
struct ClientWaits
{
    int tail = 95;
    std::vector<double> ms;
    int unanswered = 0;

    ClientWaits(int tailPercent, const std::vector<std::chrono::milliseconds> &waits, int unansweredCount)
        : tail(tailPercent)
        , unanswered(unansweredCount)
    {
        for (const std::chrono::milliseconds wait : waits)
            ms.push_back(double(wait.count()));
    }

    double upper() const { return percentile(ms, tail / 100.0); }

    void report(benchmark::State &state, const std::string &name) const
    {
        state.counters[name + "_median_ms"] = median(ms);
        state.counters[name + "_p" + std::to_string(tail) + "_ms"] = upper();
        state.counters[name + "_max_ms"] = percentile(ms, 1);
        state.counters[name + "_unanswered"] = unanswered;
    }
    void print(const char *name) const
    {
        std::printf("  %-18s %5zu requests, median %6.1f ms, p%d %7.1f ms, max %8.1f ms, %d unanswered\n", name,
                    ms.size(), median(ms), tail, upper(), percentile(ms, 1), unanswered);
    }
};

} // namespace corvalind::bench
