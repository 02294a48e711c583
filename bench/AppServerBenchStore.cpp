/*
 * Sets up what a server benchmark needs: a temporary SQLite store with one company, one user and
 * the requested number of ranges, an in-process server on that file, and the token of a logged-in
 * session. The first shared() call builds it and later calls reuse it. runBenchmarks runs the
 * registered benchmarks and then drops it.
 */
#include "AppServerBenchStore.h"
#include "AppServerCore.h"
#include "SqliteDb.h"
#include "StoreAdmin.h"
#include <QCoreApplication>
#include <cstdio>

using namespace appserver;

BenchStore::BenchStore(int ranges)
{
    file = dir.filePath("bench.sqlite");
    {
        // The inner block ends the admin and its transaction before the server opens the same
        // file.
        StoreAdmin admin(file);
        admin.upgrade();
        admin.runScript("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) VALUES (1, 'B', 'Banco', 1)");
        admin.addUser({"BENCH", "Medición", "A", {1}}, "clave de medición", HashCost::Minimal);
        store::Transaction t(admin.db());
        store::Statement& s = admin.db().cached(
            "INSERT INTO NM_PDIND (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, "
            "COD_RANG, RAN_FECH, RMT_PDIN) VALUES ('BENCH', 45000.5, 'A', 1, ?, ?, 0, 10, 1, 1, ?)");
        for (int i = 0; i < ranges; ++i) {
            s.reset();
            s.bindAll({double(i), double(i + 1), i + 1});
            s.step();
        }
        s.reset();
        t.commit();
    }
    server = createLocalAppServer(file);
    LoginRequest r;
    r.user = "BENCH";
    r.password = "clave de medición";
    r.serverGuid = "{14B17789-3B55-4642-B671-204E3665E5D5}";
    r.serverName = "VNmPinde.VNmPindeDMR";
    token = server->openSession(r).token;
}

BenchStore::~BenchStore() = default;

namespace {
std::unique_ptr<BenchStore> sharedStore;
}

BenchStore& BenchStore::shared(int ranges)
{
    // Only the first call's count takes effect; a later call with another number gets the store
    // already built.
    if (!sharedStore)
        sharedStore = std::make_unique<BenchStore>(ranges);
    return *sharedStore;
}

int runBenchmarks(int argc, char** argv, RatioReporter& reporter)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Dropped here, while app still exists, and not at static destruction.
    sharedStore.reset();
    return 0;
}
