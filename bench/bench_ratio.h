// Ratios against a baseline measured in the same run, reported per
// repetition.
//
// Each benchmark records the mean time of one of its runs under a name
// (kbench::Record); with repetitions every repetition adds one time. A ratio
// line pairs the i-th time of the measured work with the i-th time of its
// baseline and prints the smallest, the median and the largest of those
// ratios, with the goal beside them.
//
// kbench::Main runs the registered benchmarks (five repetitions unless the
// command line says otherwise), then calls the program's report function.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kbench {

using Clock = std::chrono::steady_clock;

inline double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline std::map<std::string, std::vector<double>> &Times()
{
    static std::map<std::string, std::vector<double>> times;
    return times;
}

// Adds one repetition's mean time per iteration. The library first runs a
// benchmark with growing iteration counts until it runs long enough, and
// then every repetition with that count: times recorded with another count
// than the newest were those trial runs, and are dropped.
inline void Record(benchmark::State &state, const std::string &name, double totalSeconds)
{
    static std::map<std::string, benchmark::IterationCount> counts;
    if (state.iterations() <= 0) {
        return;
    }
    auto &times = Times()[name];
    auto known = counts.find(name);
    if (known != counts.end() && known->second != state.iterations()) {
        times.clear();
    }
    counts[name] = state.iterations();
    times.push_back(totalSeconds / double(state.iterations()));
}

inline bool Has(const std::string &name)
{
    return Times().count(name) != 0;
}

struct Spread {
    double min = 0, median = 0, max = 0;
    bool valid = false;
};

// Ratios of the repetitions of `work` to those of `baseline`, paired in
// order of measurement.
inline Spread Ratio(const std::string &work, const std::string &baseline)
{
    Spread s;
    if (!Has(work) || !Has(baseline)) {
        return s;
    }
    const auto &w = Times().at(work);
    const auto &b = Times().at(baseline);
    std::vector<double> r;
    for (size_t i = 0; i < std::min(w.size(), b.size()); ++i) {
        if (b[i] > 0) {
            r.push_back(w[i] / b[i]);
        }
    }
    if (r.empty()) {
        return s;
    }
    std::sort(r.begin(), r.end());
    s.min = r.front();
    s.max = r.back();
    s.median = r.size() % 2 ? r[r.size() / 2] : 0.5 * (r[r.size() / 2 - 1] + r[r.size() / 2]);
    s.valid = true;
    return s;
}

// Prints "label: min / median / max x baseline (goal G) [within goal]";
// goal <= 0 prints no goal.
inline void PrintRatio(const std::string &label, const std::string &work,
                       const std::string &baseline, const char *baselineName, double goal)
{
    const Spread s = Ratio(work, baseline);
    if (!s.valid) {
        return;
    }
    if (goal > 0) {
        std::printf("%s: %.2f / %.2f / %.2f x %s (min / median / max; goal %g: %s)\n",
                    label.c_str(), s.min, s.median, s.max, baselineName, goal,
                    s.median <= goal ? "met" : "NOT met");
    } else {
        std::printf("%s: %.2f / %.2f / %.2f x %s (min / median / max)\n", label.c_str(), s.min,
                    s.median, s.max, baselineName);
    }
}

// Runs the benchmarks with five repetitions unless the command line sets
// them, then prints the ratios.
inline int Main(int argc, char **argv, const std::function<void()> &report)
{
    std::vector<char *> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i) {
        repetitionsGiven |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    }
    static char repetitions[] = "--benchmark_repetitions=5";
    static char noAggregates[] = "--benchmark_display_aggregates_only=false";
    if (!repetitionsGiven) {
        args.push_back(repetitions);
        args.push_back(noAggregates);
    }
    int n = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nRatios per repetition:\n");
    report();
    return 0;
}

}  // namespace kbench
