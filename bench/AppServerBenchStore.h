#pragma once
#include "IAppServer.h"
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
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

// Prints how a measured path compares with its baseline.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter(std::string measured, std::string baseline, double limit, const char* what)
        : measured_(std::move(measured)), baseline_(std::move(baseline)), limit_(limit), what_(what) {}
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::string measured_, baseline_;
    double limit_;
    const char* what_;
    std::map<std::string, double> times_;
};

int runBenchmarks(int argc, char** argv, RatioReporter& reporter);
