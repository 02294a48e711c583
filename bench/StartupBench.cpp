// Start-up of `vemora --demo`, a fresh process each time, to the first paint
// of its editor on a real X server, against a minimal Qt program that shows
// the same demo ranges in a QTableView on a QSqlQueryModel
// (bench_startup_baseline); the check of a password a person chose, at the
// store's argon2id cost for those, against 50 ms (beside it the same check
// in the daemon's helper process, and libsodium's own); and, in this
// process, a move to another parameter record with its repaint, against one
// 60 Hz frame.
//
// Both programs run on a private Xvfb, whose root is black: a start ends when
// the X server shows the program's window painted across its middle, seen
// from outside the program, whatever it prints. The demo store and its login
// are made before any timing, in a folder of their own that both programs
// read. The two programs are started alternately, so that a slow moment of
// the machine falls on both; each repetition of a start-up benchmark is one
// of those starts, and the ratios are medians of them.
// VEMORA_BENCH_ARTIFACTS=DIR keeps a picture of each program's window as it
// was seen painted.
#include "Application.h"
#include "DemoStore.h"
#include "PasswordCheckProcess.h"
#include "PasswordHash.h"
#include "RatioReporter.h"
#include "SClientDataSet.h"
#include "Database.h"
#include "StoreAdmin.h"
#include "VErUrora.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <sodium.h>
#include <vector>
// Last: Xlib's macros (None, True, Status...) would clash with the others.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int kStarts = 15;
constexpr int kStartLimitMs = 30000;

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

// An X server of the benchmark's own, black where no window has painted.
class PrivateXServer
{
public:
    PrivateXServer()
    {
        xvfb_.start(QStringLiteral("Xvfb"),
                    {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-br", "-nolisten", "tcp", "-noreset"});
        QByteArray said;
        while (!said.contains('\n') && xvfb_.waitForReadyRead(10000))
            said += xvfb_.readAllStandardOutput();
        if (said.trimmed().isEmpty())
            return;
        name_ = QStringLiteral(":") + QString::fromLatin1(said.trimmed());
        display_ = XOpenDisplay(name_.toLatin1().constData());
    }
    ~PrivateXServer()
    {
        if (display_)
            XCloseDisplay(display_);
        xvfb_.terminate();
        xvfb_.waitForFinished(5000);
    }
    Display* display() const { return display_; }
    QString name() const { return name_; }

private:
    QProcess xvfb_;
    QString name_;
    Display* display_ = nullptr;
};

PrivateXServer& xServer()
{
    static PrivateXServer x;
    return x;
}

int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;   // a window gone between two requests counts as not there
}

// The mapped top-level window of the process, or 0 (there is no window
// manager: top-levels are children of the root).
Window topLevelOf(Display* dpy, qint64 pid)
{
    const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && !found; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data)
                == Success
            && data && count == 1 && format == 32 && *reinterpret_cast<long*>(data) == pid)
            found = children[i];
        if (data)
            XFree(data);
    }
    if (children)
        XFree(children);
    return found;
}

// How much of a line of the window's pixels is no longer the root's black.
double paintedShare(Display* dpy, Window w, int x, int y, unsigned width, unsigned height)
{
    XImage* image = XGetImage(dpy, w, x, y, width, height, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    long painted = 0;
    for (unsigned j = 0; j < height; ++j)
        for (unsigned i = 0; i < width; ++i)
            painted += XGetPixel(image, int(i), int(j)) != 0;
    XDestroyImage(image);
    return double(painted) / double(width * height);
}

// Painted across its middle, both ways: the whole window has had its first
// paint, not just a corner of it.
bool looksPainted(Display* dpy, Window w)
{
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy, w, &a) || a.width < 4 || a.height < 4)
        return false;
    return paintedShare(dpy, w, 0, a.height / 2, unsigned(a.width), 1) > 0.5
           && paintedShare(dpy, w, a.width / 2, 0, 1, unsigned(a.height)) > 0.5;
}

