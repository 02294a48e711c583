// Another user's small fetch over gRPC while the daemon is under a flood,
// against the same fetch with the daemon otherwise idle: during slow client
// queries fired as fast as they come back by one session on 48 connections,
// and during logins with random user names from 64 connections. The daemon
// is `vemora-appserver serve` on an SQLite store, started by this program
// with a call time limit of 2 s; each flood runs in a process of its own.
#include "AppServerDaemon.h"
#include "GrpcAppServerClient.h"
#include "NetworkBenchStore.h"
#include "NetworkLoad.h"
#include "RatioReporter.h"
#include <QCoreApplication>
#include <QProcess>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace appserver;
using namespace networkbench;

namespace {

const QString kSlowQuery =
    QStringLiteral("SELECT count(*) FROM NM_PDIND a, NM_PDIND b, NM_PDIND c, NM_PDIND d, NM_PDIND e, NM_PDIND f");

struct Bench
{
    NetworkBenchStore store;
    AppServerDaemon daemon{"sqlite:" + store.file};
    std::shared_ptr<IAppServer> honest;
    QString token;
};
Bench* bench = nullptr;

// The flood's calls, as the program runs them on threads of its own when
// started as `bench_gate_share flood KIND ADDRESS TOKEN THREADS`, each
// thread on a connection of its own, until it is killed.
int runFlood(const QString& kind, const QString& address, const QString& token, int threads)
{
    std::vector<std::thread> flooders;
    std::atomic<int> guess{0};
    for (int i = 0; i < threads; ++i)
        flooders.emplace_back([&] {
            GrpcAppServerClient s(address);
            for (;;) {
                try {
                    if (kind == QLatin1String("slow-queries")) {
                        s.fetch(token, "DtsPTemporal", kSlowQuery, {});
                    } else {
                        LoginRequest r = login(QStringLiteral("Z%1").arg(guess++ % 10000000));
                        r.password = QStringLiteral("x");
                        s.openSession(r);
                    }
                } catch (const std::exception&) {
                    // Refused or timed out: what a flood is for.
                }
            }
        });
    for (std::thread& t : flooders)
        t.join();
    return 0;
}

// The flood in a process of its own, so that its clients share nothing of
// this one (gRPC's threads of a process are shared by its channels), for as
// long as the object lives.
class Flood
{
public:
    Flood(const QString& kind, const QString& token, int threads)
    {
        process_.start(QCoreApplication::applicationFilePath(),
                       {"flood", kind, bench->daemon.address(), token, QString::number(threads)});
        process_.waitForStarted();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));   // under way before the measure
    }
    ~Flood()
    {
        process_.kill();
        process_.waitForFinished();
    }

private:
    QProcess process_;
};

void honestFetches(benchmark::State& state)
{
    const QVector<Param> params = rangesOf(kTypicalCompany);
    for (auto _ : state) {
        try {
            DataPacket p = bench->honest->fetch(bench->token, "DtsPNmPdind", QString(), params);
            if (p.rows.size() != kTypicalRanges)
                return state.SkipWithError("wrong row count");
            benchmark::DoNotOptimize(p);
        } catch (const std::exception& e) {
            return state.SkipWithError(e.what());
        }
    }
}

void BM_FetchAlone(benchmark::State& state) { honestFetches(state); }

void BM_FetchDuringSlowQueries(benchmark::State& state)
{
    std::shared_ptr<IAppServer> owner = std::make_shared<GrpcAppServerClient>(bench->daemon.address());
    const QString token = owner->openSession(login(loadUser(0))).token;
    const Flood flood("slow-queries", token, 48);
    honestFetches(state);
}

void BM_FetchDuringLoginFlood(benchmark::State& state)
{
    const Flood flood("logins", QString(), 64);
    honestFetches(state);
}

BENCHMARK(BM_FetchAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FetchDuringSlowQueries)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FetchDuringLoginFlood)->Unit(benchmark::kMicrosecond)->UseRealTime();

}   // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args[1] == QLatin1String("flood"))
        return runFlood(args[2], args[3], args[4], args[5].toInt());
    benchmark::Initialize(&argc, argv);
    Bench b;
    if (!b.daemon.start(0, {"--call-time-limit-ms", "2000"})) {
        std::fprintf(stderr, "%s\n", qPrintable(b.daemon.error()));
        return 1;
    }
    try {
        b.honest = std::make_shared<GrpcAppServerClient>(b.daemon.address());
        b.token = b.honest->openSession(login(kMeasureUser)).token;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    bench = &b;
    RatioReporter reporter({
        {"BM_FetchDuringSlowQueries/real_time", "BM_FetchAlone/real_time",
         "another user's fetch of 100 ranges during one session's flood of slow queries", 2.0},
        {"BM_FetchDuringLoginFlood/real_time", "BM_FetchAlone/real_time",
         "another user's fetch of 100 ranges during a flood of logins with random names", 2.0},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("Baseline: BM_FetchAlone, the same fetch over gRPC on loopback with the daemon otherwise idle.\n");
    bench = nullptr;
    return 0;
}
