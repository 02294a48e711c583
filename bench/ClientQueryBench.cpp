// A client's own query text through the guard (company views, authorizer,
// the check of the compiled program's cursors, limits) against the same
// text compiled and read with the bare sqlite3 C API on a read-only
// connection: what the guard costs a query that the module sends.
#include "AppServerBenchStore.h"
#include <QFile>
#include <sqlite3.h>
#include <vector>

using namespace appserver;

namespace {
constexpr int kRows = 200;
const char* const kText = "SELECT * FROM NM_PDIND WHERE COD_EMPR = 1 ORDER BY INF_ANOS, SUP_ANOS";

void BM_RawSqliteClientText(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(BenchStore::shared(kRows).file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        // Compiled anew each time, as a client's text is.
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, kText, -1, &st, nullptr);
        std::vector<double> numbers;
        std::vector<std::string> texts;
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                    texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
                else
                    numbers.push_back(sqlite3_column_double(st, c));
            }
            ++rows;
        }
        sqlite3_finalize(st);
        if (rows != kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(numbers);
        benchmark::DoNotOptimize(texts);
    }
    sqlite3_close(db);
}

void BM_GuardedClientQuery(benchmark::State& state)
{
    BenchStore& b = BenchStore::shared(kRows);
    for (auto _ : state) {
        DataPacket p = b.server->fetch(b.token, "DtsPTemporal", QString::fromLatin1(kText), {});
        if (p.rows.size() != kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(p);
    }
}

BENCHMARK(BM_RawSqliteClientText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GuardedClientQuery)->Unit(benchmark::kMicrosecond);
}   // namespace

int main(int argc, char** argv)
{
    RatioReporter r({{"BM_GuardedClientQuery", "BM_RawSqliteClientText", "client query of 200 ranges through the guard",
                      2.5, "the same text compiled and read with the sqlite3 C API, read only"}});
    return runBenchmarks(argc, argv, r);
}
