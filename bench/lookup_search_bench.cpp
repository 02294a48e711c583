// One key press of the lookup's incremental search over 100 000 fetched
// rows (the key's conversion and the partial, case-insensitive locate),
// against a hand-written scan of the same rows in the same run.
#include "AppServerCore.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "lookup/SearchKey.h"
#include "StoreAdmin.h"
#include <QCoreApplication>
#include <QTemporaryDir>
#include "RatioReporter.h"
#include "TightScan.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

// Times two searches for the same typed text over one set of fetched rows: the data set's own
// partial Locate, key conversion included, and the plain scan from tightscan. Rows fills a
// temporary store, fetches it through an in-process server and copies the name column into a list,
// so both benchmarks read the same texts in the same order. The one instance behind rows() is
// shared, and main builds it before the run. Each benchmark checks after its loop where its search
// ended.
constexpr int kCompanies = 4;
constexpr int kPerCompany = 25000;   // the code column is a 16-bit integer
// The last row's name: the search has to walk nearly every row.
const QString kTyped = QStringLiteral("tipo 4-2499");

struct Rows
{
    // Members are destroyed in reverse order, so the data set goes before the connection it points
    // to, and the folder holding the store goes last.
    QTemporaryDir dir;
    std::shared_ptr<appserver::IAppServer> server;
    SDCOMConnection connection;
    SClientDataSet dataSet;
    QStringList names;   // the same rows, for the hand-written scan

    Rows()
    {
        const QString file = dir.filePath("bench.db");
        {
            // The inner block ends the admin's life before the server is created over the same
            // file.
            appserver::StoreAdmin admin(file);
            admin.upgrade();
            admin.addUser({"BENCH", "Banco de pruebas", "A", {1, 2, 3, 4}}, "clave-bench",
                          appserver::HashCost::Minimal);
            // Each arg() call fills the lowest-numbered marker left, so %1 becomes 25000 and %2
            // becomes 4, and the %05d meant for SQLite's printf survives.
            admin.runScript(
                QStringLiteral("INSERT INTO NM_TINDE (COD_EMPR, NOM_TIND, COD_TIND) "
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1), "
                               "e(c) AS (SELECT 1 UNION ALL SELECT c + 1 FROM e WHERE c < %2) "
                               "SELECT c, 'TIPO ' || c || '-' || printf('%05d', i), i FROM e, n;")
                    .arg(kPerCompany)
                    .arg(kCompanies));
        }
        server = appserver::createLocalAppServer(file);
        connection.setServerGUID("{14B17789-3B55-4642-B671-204E3665E5D5}");
        connection.setServerName("VNmPinde.VNmPindeDMR");
        appserver::LoginRequest login;
        login.user = "BENCH";
        login.password = "clave-bench";
        connection.setAppServer(server, login);
        dataSet.setProviderName("DtsPTemporal");
        dataSet.setRemoteServer(&connection);
        dataSet.setCommandText("select cod_tind, nom_tind from nm_tinde order by cod_empr, cod_tind");
        dataSet.open();
        const int col = dataSet.FieldByName("nom_tind")->Index();
        for (int r = 0; r < dataSet.recordCount(); ++r)
            names << dataSet.valueAt(r, col).toString();
    }
};

Rows& rows()
{
    static Rows r;
    return r;
}

void BM_KeyPressLocate(benchmark::State& state)
{
    Rows& r = rows();
    TField* column = r.dataSet.FieldByName("nom_tind");
    for (auto _ : state) {
        // Puts every pass back on the first record, so that a pass does not start where the last
        // one ended; its cost is part of the timing.
        r.dataSet.first();
        const QVariant key = searchKeyFor(kTyped, column->Value());
        const bool found =
            r.dataSet.Locate("nom_tind", QVariantList{key}, LocateOption::CaseInsensitive | LocateOption::PartialKey);
        benchmark::DoNotOptimize(found);
    }
    // The first match is TIPO 4-24990, at index 75000 + 24989 = 99989. The limit of 99900 leaves
    // slack but still catches a search that stopped early.
    if (r.dataSet.recNo() < r.dataSet.recordCount() - 100)
        state.SkipWithError("the key did not find the last rows");
    state.counters["rows"] = r.dataSet.recordCount();
}

void BM_HandWrittenScan(benchmark::State& state)
{
    Rows& r = rows();
    int found = -1;
    for (auto _ : state) {
        found = tightscan::firstBeginningWith(r.names, kTyped);
        benchmark::DoNotOptimize(found);
    }
    // A scan without a match leaves -1, which this test catches too.
    if (found < r.names.size() - 100)
        state.SkipWithError("the scan did not find the last rows");
    state.counters["rows"] = r.names.size();
}

BENCHMARK(BM_HandWrittenScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyPressLocate)->Unit(benchmark::kMillisecond);

}   // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    rows();   // fetch once, outside the timings
    RatioReporter reporter({{"BM_KeyPressLocate", "BM_HandWrittenScan", "key press over 100 000 rows", 2.0,
                             "a tight case-folding scan of the same texts as QString"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
