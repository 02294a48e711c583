// A partial, case-insensitive locate over 100 000 texts (the lookup's
// incremental search), against a tight hand-written scan of the same texts
// as a vector of QString.
#include "DataSetBenchSupport.h"
#include "TightScan.h"
#include <QCoreApplication>

using namespace appserver;

namespace {

constexpr int kRows = 100000;
// The texts end in the row index padded to six digits, so 09999 first fits the start of 099990. A
// search from the top therefore passes 99990 rows before it finds one.
const QString kKey = QStringLiteral("nombre de prueba 09999");   // first found near the end

DataPacket namesPacket()
{
    DataPacket p;
    p.columns = {{"NOM_TIND", FieldType::String, 40, true, false, ProviderRole::WrittenCompared}};
    for (int i = 0; i < kRows; ++i)
        p.rows.push_back({QString("Nombre de Prueba %1").arg(i, 6, 10, QChar('0')).leftJustified(40)});
    return p;
}

// Built once on first use, so that both benchmarks search the same texts and neither times their
// making.
const DataPacket& packet()
{
    static const DataPacket p = namesPacket();
    return p;
}

void BM_HandWrittenScan(benchmark::State& state)
{
    // The texts are taken out of the packet before the loop, which leaves only the comparison in
    // the time.
    std::vector<QString> values;
    for (const Row& r : packet().rows)
        values.push_back(r[0].toString());
    int found = -1;
    for (auto _ : state) {
        found = tightscan::firstBeginningWith(values, kKey);
        benchmark::DoNotOptimize(found);
    }
    // Counted from 1, so index 99990 is reported as 99991 and a found of -1 as 0.
    state.counters["found_row"] = found + 1;
}
BENCHMARK(BM_HandWrittenScan)->Unit(benchmark::kMicrosecond);

void BM_LocatePartialCaseInsensitive(benchmark::State& state)
{
    // Declared before ds, which gets a plain pointer to it, so the connection is destroyed after
    // the dataset.
    auto connection = packetConnection(packet());
    SClientDataSet ds;   // no persistent fields: made from the column
    ds.setProviderName("DtsPTemporal");
    ds.setRemoteServer(connection.get());
    ds.open();
    const LocateOptions options = LocateOption::PartialKey | LocateOption::CaseInsensitive;
    for (auto _ : state)
        benchmark::DoNotOptimize(ds.Locate("NOM_TIND", {kKey}, options));
    state.counters["found_row"] = ds.recNo();
}
BENCHMARK(BM_LocatePartialCaseInsensitive)->Unit(benchmark::kMicrosecond);

}   // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(
        {{"BM_LocatePartialCaseInsensitive", "BM_HandWrittenScan", "partial case-insensitive locate over 100 000 texts",
          2.0, "a tight case-folding scan of the same texts as QString"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
