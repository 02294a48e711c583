// Fetching 10 000 ranges through the provider against the same query read
// with a bare QSqlQuery loop.
#include "AppServerBenchStore.h"
#include <QSqlQuery>
#include <QSqlRecord>

using namespace appserver;

namespace {
constexpr int kRows = 10000;
const char* const kQuery =
    "SELECT ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG, RAN_FECH, "
    "RMT_PDIN FROM NM_PDIND WHERE COD_EMPR = ? ORDER BY COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG";

void BM_BareQSqlQuery(benchmark::State& state)
{
    BenchStore& b = BenchStore::shared(kRows);
    QSqlQuery q(b.bare);
    q.setForwardOnly(true);
    q.prepare(kQuery);
    for (auto _ : state) {
        q.bindValue(0, 1);
        q.exec();
        const int n = q.record().count();
        QVector<QVector<QVariant>> rows;
        while (q.next()) {
            QVector<QVariant> row(n);
            for (int i = 0; i < n; ++i)
                row[i] = q.value(i);
            rows.append(std::move(row));
        }
        if (rows.size() != kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
}

void BM_ProviderFetch(benchmark::State& state)
{
    BenchStore& b = BenchStore::shared(kRows);
    const QVector<Param> params{Param{"P_COD_EMPR", FieldType::Int16, 1}};
    for (auto _ : state) {
        DataPacket p = b.server->fetch(b.token, "DtsPNmPdind", QString(), params);
        if (p.rows.size() != kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(p);
    }
}

BENCHMARK(BM_BareQSqlQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProviderFetch)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RatioReporter r({{"BM_ProviderFetch", "BM_BareQSqlQuery", "fetch of 10 000 rows through DtsPNmPdind", 1.5}});
    return runBenchmarks(argc, argv, r);
}
