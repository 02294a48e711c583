// Start-up of `vemora --demo`, a fresh process each time, to the first paint
// of its editor with the parameter record and its ranges, against a minimal
// Qt program that shows the same demo ranges in a QTableView on a
// QSqlQueryModel (bench_startup_baseline); and, in this process, a move to
// another parameter record with its repaint, against one 60 Hz frame.
//
// The demo store and its login are made before any timing, in a folder of
// their own that both programs read. Each start-up figure is the median of
// several starts; both programs are run alternately, so that a slow moment of
// the machine falls on both.
#include "Application.h"
#include "DemoStore.h"
#include "PasswordHash.h"
#include "RatioReporter.h"
#include "SClientDataSet.h"
#include "VErUrora.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <vector>

namespace {

constexpr int kStarts = 9;

QString besideMe(const char* name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

// The demo as `vemora --demo` finds it: $XDG_DATA_HOME/vemora/.
struct Demo
{
    QTemporaryDir home;
    appserver::DemoCredentials login;

    Demo()
    {
        const QString folder = home.filePath(QStringLiteral("vemora"));
        QDir().mkpath(folder);
        login = appserver::ensureDemoStore(folder + QStringLiteral("/demo.sqlite"),
                                           folder + QStringLiteral("/demo.password"));
    }
};

Demo& demo()
{
    static Demo d;
    return d;
}

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), demo().home.path());
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vemora.host.info=true"));
    env.remove(QStringLiteral("VEMORA_PASSWORD"));
    return env;
}

// Seconds from the start of the program to its "pintado" line; the process
// is ended afterwards, outside the time.
double secondsToFirstPaint(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(childEnvironment());
    p.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    QByteArray out;
    double seconds = -1;
    while (p.waitForReadyRead(30000)) {
        out += p.readAllStandardError();
        if (out.contains("pintado")) {
            seconds = double(clock.nsecsElapsed()) / 1e9;
            break;
        }
    }
    p.terminate();
    if (!p.waitForFinished(10000))
        p.kill();
    p.waitForFinished(10000);
    if (seconds < 0)
        std::fprintf(stderr, "%s never painted:\n%s\n", qPrintable(program), out.constData());
    return seconds;
}

