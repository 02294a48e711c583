#pragma once
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

// Prints, after the usual table, each measured benchmark as a ratio of its
// baseline in the same run, with the limit it must stay within. With
// --benchmark_repetitions=N each side is the median of its N repetitions,
// so one noisy repetition does not decide the figure (scripts/bench runs
// every program that way).
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    struct Pair
    {
        std::string measured, baseline, what;
        double limit;   // 0: no limit, the ratio is for information
        std::string baselineIs = {};   // what the baseline does, printed beside its name
        double baselineTimes = 1;   // the baseline counted this many times (a growth against linear)
        // A counter of each run compared instead of its time (a memory figure).
        std::string measuredCounter = {}, baselineCounter = {};
    };
    explicit RatioReporter(std::vector<Pair> pairs) : pairs_(std::move(pairs)) {}
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    // The median of a benchmark's repetitions (0 when it did not run), of
    // its time or of one of its counters.
    double median(const std::string& name, const std::string& counter = {}) const;

private:
    size_t repetitions(const std::string& name) const;
    void record(const Pair& p, double ratio) const;

    std::vector<Pair> pairs_;
    static std::string key(const std::string& name, const std::string& counter);
    std::map<std::string, std::vector<double>> times_;
    std::map<std::string, std::pair<double, int64_t>> medians_;
};