void keepPicture(Display* dpy, Window w, const QString& program)
{
    const QString folder = qEnvironmentVariable("VEMORA_BENCH_ARTIFACTS");
    XWindowAttributes a{};
    if (folder.isEmpty() || !QDir().mkpath(folder) || !XGetWindowAttributes(dpy, w, &a))
        return;
    XImage* x = XGetImage(dpy, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!x)
        return;
    if (x->bits_per_pixel == 32)
        QImage(reinterpret_cast<const uchar*>(x->data), a.width, a.height, x->bytes_per_line, QImage::Format_RGB32)
            .save(QDir(folder).filePath(QFileInfo(program).fileName() + QStringLiteral("-primera-pintura.png")));
    XDestroyImage(x);
}

// The shared libraries a process has mapped.
int librariesOf(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return 0;
    QSet<QByteArray> paths;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.contains(".so"))
            paths.insert(line.mid(slash));
    }
    return int(paths.size());
}

// The processor time a process has had so far, all its threads, in seconds:
// the work to the first paint, whatever else the machine runs meanwhile.
double processorSecondsOf(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    double seconds = 0;
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(id + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            seconds += stat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return seconds;
}

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), demo().home.path());
    env.insert(QStringLiteral("DISPLAY"), xServer().name());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("VEMORA_PASSWORD"));
    return env;
}

struct Start
{
    double seconds = -1;
    double processorSeconds = 0;
    int libraries = 0;
};

// From the start of the program to its window seen painted; the process is
// ended afterwards, outside the time.
Start firstPaint(const QString& program, const QStringList& args, bool picture)
{
    Display* dpy = xServer().display();
    Start start;
    QProcess p;
    p.setProcessEnvironment(childEnvironment());
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    if (!p.waitForStarted(kStartLimitMs))
        return start;
    Window w = 0;
    while (clock.elapsed() < kStartLimitMs && p.state() == QProcess::Running) {
        if (!w)
            w = topLevelOf(dpy, p.processId());
        if (w && looksPainted(dpy, w)) {
            start.seconds = double(clock.nsecsElapsed()) / 1e9;
            start.processorSeconds = processorSecondsOf(p.processId());
            start.libraries = librariesOf(p.processId());
            if (picture)
                keepPicture(dpy, w, program);
            break;
        }
        QThread::usleep(500);
    }
    p.terminate();
    if (!p.waitForFinished(10000))
        p.kill();
    p.waitForFinished(10000);
    if (start.seconds < 0)
        std::fprintf(stderr, "%s never painted:\n%s\n", qPrintable(program), p.readAll().constData());
    // Its window gone, the root is black again for the next start.
    XSync(dpy, False);
    return start;
}

struct StartTimes
{
    std::vector<Start> host, baseline;
};

