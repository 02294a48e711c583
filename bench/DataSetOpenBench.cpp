// Opening 100 000 fetched rows into a dataset, against copying the same rows
// into a plain vector; and the memory the dataset keeps per row.
#include "DataSetBenchSupport.h"
#include <QCoreApplication>
#include <cstdio>

namespace {

constexpr int kRows = 100000;

const appserver::DataPacket& packet()
{
    static const appserver::DataPacket p = rangePacket(kRows);
    return p;
}

void BM_CopyRowsIntoVector(benchmark::State& state)
{
    const appserver::DataPacket& p = packet();
    for (auto _ : state) {
        std::vector<std::vector<QVariant>> copy;
        copy.reserve(std::size_t(p.rows.size()));
        for (const appserver::Row& r : p.rows)
            copy.emplace_back(r.begin(), r.end());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyRowsIntoVector)->Unit(benchmark::kMillisecond);

void BM_OpenDataSet(benchmark::State& state)
{
    auto connection = packetConnection(packet());
    auto ds = rangesDataSet(connection.get());
    std::size_t bytes = 0;
    for (auto _ : state) {
        ds->open();
        state.PauseTiming();
        bytes = ds->storageBytes();
        ds->close();
        state.ResumeTiming();
    }
    const double raw = rawRangeRowBytes(packet());
    state.counters["bytes_per_row"] = double(bytes) / kRows;
    state.counters["raw_bytes_per_row"] = raw;
    state.counters["memory_ratio"] = double(bytes) / kRows / raw;
}
BENCHMARK(BM_OpenDataSet)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({{"BM_OpenDataSet", "BM_CopyRowsIntoVector", "open of 100 000 rows vs a vector copy", 3.0}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
