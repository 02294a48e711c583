// The resident memory a `vemora-appserver serve` daemon keeps after large
// fetches: a fresh daemon on a store whose large company has 1 000 000
// ranges, its resident size read (VmRSS of /proc/PID/status) once its
// clients have logged in, then after one fetch of all those ranges
// (DtsPNmPdind, the provider's own query) and after four such fetches at
// once, each by a client of its own. The baseline is the same daemon's
// resident size before the first fetch; each repetition starts a daemon of
// its own.
//
// Each fetch reads the rows whole (at_once, a dataset with PacketRecords -1,
// as the module's are; within the daemon's result budget) or in parts of
// kPartRows (in_parts).
//
// The daemon serves the store on SQLite (BM_DaemonRss/sqlite/...) and, with
// VEMORA_BENCH_PG set (a PostgreSQL cluster's URI), a copy of it in a
// database of its own there (BM_DaemonRss/postgresql/...).
#include "AppServerDaemon.h"
#include "GrpcAppServerClient.h"
#include "NetworkBenchStore.h"
#include "NetworkLoad.h"
#include "PgTestDatabase.h"
#include "RatioReporter.h"
#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace appserver;
using namespace networkbench;

namespace {

constexpr int kRanges = 1000000;
constexpr int kParallel = 4;
constexpr int kPartRows = 50000;

// A store the daemons serve.
struct Store
{
    std::string name;   // in the benchmarks' names
    QString uri;
    std::string described;   // in the ratios' texts
};

// A field of /proc/PID/status in bytes (its figures are kB).
double statusBytes(qint64 pid, const char* field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return double(line.mid(int(qstrlen(field))).trimmed().split(' ').first().toULongLong()) * 1024;
    return 0;
}

// The resident size once it has settled: what the daemon gives back after a
// reply it gives back within moments, not at once.
double settledRss(qint64 pid)
{
    double last = statusBytes(pid, "VmRSS:");
    for (int i = 0; i < 30; ++i) {
        QThread::msleep(100);
        const double now = statusBytes(pid, "VmRSS:");
        if (std::abs(now - last) < 0.01 * last && i >= 3)
            return now;
        last = now;
    }
    return last;
}

// Every range of the large company, whole or in parts; the rows read.
qsizetype fetchAll(IAppServer& server, const QString& token, int partRows)
{
    DataPacket p = server.fetchFirst(token, "DtsPNmPdind", QString(), rangesOf(kLargeCompany), partRows);
    qsizetype rows = p.rows.size();
    while (!p.continuation.isEmpty()) {
        const QString next = p.continuation;
        p = DataPacket();
        p = server.fetchNext(token, next, partRows);
        rows += p.rows.size();
    }
    return rows;
}

void BM_DaemonRss(benchmark::State& state, const QString& storeUri, int partRows)
{
    for (auto _ : state) {
        AppServerDaemon daemon(storeUri);
        if (!daemon.start())
            return state.SkipWithError(qPrintable(daemon.error()));
        std::vector<std::unique_ptr<GrpcAppServerClient>> clients;
        std::vector<QString> tokens;
        for (int i = 0; i < kParallel; ++i) {
            clients.push_back(std::make_unique<GrpcAppServerClient>(daemon.address()));
            tokens.push_back(clients.back()->openSession(login(kMeasureUser)).token);
        }
        const qint64 pid = daemon.processId();
        const double before = settledRss(pid);
        if (fetchAll(*clients[0], tokens[0], partRows) != kRanges)
            return state.SkipWithError("wrong row count");
        const double afterOne = settledRss(pid);
        std::vector<std::thread> fetching;
        std::atomic<int> wrong{0};
        for (int i = 0; i < kParallel; ++i)
            fetching.emplace_back([&, i] {
                try {
                    if (fetchAll(*clients[size_t(i)], tokens[size_t(i)], partRows) != kRanges)
                        ++wrong;
                } catch (const std::exception&) {
                    ++wrong;
                }
            });
        for (std::thread& t : fetching)
            t.join();
        if (wrong)
            return state.SkipWithError("a parallel fetch failed");
        const double afterFour = settledRss(pid);
        state.counters["rss_before_mb"] = before / 1e6;
        state.counters["rss_after_one_mb"] = afterOne / 1e6;
        state.counters["rss_after_four_mb"] = afterFour / 1e6;
        state.counters["rss_peak_mb"] = statusBytes(pid, "VmHWM:") / 1e6;
    }
}

std::string benchmarkName(const Store& store, bool whole)
{
    return "BM_DaemonRss/" + store.name + (whole ? "/at_once" : "/in_parts");
}

std::vector<RatioReporter::Pair> ratios(const std::vector<Store>& stores)
{
    const char* const fresh = "the same fresh daemon's resident size before the first fetch";
    std::vector<RatioReporter::Pair> pairs;
    for (const Store& store : stores)
        for (const bool whole : {false, true}) {
            const std::string run = benchmarkName(store, whole) + "/iterations:1";
            const std::string how =
                " on " + store.described + (whole ? ", each read whole" : ", each read in parts of 50 000");
            pairs.push_back({run, run, "daemon's resident size after one fetch of 1 000 000 ranges" + how, 1.5, fresh,
                             1, "rss_after_one_mb", "rss_before_mb"});
            pairs.push_back({run, run, "daemon's resident size after four such fetches side by side" + how, 1.5, fresh,
                             1, "rss_after_four_mb", "rss_before_mb"});
        }
    return pairs;
}

}   // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    NetworkBenchStore s(kRanges);
    std::vector<Store> stores{{"sqlite", "sqlite:" + s.file, "SQLite"}};
    const QString cluster = qEnvironmentVariable("VEMORA_BENCH_PG");
    std::unique_ptr<PgTestDatabase> pg;
    if (!cluster.isEmpty()) {
        pg = std::make_unique<PgTestDatabase>(PgTestDatabase::Schema::Current, cluster);
        pg->copyFrom(s.file);
        stores.push_back({"postgresql", pg->uri(), "PostgreSQL"});
    }
    for (const Store& store : stores)
        for (const bool whole : {false, true})
            benchmark::RegisterBenchmark(benchmarkName(store, whole).c_str(), BM_DaemonRss, store.uri,
                                         whole ? 0 : kPartRows)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    RatioReporter reporter(ratios(stores));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("Baseline: the resident size (VmRSS) of a fresh vemora-appserver serve on the same store (%s) with "
                "its %d clients logged in, before the first fetch; measured: after one fetch of %d ranges over gRPC "
                "on loopback, and after %d such fetches at once, once the size has settled.\n",
                pg ? "SQLite, PostgreSQL" : "SQLite; PostgreSQL with VEMORA_BENCH_PG set", kParallel, kRanges,
                kParallel);
    return 0;
}