// Both programs, alternately, started once for every benchmark that reads them.
const StartTimes& startTimes()
{
    static const StartTimes t = [] {
        StartTimes s;
        if (!xServer().display())
            return s;
        XSetErrorHandler(ignoreXErrors);
        const QString store = demo().login.storeFile;
        for (int i = 0; i < kStarts; ++i) {
            s.host.push_back(firstPaint(besideMe("vemora"), {"--demo", "--size", "1000x700"}, i == 0));
            s.baseline.push_back(
                firstPaint(besideMe("bench_startup_baseline"), {store, QString::number(demo().login.company)}, i == 0));
        }
        return s;
    }();
    return t;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double timeOf(const std::function<bool()>& check)
{
    QElapsedTimer clock;
    clock.start();
    benchmark::DoNotOptimize(check());
    return double(clock.nsecsElapsed()) / 1e9;
}

// Each time a password check takes, hash against password.
std::vector<double> timedChecks(const QString& hash, const QString& password)
{
    std::vector<double> t;
    for (int i = 0; i < kStarts && !hash.isEmpty(); ++i)
        t.push_back(timeOf([&] { return appserver::verifyPassword(hash, password); }));
    return t;
}

// The demo login's own check, as the store keeps its hash (the cost of a
// password the system drew itself): what `vemora --demo` spends on it.
const std::vector<double>& demoPasswordChecks()
{
    static const std::vector<double> times = [] {
        QString hash;
        {
            appserver::StoreAdmin admin(demo().login.storeFile);
            appserver::store::Statement& q = admin.db().cached(
                QStringLiteral("SELECT CLA_USUA FROM GN_USUAR WHERE COD_USUA = '%1'").arg(demo().login.user));
            if (q.step())
                hash = q.value(0, appserver::FieldType::String).toString();
            q.reset();
        }
        return timedChecks(hash, demo().login.password);
    }();
    return times;
}

// The check of a password a person chose, at the cost the store hashes
// those at (argon2id, libsodium's interactive limits): as the server makes
// it in process; as the daemon asks its helper process for it; and as
// libsodium's crypto_pwhash_str_verify does it on the memory it maps
// itself, in 4 KiB pages (this program links the shared libsodium). The
// three alternate, so that a slow moment of the machine falls on all.
struct ChosenPasswordChecks
{
    std::vector<double> server, helper, libsodium;
};

const ChosenPasswordChecks& chosenPasswordChecks()
{
    static const ChosenPasswordChecks times = [] {
        ChosenPasswordChecks t;
        if (sodium_init() < 0)
            return t;
        const QString password = QStringLiteral("Nómina2027 de marzo");
        const QString hash = appserver::hashPassword(password, appserver::HashCost::Interactive);
        const QByteArray h = hash.toLatin1(), pw = password.toUtf8();
        appserver::PasswordCheckProcess helper(besideMe("vemora-appserver"), {QStringLiteral("check-passwords")});
        bool helperAnswers = true;
        try {
            helper.check(hash, password);   // started before the timing, as a daemon keeps it
        } catch (const std::exception&) {
            helperAnswers = false;
        }
        for (int i = 0; i < kStarts; ++i) {
            t.server.push_back(timeOf([&] { return appserver::verifyPassword(hash, password); }));
            if (helperAnswers)
                t.helper.push_back(timeOf([&] { return helper.check(hash, password); }));
            t.libsodium.push_back(timeOf(
                [&] { return crypto_pwhash_str_verify(h.constData(), pw.constData(), size_t(pw.size())) == 0; }));
        }
        return t;
    }();
    return times;
}

// Each repetition reports the next of the measured figures.
void report(benchmark::State& state, const std::vector<double>& figures, const char* missing)
{
    static std::map<const std::vector<double>*, size_t> next;
    const size_t i = next[&figures]++;
    if (i >= figures.size() || figures[i] < 0) {
        state.SkipWithError(missing);
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(figures[i]);
}

std::vector<double> secondsOf(const std::vector<Start>& starts)
{
    std::vector<double> s;
    for (const Start& st : starts)
        s.push_back(st.seconds);
    return s;
}

// What the program's starts had mapped and the processor time they took,
// the median of the starts.
void countStarts(benchmark::State& state, const std::vector<Start>& starts)
{
    if (starts.empty())
        return;
    std::vector<double> processor;
    for (const Start& st : starts)
        processor.push_back(st.processorSeconds);
    state.counters["libraries"] = starts.front().libraries;
    state.counters["cpu_ms"] = median(processor) * 1e3;
}

const char* const kNoStart = "a start never painted, or no Xvfb (its error stream is above)";

void BM_QtTableViewStartup(benchmark::State& state)
{
    static const std::vector<double> times = secondsOf(startTimes().baseline);
    report(state, times, kNoStart);
    countStarts(state, startTimes().baseline);
}
BENCHMARK(BM_QtTableViewStartup)->UseManualTime()->Iterations(1)->Repetitions(kStarts)->Unit(benchmark::kMillisecond);

void BM_VemoraDemoStartup(benchmark::State& state)
{
    static const std::vector<double> times = secondsOf(startTimes().host);
    report(state, times, kNoStart);
    countStarts(state, startTimes().host);
}
BENCHMARK(BM_VemoraDemoStartup)->UseManualTime()->Iterations(1)->Repetitions(kStarts)->Unit(benchmark::kMillisecond);

// The same starts less the median password check: what faster code could
// still take away.
void BM_VemoraDemoStartupWithoutPasswordCheck(benchmark::State& state)
{
    static const std::vector<double> times = [] {
        std::vector<double> t = secondsOf(startTimes().host);
        const double check = median(demoPasswordChecks());
        for (double& s : t)
            s = s < 0 ? s : s - check;
        return t;
    }();
    report(state, times, kNoStart);
}
BENCHMARK(BM_VemoraDemoStartupWithoutPasswordCheck)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kStarts)
    ->Unit(benchmark::kMillisecond);

void BM_DemoPasswordCheck(benchmark::State& state)
{
    report(state, demoPasswordChecks(), "the demo user's hash was not found in the store");
}
BENCHMARK(BM_DemoPasswordCheck)->UseManualTime()->Iterations(1)->Repetitions(kStarts)->Unit(benchmark::kMillisecond);

void BM_PasswordCheck(benchmark::State& state) { report(state, chosenPasswordChecks().server, "no check ran"); }
BENCHMARK(BM_PasswordCheck)->UseManualTime()->Iterations(1)->Repetitions(kStarts)->Unit(benchmark::kMillisecond);

void BM_PasswordCheckInHelperProcess(benchmark::State& state)
{
    report(state, chosenPasswordChecks().helper, "no helper process answered (vemora-appserver beside this program?)");
}
BENCHMARK(BM_PasswordCheckInHelperProcess)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kStarts)
    ->Unit(benchmark::kMillisecond);

