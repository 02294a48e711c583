// Another user's small fetch over gRPC while the daemon is under a flood,
// against the same fetch with the daemon otherwise idle: during slow client
// queries fired as fast as they come back by one session on 48 connections
// (and, for information, on 300), and during logins with random user names
// from 64 connections. The daemon
// is `vemora-appserver serve` on an SQLite store, started by this program
// with a call time limit of 2 s; each flood runs in a process of its own.
//
// A real server's flooding clients run on other machines: their own CPU
// must not be charged to the daemon. Of the CPUs this program may use (as
// taskset gives them), the daemon and the measured client take the first
// two, and the flood the others; with fewer than four the flood shares the
// daemon's, and the output says so.
#include "AppServerDaemon.h"
#include "GrpcAppServerClient.h"
#include "GrpcCodec.h"
#include "GrpcErrors.h"
#include "appserver.grpc.pb.h"
#include <grpcpp/grpcpp.h>
#include "NetworkBenchStore.h"
#include "NetworkLoad.h"
#include "RatioReporter.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <atomic>
#include <cstdio>
#include <csignal>
#include <sched.h>
#include <sys/prctl.h>
#include <thread>
#include <vector>

using namespace appserver;
using namespace networkbench;
namespace pb = ::vemora::appserver::v1;

namespace {

const QString kSlowQuery =
    QStringLiteral("SELECT count(*) FROM NM_PDIND a, NM_PDIND b, NM_PDIND c, NM_PDIND d, NM_PDIND e, NM_PDIND f");

// The CPUs of a set, as "0,1,4".
QString cpuList(const cpu_set_t& set)
{
    QStringList cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set))
            cpus << QString::number(c);
    return cpus.join(QLatin1Char(','));
}

cpu_set_t cpuSetOf(const QString& list)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const QString& c : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        CPU_SET(c.toInt(), &set);
    return set;
}

// The daemon's and measured client's CPUs, and the flood's.
struct CpuSplit
{
    cpu_set_t served, flood;
    bool apart = false;
};

CpuSplit splitCpus()
{
    cpu_set_t all;
    CPU_ZERO(&all);
    sched_getaffinity(0, sizeof all, &all);
    CpuSplit split;
    split.served = all;
    split.flood = all;
    if (CPU_COUNT(&all) < 4)
        return split;
    CPU_ZERO(&split.served);
    CPU_ZERO(&split.flood);
    int taken = 0;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all))
            CPU_SET(c, taken++ < 2 ? &split.served : &split.flood);
    split.apart = true;
    return split;
}

// The CPU time a process has used so far, in clock ticks.
qint64 ownCpuTicksOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // After the command's name in parentheses: utime and stime are the
    // 12th and 13th fields from there.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : 0;
}

// ... with that of its children running (the daemon's password checks).
qint64 cpuTicksOf(qint64 pid)
{
    qint64 ticks = ownCpuTicksOf(pid);
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& thread : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks + "/" + thread + "/children");   // those that thread started
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& child : f.readAll().split(' '))
                if (!child.trimmed().isEmpty())
                    ticks += ownCpuTicksOf(child.trimmed().toLongLong());
    }
    return ticks;
}

struct Bench
{
    CpuSplit cpus;
    NetworkBenchStore store;
    AppServerDaemon daemon{"sqlite:" + store.file};
    std::shared_ptr<IAppServer> honest;
    QString token;
};
Bench* bench = nullptr;

// One call of a flood that ignores the server's delay to come back: gRPC's
// own stub, each call sent again as soon as it is answered.
class ImpatientCaller
{
public:
    explicit ImpatientCaller(const QString& address)
    {
        grpc::ChannelArguments args;
        args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);   // a connection of its own
        stub_ = pb::AppServer::NewStub(
            grpc::CreateCustomChannel(address.toStdString(), grpc::InsecureChannelCredentials(), args));
    }
    void fetch(const QString& token, const QString& provider, const QString& text)
    {
        pb::FetchRequest request;
        request.set_token(token.toStdString());
        request.set_provider(provider.toStdString());
        request.set_command_text(text.toStdString());
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
        context.AddMetadata(wire::kTokenKey, request.token());
        pb::DataPacket reply;
        stub_->Fetch(&context, request, &reply);
    }
    void openSession(const LoginRequest& login)
    {
        pb::OpenSessionRequest request;
        wire::encode(login, &request);
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
        pb::Session reply;
        stub_->OpenSession(&context, request, &reply);
    }

