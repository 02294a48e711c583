// The cut of the host's extra parameters: cost per character of the linear
// cut for growing texts, against the literal re-trim-and-rescan reading.
#include "LiteralExtraParameters.h"
#include "plugin/ExtraParameters.h"
#include "RatioReporter.h"
#include <benchmark/benchmark.h>
#include <QRandomGenerator>

namespace {
// Mixed words, AND conditions in quotes and unquoted, blanks of varying runs.
QString mixedText(qsizetype length)
{
    static const char* const pieces[] = {"k=5",      "\"AND x = 1\"",          "and",  "b",        "=",   "3",
                                         "COD_EMPR", "\"nombre con blancos\"", "ANDY", "ab\"cd\"", "x\ty"};
    QRandomGenerator rng(7);
    QString s;
    while (s.size() < length) {
        s += QString::fromUtf8(pieces[rng.bounded(int(std::size(pieces)))]);
        s += QString(1 + rng.bounded(2), u' ');
    }
    s.truncate(length);
    return s;
}

// Every iteration cuts the same number of characters, a short text as many
// times as it takes, so the times of two lengths compare per character.
constexpr qsizetype kCharsPerIteration = 32 << 10;

template <ExtraParameters (*Cut)(const QString&)>
void run(benchmark::State& state)
{
    const QString text = mixedText(state.range(0));
    const qsizetype repeats = kCharsPerIteration / text.size();
    for (auto _ : state)
        for (qsizetype i = 0; i < repeats; ++i)
            benchmark::DoNotOptimize(Cut(text));
    state.counters["ns_per_char"] =
        benchmark::Counter(double(state.iterations()) * double(repeats) * double(text.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

ExtraParameters literal(const QString& s) { return literalExtraParameters(s); }

void BM_Linear(benchmark::State& s) { run<parseExtraParameters>(s); }
void BM_Literal(benchmark::State& s) { run<literal>(s); }
BENCHMARK(BM_Linear)->Arg(1 << 10)->Arg(4 << 10)->Arg(32 << 10);
BENCHMARK(BM_Literal)->Arg(1 << 10)->Arg(4 << 10)->Arg(32 << 10);

}   // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The literal reading's ns_per_char in the table shows what the linear
    // cut saves.
    RatioReporter reporter(
        {{"BM_Linear/32768", "BM_Linear/1024", "linear cut per character, 32 Ki text over 1 Ki", 1.5}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
