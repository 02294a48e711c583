#pragma once
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

// Prints, after the usual table, each measured benchmark as a ratio of its
// baseline in the same run, with the limit it must stay within.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    struct Pair
    {
        std::string measured, baseline, what;
        double limit;
    };
    explicit RatioReporter(std::vector<Pair> pairs) : pairs_(std::move(pairs)) {}
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::vector<Pair> pairs_;
    std::map<std::string, double> times_;
};
