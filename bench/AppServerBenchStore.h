#pragma once
#include "IAppServer.h"
#include <QSqlDatabase>
#include <QTemporaryDir>
#include "RatioReporter.h"
#include <map>
#include <memory>
#include <string>

// A store in a temporary folder holding `ranges` ranges of company 1, a
// logged-in session on it and a bare Qt SQL connection to the same file.
struct BenchStore
{
    explicit BenchStore(int ranges);
    ~BenchStore();

    QTemporaryDir dir;
    QString file;
    std::shared_ptr<appserver::IAppServer> server;
    QString token;
    QSqlDatabase bare;

    static BenchStore& shared(int ranges);   // one per program
};

int runBenchmarks(int argc, char** argv, RatioReporter& reporter);