struct StartTimes
{
    std::vector<double> host, baseline;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Both programs, alternately, measured once for the two benchmarks.
const StartTimes& startTimes()
{
    static const StartTimes t = [] {
        StartTimes s;
        const QString store = demo().login.storeFile;
        for (int i = 0; i < kStarts; ++i) {
            s.host.push_back(secondsToFirstPaint(besideMe("vemora"), {"--demo", "--size", "1000x700"}));
            s.baseline.push_back(
                secondsToFirstPaint(besideMe("bench_startup_baseline"), {store, QString::number(demo().login.company)}));
        }
        return s;
    }();
    return t;
}

void report(benchmark::State& state, const std::vector<double>& times)
{
    if (std::any_of(times.begin(), times.end(), [](double t) { return t < 0; })) {
        state.SkipWithError("a start never painted (its error stream is above)");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(median(times));
    state.counters["min_ms"] = *std::min_element(times.begin(), times.end()) * 1e3;
    state.counters["max_ms"] = *std::max_element(times.begin(), times.end()) * 1e3;
    state.counters["starts"] = double(times.size());
}

void BM_QtTableViewStartup(benchmark::State& state)
{
    report(state, startTimes().baseline);
}
BENCHMARK(BM_QtTableViewStartup)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_VemoraDemoStartup(benchmark::State& state)
{
    report(state, startTimes().host);
}
BENCHMARK(BM_VemoraDemoStartup)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The login's password check, the deliberately slow part of the start-up
// (argon2id at the interactive limits, 64 MiB): the share of the start-up
// that no faster code can take away.
std::vector<double> passwordChecks()
{
    static const std::vector<double> times = [] {
        const QString hash = appserver::hashPassword(demo().login.password);
        std::vector<double> t;
        for (int i = 0; i < kStarts; ++i) {
            QElapsedTimer clock;
            clock.start();
            benchmark::DoNotOptimize(appserver::verifyPassword(hash, demo().login.password));
            t.push_back(double(clock.nsecsElapsed()) / 1e9);
        }
        return t;
    }();
    return times;
}

void BM_PasswordCheck(benchmark::State& state)
{
    report(state, passwordChecks());
}
BENCHMARK(BM_PasswordCheck)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The module loaded here as a host loads it, its editor shown on the demo.
struct LoadedEditor
{
    void* lib = nullptr;
    decltype(&VOpUnLoadDll) unload = nullptr;
    QWidget* editor = nullptr;
    SClientDataSet* parameters = nullptr;

    LoadedEditor()
    {
        lib = dlopen(besideMe("VErUrora.so").toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return;
        auto load = reinterpret_cast<decltype(&VOpLoadDllW)>(dlsym(lib, "VOpLoadDllW"));
        unload = reinterpret_cast<decltype(&VOpUnLoadDll)>(dlsym(lib, "VOpUnLoadDll"));
        const appserver::DemoCredentials& d = demo().login;
        const std::u16string args[] = {u"local", d.storeFile.toStdU16String(), u"", d.user.toStdU16String(),
                                       d.password.toStdU16String(), QString::number(d.company).toStdU16String(),
                                       u"", u"1.0.0;2025-01-31"};
        editor = QWidget::find(load(0, args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str(),
                                    args[4].c_str(), args[5].c_str(), args[6].c_str(), args[7].c_str()));
        for (QObject* c : Application().components())
            if (auto* ds = c->findChild<SClientDataSet*>(QStringLiteral("QryNmPInde")))
                parameters = ds;
        if (editor) {
            editor->resize(1000, 700);
            editor->show();
            QCoreApplication::processEvents();
            editor->repaint();
        }
    }
    ~LoadedEditor()
    {
        if (unload)
            unload();
    }
};

// What a frame allows, as the baseline the move is reported against.
void BM_Frame60Hz(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(1.0 / 60.0);
}
BENCHMARK(BM_Frame60Hz)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int kMoves = 60;

std::unique_ptr<LoadedEditor>& loadedEditor()
{
    static std::unique_ptr<LoadedEditor> e;
    if (!e)
        e = std::make_unique<LoadedEditor>();
    return e;
}

// Next record (back to the first at the end): the ranges of its company
// re-open, the controls take the new values, and the whole editor repaints.
// The figure is the median of the moves.
void BM_MoveToAnotherRecord(benchmark::State& state)
{
    LoadedEditor& e = *loadedEditor();
    if (!e.editor || !e.parameters || e.parameters->recordCount() < 2) {
        state.SkipWithError("the editor or its parameter records did not load");
        return;
    }
    std::vector<double> moves;
    for (auto _ : state) {
        for (int i = 0; i < kMoves; ++i) {
            QElapsedTimer clock;
            clock.start();
            e.parameters->next();
            if (e.parameters->eof())
                e.parameters->first();
            QCoreApplication::processEvents();
            e.editor->repaint();
            moves.push_back(double(clock.nsecsElapsed()) / 1e9);
        }
        state.SetIterationTime(median(moves));
    }
    state.counters["records"] = double(e.parameters->recordCount());
    state.counters["max_ms"] = *std::max_element(moves.begin(), moves.end()) * 1e3;
}
BENCHMARK(BM_MoveToAnotherRecord)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(
        {{"BM_VemoraDemoStartup/iterations:1/manual_time", "BM_QtTableViewStartup/iterations:1/manual_time",
          "vemora --demo to its first painted editor vs a QTableView on a QSqlQueryModel (medians of 9 starts)",
          2.0},
         {"BM_MoveToAnotherRecord/iterations:1/manual_time", "BM_Frame60Hz/iterations:1/manual_time",
          "move to another parameter record and repaint vs one 60 Hz frame (median of 60 moves)", 1.0}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    loadedEditor().reset();   // unloaded while the application still exists
    const double host = median(startTimes().host), baseline = median(startTimes().baseline);
    const double check = median(passwordChecks());
    if (host > 0 && baseline > 0)
        std::printf("vemora --demo without its password check (%.1f ms of %.1f ms): %.2fx the baseline\n",
                    check * 1e3, host * 1e3, (host - check) / baseline);
    benchmark::Shutdown();
    return 0;
}
