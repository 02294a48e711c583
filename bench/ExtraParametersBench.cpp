// The cut of the host's extra parameters: cost per character of the linear
// cut for growing texts, against the literal re-trim-and-rescan reading.
#include "LiteralExtraParameters.h"
#include "plugin/ExtraParameters.h"
#include <benchmark/benchmark.h>
#include <QRandomGenerator>
#include <cstdio>
#include <map>

namespace {
// Mixed words, AND conditions in quotes and unquoted, blanks of varying runs.
QString mixedText(qsizetype length)
{
    static const char* const pieces[] = {"k=5", "\"AND x = 1\"", "and", "b", "=", "3", "COD_EMPR",
                                         "\"nombre con blancos\"", "ANDY", "ab\"cd\"", "x\ty"};
    QRandomGenerator rng(7);
    QString s;
    while (s.size() < length) {
        s += QString::fromUtf8(pieces[rng.bounded(int(std::size(pieces)))]);
        s += QString(1 + rng.bounded(2), u' ');
    }
    s.truncate(length);
    return s;
}

template <ExtraParameters (*Cut)(const QString&)>
void run(benchmark::State& state)
{
    const QString text = mixedText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Cut(text));
    state.counters["ns_per_char"] =
        benchmark::Counter(double(state.iterations()) * double(text.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

ExtraParameters literal(const QString& s) { return literalExtraParameters(s); }

void BM_Linear(benchmark::State& s) { run<parseExtraParameters>(s); }
void BM_Literal(benchmark::State& s) { run<literal>(s); }
BENCHMARK(BM_Linear)->Arg(1 << 10)->Arg(4 << 10)->Arg(32 << 10);
BENCHMARK(BM_Literal)->Arg(1 << 10)->Arg(4 << 10)->Arg(32 << 10);

// Prints the figures that matter as ratios of runs of this program.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            auto it = r.counters.find("ns_per_char");
            if (it != r.counters.end())
                nsPerChar_[r.benchmark_name()] = it->second.value * 1e9;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto at = [&](const char* name) { return nsPerChar_.count(name) ? nsPerChar_[name] : 0.0; };
        const double l1 = at("BM_Linear/1024"), l32 = at("BM_Linear/32768");
        const double r1 = at("BM_Literal/1024"), r32 = at("BM_Literal/32768");
        if (l1 > 0 && l32 > 0)
            std::printf("linear ns/char, 32 Ki over 1 Ki: %.2fx (must stay within 1.5x)\n", l32 / l1);
        if (r1 > 0 && r32 > 0)
            std::printf("literal reading ns/char, 32 Ki over 1 Ki: %.2fx\n", r32 / r1);
        if (l32 > 0 && r32 > 0)
            std::printf("literal reading over linear cut at 32 Ki: %.1fx\n", r32 / l32);
    }

private:
    std::map<std::string, double> nsPerChar_;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