private:
    std::unique_ptr<pb::AppServer::Stub> stub_;
};

// The flood's calls, as the program runs them on threads of its own when
// started as `bench_gate_share flood KIND PACE ADDRESS TOKEN THREADS CPUS`,
// each thread on a connection of its own, until it is killed. PACE is
// "patient" (the system's own client, which waits as the server asks) or
// "impatient".
template <typename Caller>
void flood(const QString& kind, const QString& address, const QString& token, std::atomic<int>& guess)
{
    Caller s(address);
    for (;;) {
        try {
            if (kind == QLatin1String("slow-queries")) {
                s.fetch(token, "DtsPTemporal", kSlowQuery);
            } else {
                LoginRequest r = login(QStringLiteral("Z%1").arg(guess++ % 10000000));
                r.password = QStringLiteral("x");
                s.openSession(r);
            }
        } catch (const std::exception&) {
            // Refused or timed out: what a flood is for.
        }
    }
}

// The system's own client, as a flood uses it.
class PatientCaller
{
public:
    explicit PatientCaller(const QString& address) : client_(address) {}
    void fetch(const QString& token, const QString& provider, const QString& text)
    {
        client_.fetch(token, provider, text, {});
    }
    void openSession(const LoginRequest& login) { client_.openSession(login); }

private:
    GrpcAppServerClient client_;
};

int runFlood(const QStringList& args)
{
    const QString kind = args[2], pace = args[3], address = args[4], token = args[5];
    const cpu_set_t set = cpuSetOf(args[7]);
    sched_setaffinity(0, sizeof set, &set);   // before any thread of gRPC's or ours
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);   // gone with the program that started it
    std::vector<std::thread> flooders;
    std::atomic<int> guess{0};
    for (int i = 0; i < args[6].toInt(); ++i)
        flooders.emplace_back([&] {
            if (pace == QLatin1String("patient"))
                flood<PatientCaller>(kind, address, token, guess);
            else
                flood<ImpatientCaller>(kind, address, token, guess);
        });
    for (std::thread& t : flooders)
        t.join();
    return 0;
}

// The flood in a process of its own, so that its clients share nothing of
// this one (gRPC's threads of a process are shared by its channels), for as
// long as the object lives.
class Flood
{
public:
    Flood(const QString& kind, const QString& pace, const QString& token, int threads)
    {
        process_.start(QCoreApplication::applicationFilePath(), {"flood", kind, pace, bench->daemon.address(), token,
                                                                 QString::number(threads), cpuList(bench->cpus.flood)});
        process_.waitForStarted();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));   // under way before the measure
    }
    ~Flood()
    {
        process_.kill();
        process_.waitForFinished();
        settle();
    }

    // Until the daemon has done the calls the flood left queued: the next
    // measure, the idle one too, finds it idle.
    static void settle()
    {
        const qint64 pid = bench->daemon.processId();
        for (int i = 0; i < 100; ++i) {
            const qint64 before = cpuTicksOf(pid);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (cpuTicksOf(pid) - before <= 1)
                return;
        }
    }

private:
    QProcess process_;
};

void honestFetches(benchmark::State& state)
{
    const QVector<Param> params = rangesOf(kTypicalCompany);
    for (auto _ : state) {
        try {
            DataPacket p = bench->honest->fetch(bench->token, "DtsPNmPdind", QString(), params);
            if (p.rows.size() != kTypicalRanges)
                return state.SkipWithError("wrong row count");
            benchmark::DoNotOptimize(p);
        } catch (const std::exception& e) {
            return state.SkipWithError(e.what());
        }
    }
}

void BM_FetchAlone(benchmark::State& state) { honestFetches(state); }