void BM_LibsodiumPasswordCheckOnSmallPages(benchmark::State& state)
{
    report(state, chosenPasswordChecks().libsodium, "libsodium did not start");
}
BENCHMARK(BM_LibsodiumPasswordCheckOnSmallPages)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kStarts)
    ->Unit(benchmark::kMillisecond);

// What the password check may take.
void BM_PasswordCheckBudget(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(0.050);
}
BENCHMARK(BM_PasswordCheckBudget)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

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
        const std::u16string args[] = {u"local",
                                       d.storeFile.toStdU16String(),
                                       u"",
                                       d.user.toStdU16String(),
                                       d.password.toStdU16String(),
                                       QString::number(d.company).toStdU16String(),
                                       u"",
                                       u"1.0.0;2025-01-31"};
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

}   // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(
        {{"BM_VemoraDemoStartupWithoutPasswordCheck/iterations:1/repeats:15/manual_time",
          "BM_QtTableViewStartup/iterations:1/repeats:15/manual_time",
          "vemora --demo to its first painted editor under Xvfb, less its password check, vs a QTableView on a "
          "QSqlQueryModel",
          1.6},
         {"BM_VemoraDemoStartup/iterations:1/repeats:15/manual_time",
          "BM_QtTableViewStartup/iterations:1/repeats:15/manual_time",
          "vemora --demo to its first painted editor under Xvfb, password check included, vs a QTableView on a "
          "QSqlQueryModel",
          0},
         {"BM_PasswordCheck/iterations:1/repeats:15/manual_time", "BM_PasswordCheckBudget/iterations:1/manual_time",
          "a chosen password's check at the store's argon2id cost (libsodium's interactive limits) vs 50 ms", 1.0},
         {"BM_PasswordCheckInHelperProcess/iterations:1/repeats:15/manual_time",
          "BM_PasswordCheckBudget/iterations:1/manual_time",
          "the same check asked of the daemon's helper process (nice 19) vs 50 ms", 0},
         {"BM_PasswordCheck/iterations:1/repeats:15/manual_time",
          "BM_LibsodiumPasswordCheckOnSmallPages/iterations:1/repeats:15/manual_time",
          "a chosen password's check vs libsodium's crypto_pwhash_str_verify on the 4 KiB pages it maps itself", 0},
         {"BM_MoveToAnotherRecord/iterations:1/manual_time", "BM_Frame60Hz/iterations:1/manual_time",
          "move to another parameter record and repaint vs one 60 Hz frame (median of 60 moves)", 1.0}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    loadedEditor().reset();   // unloaded while the application still exists
    benchmark::Shutdown();
    return 0;
}
