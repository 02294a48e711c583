// One fetch of a company's ranges (DtsPNmPdind with P_COD_EMPR) in process
// and over gRPC on loopback to a `vemora-appserver serve` daemon this
// program starts, against the bare read of the same rows from the same
// SQLite file (the sqlite3 C API, one prepared statement, the same values
// built); then the throughput of fetch and of apply over gRPC with 1, 8, 32
// and 64 clients at once, each with a connection and a session of its own,
// the fetches against the same bare read from as many threads.
//
// The same measures on a PostgreSQL store are bench_pg_fetch's.
#include "AppServerDaemon.h"
#include "GrpcAppServerClient.h"
#include "AppServerCore.h"
#include "NetworkBenchStore.h"
#include "NetworkLoad.h"
#include "RatioReporter.h"
#include "RawSqliteRanges.h"
#include "SqliteDb.h"
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

using namespace appserver;
using namespace networkbench;

namespace {

// What the run shares: the store, the daemon on it, the in-process core on
// the same file with a session, and a network client with a session.
struct Bench
{
    NetworkBenchStore store;
    AppServerDaemon daemon{"sqlite:" + store.file};
    networkbench::Endpoints servers;
};
Bench* bench = nullptr;

// The fastest fair bare read: the raw sqlite3 API on a read-only connection
// without its own mutex (as the server opens its store), the provider's
// query prepared once, each row's values into plain column arrays, as the
// server's packet keeps them.
void BM_BareSqliteFetch(benchmark::State& state)
{
    const int ranges = int(state.range(0));
    RawSqliteRanges bare(bench->store.file);
    for (auto _ : state) {
        RangeColumns rows = bare.read(companyOf(ranges));
        if (rows.size() != std::size_t(ranges))
            return state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows.codEmpr.data());
    }
}

BENCHMARK(BM_BareSqliteFetch)->Arg(kTypicalRanges)->Arg(kLargeRanges)->Unit(benchmark::kMicrosecond);

const char* const kBareLoad = "the sqlite3 C API's read of the same rows into column arrays";

std::vector<RatioReporter::Pair> ratios()
{
    std::vector<RatioReporter::Pair> pairs = loadRatios(kBareLoad);
    pairs.insert(
        pairs.begin(),
        {{"BM_GrpcFetch/100/real_time", "BM_BareSqliteFetch/100",
          "fetch of a company's 100 ranges over gRPC on loopback", 2.0},
         {"BM_InProcessFetch/100", "BM_BareSqliteFetch/100", "fetch of a company's 100 ranges in process", 0},
         {"BM_GrpcFetch/10000/real_time", "BM_BareSqliteFetch/10000",
          "fetch of a company's 10 000 ranges over gRPC on loopback", 2.0},
         {"BM_InProcessFetch/10000", "BM_BareSqliteFetch/10000", "fetch of a company's 10 000 ranges in process", 0}});
    return pairs;
}

}   // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Bench b;
    if (!b.daemon.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(b.daemon.error()));
        return 1;
    }
    try {
        b.servers.local = createLocalAppServer(b.store.file);
        b.servers.localToken = b.servers.local->openSession(login(kMeasureUser)).token;
        b.servers.remote = std::make_shared<GrpcAppServerClient>(b.daemon.address());
        b.servers.remoteToken = b.servers.remote->openSession(login(kMeasureUser)).token;
        b.servers.address = b.daemon.address();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    bench = &b;
    registerBenchmarks(b.servers, false);
    const QString file = b.store.file;
    registerLoadBaseline([file] {
        auto bare = std::make_shared<RawSqliteRanges>(file);
        return BareReader([bare](int company) { return bare->read(company).size(); });
    });
    RatioReporter reporter(ratios());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf(
        "Baseline: BM_BareSqliteFetch, the sqlite3 C API with one prepared statement on the same file, "
        "the values into plain column arrays; BM_BareFetchLoad, the same from as many threads, a connection each. Throughput: items_per_second, fetches of %d ranges or applies of one "
        "modified range, over gRPC on loopback to vemora-appserver serve.\n",
        kTypicalRanges);
    std::printf("Processors: this program and its gRPC client %s, the daemon %s.\n", cpusOf(getpid()).c_str(),
                cpusOf(b.daemon.processId()).c_str());
    bench = nullptr;
    return 0;
}
