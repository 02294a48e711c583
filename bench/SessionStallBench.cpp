// A small fetch of one session while another session runs a long client
// query on the same server, against the same fetch with the server idle.
#include "AppServerBenchStore.h"
#include "AppServerCore.h"
#include <atomic>
#include <chrono>
#include <thread>

using namespace appserver;

namespace {
constexpr int kRows = 20;
// Eight copies of the ranges joined: far more rows than the time limit
// lets it count, so it runs until it is stopped, and again.
const char* const kLongQuery = "SELECT COUNT(*) FROM NM_PDIND a, NM_PDIND b, NM_PDIND c, NM_PDIND d, NM_PDIND e, "
                               "NM_PDIND f, NM_PDIND g, NM_PDIND h";

struct TwoSessions
{
    std::shared_ptr<IAppServer> server;
    QString fetching, querying;

    static TwoSessions& shared()
    {
        static TwoSessions t = [] {
            BenchStore& b = BenchStore::shared(kRows);
            ServerOptions o;
            o.clientQueryTimeLimitMs = 500;   // how long stopping the query may take
            TwoSessions s;
            s.server = createLocalAppServer(b.file, o);
            LoginRequest r;
            r.user = "BENCH";
            r.password = "clave de medición";
            r.serverGuid = "{14B17789-3B55-4642-B671-204E3665E5D5}";
            r.serverName = "VNmPinde.VNmPindeDMR";
            s.fetching = s.server->openSession(r).token;
            s.querying = s.server->openSession(r).token;
            return s;
        }();
        return t;
    }
};

void smallFetches(benchmark::State& state, TwoSessions& t)
{
    const QVector<Param> params{Param{"P_COD_EMPR", FieldType::Int16, 1}};
    for (auto _ : state) {
        DataPacket p = t.server->fetch(t.fetching, "DtsPNmPdind", QString(), params);
        if (p.rows.size() != kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(p);
    }
}

void BM_SmallFetchAlone(benchmark::State& state) { smallFetches(state, TwoSessions::shared()); }

void BM_SmallFetchBesideLongQuery(benchmark::State& state)
{
    TwoSessions& t = TwoSessions::shared();
    std::atomic<bool> stop{false}, running{false};
    std::atomic<int> stopped{0};
    std::thread longQueries([&] {
        while (!stop) {
            running = true;
            try {
                t.server->fetch(t.querying, "DtsPTemporal", QString::fromLatin1(kLongQuery), {});
            } catch (const AppServerError&) {
                ++stopped;   // at the time limit: run it again
            }
        }
    });
    while (!running)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));   // well into the query
    smallFetches(state, t);
    stop = true;
    longQueries.join();
    // Shows that the other session's query was running all along.
    state.counters["long_queries"] = double(stopped.load());
}

BENCHMARK(BM_SmallFetchAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmallFetchBesideLongQuery)->Unit(benchmark::kMicrosecond);
}   // namespace

int main(int argc, char** argv)
{
    RatioReporter r({{"BM_SmallFetchBesideLongQuery", "BM_SmallFetchAlone",
                      "small fetch of one session while another runs a long client query", 2.0}});
    return runBenchmarks(argc, argv, r);
}
