// The coverage check of a table of 10 000 ranges: a grid of 100 year bands
// by 100 smlv bands, with a few mistyped bounds (gaps and overlaps), against
// the 50 ms budget and against an all-pairs reading of the same table.
#include "CoverageCheck.h"
#include "RatioReporter.h"
#include <chrono>

using namespace ranges;

namespace {

QList<IndemnityRange> gridTable()
{
    QList<IndemnityRange> t;
    int id = 0;
    for (int y = 0; y < 100; ++y)
        for (int s = 0; s < 100; ++s) {
            IndemnityRange r{++id, {double(y), double(y + 1)}, {s * 10.0, s * 10.0 + 10}, 1 + s % 7, 1 + y % 3};
            if (id % 997 == 0)
                r.smlv.to += 2.5;   // covers part of its neighbour
            if (id % 1499 == 0)
                r.years.from += 0.25;   // leaves a strip uncovered
            t << r;
        }
    return t;
}

const QList<IndemnityRange>& table()
{
    static const QList<IndemnityRange> t = gridTable();
    return t;
}

void BM_CoverageSweep10k(benchmark::State& state)
{
    for (auto _ : state) {
        auto findings = checkCoverage(table(), BoundConvention::LowerIncluded);
        benchmark::DoNotOptimize(findings);
    }
}
BENCHMARK(BM_CoverageSweep10k)->Unit(benchmark::kMillisecond);

// Every pair tested for a shared area or a shared bound: what a check
// without a sweep does; it finds no gaps, so it does less than the sweep.
void BM_CoverageAllPairs10k(benchmark::State& state)
{
    const QList<IndemnityRange>& t = table();
    for (auto _ : state) {
        std::vector<std::pair<int, int>> found;
        for (qsizetype i = 0; i < t.size(); ++i)
            for (qsizetype j = i + 1; j < t.size(); ++j) {
                const IndemnityRange &a = t[i], &b = t[j];
                const bool years = a.years.from <= b.years.to && b.years.from <= a.years.to;
                const bool smlv = a.smlv.from <= b.smlv.to && b.smlv.from <= a.smlv.to;
                if (years && smlv)
                    found.emplace_back(int(i), int(j));
            }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_CoverageAllPairs10k)->Unit(benchmark::kMillisecond);

// The budget itself, as a run of exactly 50 ms, so that the reporter shows
// the sweep as a share of it.
void BM_Budget50ms(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(0.050);
}
BENCHMARK(BM_Budget50ms)->UseManualTime()->Unit(benchmark::kMillisecond);

}   // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({
        {"BM_CoverageSweep10k", "BM_Budget50ms/manual_time", "coverage check of 10 000 ranges against its budget", 1.0,
         "a fixed 50 ms"},
        {"BM_CoverageSweep10k", "BM_CoverageAllPairs10k", "coverage check of 10 000 ranges against all pairs", 1.0,
         "every pair of ranges tested for a shared area or bound (no gaps)"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
