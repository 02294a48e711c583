// Opening 100 000 fetched rows into a dataset, against the least that taking
// a fetched packet's rows can cost: a copy of the packet (the server answers
// each fetch with a new one) whose columns are taken over as they are. And
// the memory the dataset keeps per row. The open through the in-process
// server against a bare sqlite3 read is bench_columnar_open's.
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

void BM_TakePacketColumns(benchmark::State& state)
{
    for (auto _ : state) {
        appserver::DataPacket copy = packet();
        std::vector<appserver::ColumnStore> columns = copy.rows.takeColumns();
        benchmark::DoNotOptimize(columns.data());
    }
}
BENCHMARK(BM_TakePacketColumns)->Unit(benchmark::kMillisecond);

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

}   // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({{"BM_OpenDataSet", "BM_TakePacketColumns", "open of 100 000 fetched rows", 3.0,
                             "a copy of the packet whose columns are taken over as they are"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
