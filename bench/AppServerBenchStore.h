#pragma once
#include "IAppServer.h"
#include <QTemporaryDir>
#include "RatioReporter.h"
#include <map>
#include <memory>
#include <string>

// A store in a temporary folder holding `ranges` ranges of company 1 and a
// logged-in session on it.
struct BenchStore
{
    explicit BenchStore(int ranges);
    ~BenchStore();

    QTemporaryDir dir;
    QString file;
    std::shared_ptr<appserver::IAppServer> server;
    QString token;

    static BenchStore& shared(int ranges);   // one per program
};

int runBenchmarks(int argc, char** argv, RatioReporter& reporter);
