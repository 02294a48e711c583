// Fetching 10 000 ranges through the provider against the same query read
// with the bare sqlite3 C API into plain column arrays.
#include "AppServerBenchStore.h"
#include "RawSqliteRanges.h"

using namespace appserver;

namespace {
constexpr int kRows = 10000;

void BM_RawSqliteIntoColumns(benchmark::State& state)
{
    // The store and the reader are made before the loop, so neither filling the file nor opening
    // it counts in the time per read.
    RawSqliteRanges raw(BenchStore::shared(kRows).file);
    for (auto _ : state) {
        RangeColumns rows = raw.read(1);
        // A read that came back short would look fast, so the row count is checked on both sides
        // of the comparison.
        if (rows.size() != std::size_t(kRows))
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
}

void BM_ProviderFetch(benchmark::State& state)
{
    BenchStore& b = BenchStore::shared(kRows);
    // Company 1 here is the same one the bare baseline passes to read(1); the two must change
    // together or the ratio compares different rows.
    const QVector<Param> params{Param{"P_COD_EMPR", FieldType::Int16, 1}};
    for (auto _ : state) {
        DataPacket p = b.server->fetch(b.token, "DtsPNmPdind", QString(), params);
        if (p.rows.size() != kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(p);
    }
}

BENCHMARK(BM_RawSqliteIntoColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProviderFetch)->Unit(benchmark::kMillisecond);
}   // namespace

int main(int argc, char** argv)
{
    // The first two strings are the names under which BENCHMARK registers the functions above, so
    // renaming a function means changing them here too.
    RatioReporter r({{"BM_ProviderFetch", "BM_RawSqliteIntoColumns", "fetch of 10 000 rows through DtsPNmPdind", 1.5,
                      "the provider's query read with the sqlite3 C API into column arrays"}});
    return runBenchmarks(argc, argv, r);
}
