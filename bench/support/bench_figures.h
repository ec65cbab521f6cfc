#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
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

// NaN for no values.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double median(const std::string &name) { return median(repetitions()[name]); }

// The value below which the share `p` (0…1) of `values` lies; the largest for p = 1.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

// The machine's load over the last minute, printed beside figures that depend on it; -1 when unknown.
inline double loadAverage()
{
    std::ifstream file("/proc/loadavg");
    double load = -1;
    file >> load;
    return file ? load : -1;
}

// Rounds of a path a user waits for, each set against the budget its own round's server answer gives, so both
// sides meet the same load of the machine. The medians are the figures; the 90th percentiles show the spread.
struct BudgetRounds
{
    std::vector<double> paths;
    std::vector<double> answers;
    std::vector<double> versusBudget;

    void add(double pathMs, double answerMs, double budgetMs)
    {
        paths.push_back(pathMs);
        answers.push_back(answerMs);
        versusBudget.push_back(pathMs / budgetMs);
    }

    // `<name>_ms`, `<name>_p90_ms`, `answer_ms`, `answer_p90_ms`, `<name>_vs_budget` and its `_p90`, and the load.
    void report(benchmark::State &state, const std::string &name) const
    {
        state.counters[name + "_ms"] = median(paths);
        state.counters[name + "_p90_ms"] = percentile(paths, 0.9);
        state.counters["answer_ms"] = median(answers);
        state.counters["answer_p90_ms"] = percentile(answers, 0.9);
        state.counters[name + "_vs_budget"] = median(versusBudget);
        state.counters[name + "_vs_budget_p90"] = percentile(versusBudget, 0.9);
        state.counters["load_average"] = loadAverage();
    }
};

// Seconds since `start`.
inline double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One round per iteration: each side once, in the order given; the median of each side's figures.
inline std::vector<double> interleave(benchmark::State &state, const std::vector<std::function<double()>> &sides)
{
    std::vector<std::vector<double>> figures(sides.size());
    for (auto _ : state) {
        for (std::size_t side = 0; side < sides.size(); ++side)
            figures[side].push_back(sides[side]());
    }
    std::vector<double> medians;
    for (const std::vector<double> &values : figures)
        medians.push_back(median(values));
    return medians;
}

// Runs `body`; an exception skips the benchmark with its text.
inline void guarded(benchmark::State &state, const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
    }
}

} // namespace corvalind::bench
