// Applying a delta of 1 000 modified ranges through the provider against a
// bare prepared-statement loop doing the same updates in one transaction,
// and against one that also writes the change-history rows.
#include "AppServerBenchStore.h"
#include <QSqlError>
#include <QSqlQuery>

using namespace appserver;

namespace {
constexpr int kRows = 1000;

// Each run flips RAN_FECH between 1 and 2, so every condition matches.
void BM_BarePreparedLoop(benchmark::State& state)
{
    BenchStore& b = BenchStore::shared(kRows);
    QSqlQuery q(b.bare);
    q.prepare("UPDATE NM_PDIND SET RAN_FECH = ?, ACT_USUA = ? WHERE COD_EMPR = ? AND INF_ANOS = ? AND "
              "SUP_ANOS = ? AND INF_SMLV = ? AND SUP_SMLV = ? AND COD_RANG = ? AND RAN_FECH = ?");
    static int from = 1;   // the rows' value, kept across the runs of this function
    for (auto _ : state) {
        const int to = 3 - from;
        b.bare.transaction();
        for (int i = 0; i < kRows; ++i) {
            const QVariant values[] = {to, "BENCH", 1, double(i), double(i + 1), 0.0, 10.0, 1, from};
            for (int k = 0; k < 9; ++k)
                q.bindValue(k, values[k]);
            if (!q.exec() || q.numRowsAffected() != 1)
                state.SkipWithError(("update failed: " + q.lastError().text()).toStdString().c_str());
        }
        b.bare.commit();
        from = to;
    }
}

// The same updates, and beside each the change-history row the provider
// writes for it (RAN_FECH's old and new value), in one transaction: the
// fair baseline now that the ranges are logged.
void BM_BarePreparedLoopWithHistory(benchmark::State& state)
{
    BenchStore& b = BenchStore::shared(kRows);
    QSqlQuery q(b.bare), h(b.bare), last(b.bare);
    q.prepare("UPDATE NM_PDIND SET RAN_FECH = ?, ACT_USUA = ? WHERE COD_EMPR = ? AND INF_ANOS = ? AND "
              "SUP_ANOS = ? AND INF_SMLV = ? AND SUP_SMLV = ? AND COD_RANG = ? AND RAN_FECH = ?");
    h.prepare("INSERT INTO GN_HISTO (NUM_HIST, COD_EMPR, TAB_HIST, LLA_HIST, OPE_HIST, CAM_HIST, ANT_HIST, "
              "NUE_HIST, ACT_USUA, ACT_HORA) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The rows' value as the other benchmarks left it.
    last.exec("SELECT RAN_FECH FROM NM_PDIND WHERE COD_EMPR = 1 AND INF_ANOS = 0");
    last.next();
    int from = last.value(0).toInt();
    last.finish();
    for (auto _ : state) {
        const int to = 3 - from;
        b.bare.transaction();
        last.exec("SELECT COALESCE(MAX(NUM_HIST), 0) FROM GN_HISTO");
        last.next();
        qint64 next = last.value(0).toLongLong() + 1;
        last.finish();
        for (int i = 0; i < kRows; ++i) {
            const QVariant values[] = {to, "BENCH", 1, double(i), double(i + 1), 0.0, 10.0, 1, from};
            for (int k = 0; k < 9; ++k)
                q.bindValue(k, values[k]);
            if (!q.exec() || q.numRowsAffected() != 1)
                state.SkipWithError(("update failed: " + q.lastError().text()).toStdString().c_str());
            const QVariant entry[] = {next++, 1, "NM_PDIND",
                                      QString("COD_EMPR=1;INF_ANOS=%1;SUP_ANOS=%2;INF_SMLV=0;SUP_SMLV=10;COD_RANG=1")
                                          .arg(i).arg(i + 1),
                                      "M", "RAN_FECH", QString::number(from), QString::number(to), "BENCH", 46000.5};
            for (int k = 0; k < 10; ++k)
                h.bindValue(k, entry[k]);
            if (!h.exec())
                state.SkipWithError(("history failed: " + h.lastError().text()).toStdString().c_str());
        }
        b.bare.commit();
        from = to;
    }
}

void BM_ProviderApply(benchmark::State& state)
{
    BenchStore& b = BenchStore::shared(kRows);
    const QVector<Param> params{Param{"P_COD_EMPR", FieldType::Int16, 1}};
    const DataPacket start = b.server->fetch(b.token, "DtsPNmPdind", QString(), params);
    const int ranFech = start.columnIndex("RAN_FECH");
    const int actUsua = start.columnIndex("ACT_USUA");
    // The two deltas that move every row 1 → 2 and 2 → 1.
    Delta flip[2];
    for (int d = 0; d < 2; ++d) {
        flip[d].columns = start.columns;
        for (const Row& r : start.rows) {
            RowChange c;
            c.kind = ChangeKind::Modify;
            c.oldValues = r;
            c.oldValues[ranFech] = d == 0 ? r[ranFech].toInt() : 3 - r[ranFech].toInt();
            c.newValues = c.oldValues;
            c.newValues[ranFech] = 3 - c.oldValues[ranFech].toInt();
            c.newValues[actUsua] = "BENCH";
            c.changed = QVector<bool>(start.columns.size(), false);
            c.changed[ranFech] = c.changed[actUsua] = true;
            flip[d].changes.append(c);
        }
    }
    int d = 0;
    for (auto _ : state) {
        ApplyResult r = b.server->applyUpdates(b.token, "DtsPNmPdind", flip[d]);
        benchmark::DoNotOptimize(r);
        d = 1 - d;
    }
    if (d == 1)   // leave the rows as found for the other benchmark
        b.server->applyUpdates(b.token, "DtsPNmPdind", flip[1]);
}

BENCHMARK(BM_BarePreparedLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePreparedLoopWithHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProviderApply)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RatioReporter r({{"BM_ProviderApply", "BM_BarePreparedLoop",
                       "apply of 1 000 modified ranges to DtsPNmPdind against the updates alone (the provider also "
                       "writes each change's history rows, which this baseline does not)",
                       0},
                     {"BM_ProviderApply", "BM_BarePreparedLoopWithHistory",
                      "apply of 1 000 modified ranges to DtsPNmPdind, against updates with their history rows", 2.0}});
    return runBenchmarks(argc, argv, r);
}