// One session's slow queries on 48 connections (or as many as given).
void duringSlowQueries(benchmark::State& state, const QString& pace, int connections = 48)
{
    std::shared_ptr<IAppServer> owner = std::make_shared<GrpcAppServerClient>(bench->daemon.address());
    QString token;
    try {
        token = owner->openSession(login(loadUser(0))).token;
    } catch (const std::exception& e) {
        return state.SkipWithError(e.what());
    }
    {
        const Flood flood("slow-queries", pace, token, connections);
        honestFetches(state);
    }
    try {
        owner->closeSession(token);   // the user's sessions are bounded
    } catch (const std::exception&) {}
}

// Logins with random names from 64 connections.
void duringLoginFlood(benchmark::State& state, const QString& pace)
{
    const Flood flood("logins", pace, QString(), 64);
    honestFetches(state);
}

void BM_FetchDuringSlowQueries(benchmark::State& state) { duringSlowQueries(state, "patient"); }
void BM_FetchDuringLoginFlood(benchmark::State& state) { duringLoginFlood(state, "patient"); }
void BM_FetchDuringImpatientSlowQueries(benchmark::State& state) { duringSlowQueries(state, "impatient"); }
// Many more refused calls at once: what a determined client can send.
void BM_FetchDuringWideImpatientSlowQueries(benchmark::State& state) { duringSlowQueries(state, "impatient", 300); }
void BM_FetchDuringImpatientLoginFlood(benchmark::State& state) { duringLoginFlood(state, "impatient"); }

BENCHMARK(BM_FetchAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FetchDuringSlowQueries)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FetchDuringLoginFlood)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FetchDuringImpatientSlowQueries)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FetchDuringWideImpatientSlowQueries)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FetchDuringImpatientLoginFlood)->Unit(benchmark::kMicrosecond)->UseRealTime();

}   // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 8 && args[1] == QLatin1String("flood"))
        return runFlood(args);
    benchmark::Initialize(&argc, argv);
    Bench b;
    b.cpus = splitCpus();
    // The daemon started below, and gRPC's threads of this process, run
    // where this thread does.
    sched_setaffinity(0, sizeof b.cpus.served, &b.cpus.served);
    if (!b.daemon.start(0, {"--call-time-limit-ms", "2000"})) {
        std::fprintf(stderr, "%s\n", qPrintable(b.daemon.error()));
        return 1;
    }
    try {
        b.honest = std::make_shared<GrpcAppServerClient>(b.daemon.address());
        b.token = b.honest->openSession(login(kMeasureUser)).token;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    bench = &b;
    RatioReporter reporter({
        {"BM_FetchDuringSlowQueries/real_time", "BM_FetchAlone/real_time",
         "another user's fetch of 100 ranges during one session's flood of slow queries", 2.0},
        {"BM_FetchDuringLoginFlood/real_time", "BM_FetchAlone/real_time",
         "another user's fetch of 100 ranges during a flood of logins with random names", 2.0},
        {"BM_FetchDuringImpatientSlowQueries/real_time", "BM_FetchAlone/real_time",
         "the same during slow queries whose clients ignore the server's delay to come back", 2.0},
        {"BM_FetchDuringImpatientLoginFlood/real_time", "BM_FetchAlone/real_time",
         "the same during logins whose clients ignore the server's delay to come back", 2.0},
        {"BM_FetchDuringWideImpatientSlowQueries/real_time", "BM_FetchAlone/real_time",
         "the same during slow queries ignoring the delay on 300 connections", 0},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("Baseline: BM_FetchAlone, the same fetch over gRPC on loopback with the daemon otherwise idle.\n");
    if (b.cpus.apart)
        std::printf("CPUs: the daemon and the measured client on %s, the flood's clients on %s.\n",
                    qPrintable(cpuList(b.cpus.served)), qPrintable(cpuList(b.cpus.flood)));
    else
        std::printf("CPUs: the daemon, the measured client and the flood's clients all on %s (fewer than 4 "
                    "given): the flood's own CPU is charged to the daemon, as no real server's would be.\n",
                    qPrintable(cpuList(b.cpus.served)));
    bench = nullptr;
    return 0;
}
