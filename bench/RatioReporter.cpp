#include "RatioReporter.h"
#include <cstdio>

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
        if (r.run_type == Run::RT_Iteration)
            times_[r.benchmark_name()] = r.GetAdjustedRealTime();
}

void RatioReporter::Finalize()
{
    ConsoleReporter::Finalize();
    for (const Pair& p : pairs_) {
        const double m = times_.count(p.measured) ? times_[p.measured] : 0;
        const double b = times_.count(p.baseline) ? times_[p.baseline] : 0;
        if (m > 0 && b > 0)
            std::printf("%s: %.2fx the baseline (must stay within %.1fx)\n", p.what.c_str(), m / b, p.limit);
    }
}
