#pragma once
#include "IAppServer.h"
#include <benchmark/benchmark.h>
#include <functional>

// What the network benchmarks measure alike on any store: one fetch through
// a server, and the throughput of fetch and of apply with many gRPC clients
// at once, each with a connection and a session of its own.
struct NetworkLoad
{
    QString address;                                       // the daemon's HOST:PORT
    std::function<appserver::LoginRequest(int thread)> login;
    QVector<appserver::Param> params;                      // of the company each client reads
    int rows = 0;                                          // that company's ranges
};

// Fetches DtsPNmPdind with params until the state ends; rows: what it must answer.
void fetchThrough(benchmark::State& state, appserver::IAppServer& server, const QString& token,
                  const QVector<appserver::Param>& params, int rows);
void fetchLoad(benchmark::State& state, const NetworkLoad& load);
// Each client modifies a range of its own (RAN_FECH 1 → 2) and puts it back,
// two applies an iteration, so that no two clients conflict and every run
// leaves the rows as it found them.
void applyLoad(benchmark::State& state, const NetworkLoad& load);
