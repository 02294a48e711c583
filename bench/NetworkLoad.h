#pragma once
#include "IAppServer.h"
#include <QString>
#include <benchmark/benchmark.h>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "RatioReporter.h"

// What the network benchmarks measure alike on any store: one fetch of a
// company's ranges in process and over gRPC, and the throughput of fetch and
// of apply with many gRPC clients at once, each with a connection and a
// session of its own. Each program makes a store with these companies and
// users, then registers the measures on its servers.
namespace networkbench {

inline constexpr int kLargeCompany = 1;   // a company with many ranges
inline constexpr int kLargeRanges = 10000;
inline constexpr int kTypicalCompany = 2;   // a company of the usual size
inline constexpr int kTypicalRanges = 100;
inline constexpr int kLoadUsers = 8;   // 64 clients: 8 sessions per user, the server's most
inline const QString kMeasureUser = QStringLiteral("MEDIDA");
inline const QString kPassword = QStringLiteral("clave de medición");   // of every user

int companyOf(int ranges);   // the company with that many ranges
QString loadUser(int thread);   // CARGA1 to CARGA8
appserver::LoginRequest login(const QString& user);
QVector<appserver::Param> rangesOf(int company);

// The servers measured: the core in this process and the daemon over gRPC,
// each with a session of kMeasureUser; the daemon's address for the load.
struct Endpoints
{
    std::shared_ptr<appserver::IAppServer> local;
    QString localToken;
    std::shared_ptr<appserver::IAppServer> remote;
    QString remoteToken;
    QString address;
};

// Registers BM_InProcessFetch and BM_GrpcFetch (of kTypicalRanges and
// kLargeRanges), BM_GrpcFetchLoad and BM_GrpcApplyLoad (1, 8, 32 and 64 clients)
// on endpoints, which must outlive the run. inProcessRealTime: the
// in-process fetch shares its work with a server process, whose time this
// process's clock does not see.
void registerBenchmarks(const Endpoints& endpoints, bool inProcessRealTime);

// The load's baseline: the same small fetches by the store's bare C API from
// as many threads (1, 8, 32 and 64), each with a connection of its own, as
// BM_BareFetchLoad. A reader answers the rows it read of a company's ranges;
// each thread opens its own.
using BareReader = std::function<std::size_t(int company)>;
void registerLoadBaseline(std::function<BareReader()> open);
// BM_GrpcFetchLoad against BM_BareFetchLoad at each number of clients, and
// its throughput at 8 clients over that at 64, which must stay at most 1:
// past the pool's width the clients wait for a connection, they do not
// cost one each.
std::vector<RatioReporter::Pair> loadRatios(const std::string& baselineIs);

// The processors each process runs on ("cpus 2-3"), named in the output so
// that a run can be told from another: a run pinned with taskset keeps the
// daemon this program starts on the same ones.
std::string cpusOf(long pid);

}   // namespace networkbench
