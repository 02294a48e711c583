/*
 * Keeps the times and counters of error-free runs while the usual table prints, then turns the
 * configured pairs into ratios at the end. ReportRuns fills two maps, one of single repetitions
 * and one of medians the library computed. Finalize reads both through median() and repetitions(),
 * prints a line per pair and hands the ratio to record(). A pair's names must match the reported
 * run names exactly, suffixes included.
 */
#include "RatioReporter.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
        if (r.error_occurred)
            continue;
        // With aggregates only, the repetitions arrive as their median.
        if (r.run_type == Run::RT_Iteration) {
            // The adjusted time is in the run's own time unit, so both sides of a pair need the
            // same unit.
            times_[r.run_name.str()].push_back(r.GetAdjustedRealTime());
            for (const auto& [counter, value] : r.counters)
                times_[key(r.run_name.str(), counter)].push_back(value.value);
        } else if (r.aggregate_name == "median") {
            medians_[r.run_name.str()] = {r.GetAdjustedRealTime(), r.repetitions};
            for (const auto& [counter, value] : r.counters)
                medians_[key(r.run_name.str(), counter)] = {value.value, r.repetitions};
        }
    }
}

std::string RatioReporter::key(const std::string& name, const std::string& counter)
{
    return counter.empty() ? name : name + "#" + counter;
}

double RatioReporter::median(const std::string& name, const std::string& counter) const
{
    // The library's median wins when the single repetitions were reported too.
    if (const auto m = medians_.find(key(name, counter)); m != medians_.end())
        return m->second.first;
    const auto it = times_.find(key(name, counter));
    if (it == times_.end() || it->second.empty())
        return 0;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // Sorted 1, 3, 5 gives v[1] = 3; sorted 1, 2, 3, 10 gives (2 + 3) / 2 = 2.5.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void RatioReporter::Finalize()
{
    ConsoleReporter::Finalize();
    for (const Pair& p : pairs_) {
        const double m = median(p.measured, p.measuredCounter);
        // With a baseline of 10 ms counted 16 times, a measured 176 ms gives 176 / 160 = 1.10x.
        const double b = median(p.baseline, p.baselineCounter) * p.baselineTimes;
        // A side that did not run has median 0: the pair is dropped, which also avoids dividing by
        // zero.
        if (m <= 0 || b <= 0)
            continue;
        const size_t reps = std::min(repetitions(p.measured), repetitions(p.baseline));
        const std::string baseline = p.baselineIs.empty() ? p.baseline : p.baseline + ", " + p.baselineIs;
        char bound[64];
        if (p.limit > 0)
            std::snprintf(bound, sizeof bound, "must stay within %.1fx", p.limit);
        else
            std::snprintf(bound, sizeof bound, "for information");
        std::printf("%s: %.2fx the baseline %s (medians of %zu repetition%s; %s)\n", p.what.c_str(), m / b,
                    baseline.c_str(), reps, reps == 1 ? "" : "s", bound);
        record(p, m / b);
    }
}

size_t RatioReporter::repetitions(const std::string& name) const
{
    if (const auto m = medians_.find(name); m != medians_.end())
        return size_t(m->second.second);
    const auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second.size();
}

// scripts/bench gathers every program's ratios into one table: a line each,
// tab-separated, in the file VEMORA_BENCH_RATIOS names.
void RatioReporter::record(const Pair& p, double ratio) const
{
    const char* path = std::getenv("VEMORA_BENCH_RATIOS");
    if (!path || !*path)
        return;
    // Appending keeps the lines earlier programs wrote.
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\t%.2f\t%.2f\n", p.what.c_str(), ratio, p.limit);
        std::fclose(f);
    }
}
