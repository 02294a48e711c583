/*
 * Registers the network measures with Google Benchmark and supplies the pairs that compare them.
 * Single fetches go through a session the caller has already opened, while each load thread logs
 * in through a LoadClient, loops on its own connection and logs out when its run ends. A wrong row
 * count or an exception marks the benchmark as skipped with an error. The pairs of loadRatios find
 * their results by name, so those names must follow the ones registered here, suffixes included.
 */
#include "NetworkLoad.h"
#include "GrpcAppServerClient.h"
#include <QFile>
#include <QRegularExpression>

using namespace appserver;

namespace networkbench {

// Any count other than kLargeRanges gives the typical company: 10 000 answers company 1, while 100
// and also 500 answer company 2.
int companyOf(int ranges) { return ranges == kLargeRanges ? kLargeCompany : kTypicalCompany; }

// Threads wrap round the users: 0 and 8 both get CARGA1, 63 gets CARGA8. With 64 threads that
// makes 8 sessions for each user.
QString loadUser(int thread) { return QStringLiteral("CARGA%1").arg(thread % kLoadUsers + 1); }

LoginRequest login(const QString& user)
{
    LoginRequest r;
    r.user = user;
    r.password = kPassword;
    r.serverGuid = "{14B17789-3B55-4642-B671-204E3665E5D5}";
    r.serverName = "VNmPinde.VNmPindeDMR";
    return r;
}

QVector<Param> rangesOf(int company) { return {Param{"P_COD_EMPR", FieldType::Int16, company}}; }

namespace {

// One client of the load: a connection and a session of its own, closed
// when the thread's run ends so that the users' sessions do not pile up
// across the runs.
struct LoadClient
{
    // Returns only with a token, or throws. A busy answer is recognised by the start of its
    // message, so this text must match the daemon's; any other error is passed on at once.
    LoadClient(const QString& address, int thread) : server(address)
    {
        // All the clients log in at the same moment: past the daemon's
        // queue of logins some are told it is busy, and try again.
        for (int attempt = 0; token.isEmpty(); ++attempt) {
            try {
                token = server.openSession(login(loadUser(thread))).token;
            } catch (const AppServerError& e) {
                // Attempts count from 0, so the 21st busy answer in a row is the one thrown.
                if (attempt >= 20 || !e.message().startsWith(QLatin1String("Servidor ocupado")))
                    throw;
            }
        }
    }
    ~LoadClient()
    {
        // An exception leaving a destructor would end the program, so a failed logout is dropped
        // and the run's figures stand.
        try {
            server.closeSession(token);
        } catch (const std::exception&) {}
    }
    GrpcAppServerClient server;
    // Empty until the login succeeds, which is what the constructor's loop tests.
    QString token;
};

// The benchmark's argument serves twice: it picks the company and is the row count each fetch must
// return. The parameters are built before the loop, so only the fetch, the check and the release
// of the packet are timed.
void fetchThrough(benchmark::State& state, IAppServer& server, const QString& token)
{
    const int ranges = int(state.range(0));
    const QVector<Param> params = rangesOf(companyOf(ranges));
    for (auto _ : state) {
        DataPacket p = server.fetch(token, "DtsPNmPdind", QString(), params);
        if (p.rows.size() != ranges)
            return state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(p);
    }
}

void fetchLoad(benchmark::State& state, const QString& address)
{
    try {
        // Login and logout fall outside the timed loop, and the client is destroyed on the early
        // return too.
        LoadClient c(address, state.thread_index());
        const QVector<Param> params = rangesOf(kTypicalCompany);
        for (auto _ : state) {
            DataPacket p = c.server.fetch(c.token, "DtsPNmPdind", QString(), params);
            if (p.rows.size() != kTypicalRanges)
                return state.SkipWithError("wrong row count");
            benchmark::DoNotOptimize(p);
        }
        // Google Benchmark adds up the items of all threads, so items_per_second is the throughput
        // of all the clients together.
        state.SetItemsProcessed(state.iterations());
    } catch (const std::exception& e) {
        // Caught here because an exception leaving a benchmark thread would end the whole program.
        state.SkipWithError(e.what());
    }
}

// Each client modifies a range of its own (RAN_FECH 1 → 2) and puts it back,
// two applies an iteration, so that no two clients conflict and every run
// leaves the rows as it found them.
void applyLoad(benchmark::State& state, const QString& address)
{
    try {
        LoadClient c(address, state.thread_index());
        const DataPacket start = c.server.fetch(c.token, "DtsPNmPdind", QString(), rangesOf(kTypicalCompany));
        const int ranFech = start.columnIndex("RAN_FECH");
        Delta there, back;
        // Both deltas take the columns of the fetched packet, so its rows can serve as old and new
        // values without reordering.
        there.columns = back.columns = start.columns;
        RowChange change;
        change.kind = ChangeKind::Modify;
        // The thread's index picks its row, so the company needs at least as many ranges as there
        // are threads (100 for 64 here), and every client must receive the rows in the same order
        // for the rows to be distinct.
        change.oldValues = start.rows.at(state.thread_index());
        change.newValues = change.oldValues;
        // 3 - x turns 1 into 2 and 2 into 1, so the new value differs from the stored one
        // whichever of the two is found.
        change.newValues[ranFech] = 3 - change.oldValues[ranFech].toInt();
        change.changed = QVector<bool>(start.columns.size(), false);
        change.changed[ranFech] = true;
        there.changes = {change};
        // The way back is the same change with its sides exchanged: its old values are exactly
        // what the first apply writes, so the two must be sent in this order.
        std::swap(change.oldValues, change.newValues);
        back.changes = {change};
        for (auto _ : state) {
            benchmark::DoNotOptimize(c.server.applyUpdates(c.token, "DtsPNmPdind", there));
            benchmark::DoNotOptimize(c.server.applyUpdates(c.token, "DtsPNmPdind", back));
        }
        state.SetItemsProcessed(2 * state.iterations());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

constexpr int kLoadThreads[] = {1, 8, 32, 64};

}   // namespace

void registerBenchmarks(const Endpoints& e, bool inProcessRealTime)
{
    auto* inProcess = benchmark::RegisterBenchmark(
        "BM_InProcessFetch", [&e](benchmark::State& s) { fetchThrough(s, *e.local, e.localToken); });
    inProcess->Arg(kTypicalRanges)->Arg(kLargeRanges)->Unit(benchmark::kMicrosecond);
    if (inProcessRealTime)
        inProcess->UseRealTime();
    // Wall time, because this thread mostly waits for the daemon and its own CPU time would leave
    // that work out. UseRealTime also adds "/real_time" to the benchmark's name.
    benchmark::RegisterBenchmark("BM_GrpcFetch",
                                 [&e](benchmark::State& s) { fetchThrough(s, *e.remote, e.remoteToken); })
        ->Arg(kTypicalRanges)
        ->Arg(kLargeRanges)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    auto* fetches =
        benchmark::RegisterBenchmark("BM_GrpcFetchLoad", [&e](benchmark::State& s) { fetchLoad(s, e.address); });
    auto* applies =
        benchmark::RegisterBenchmark("BM_GrpcApplyLoad", [&e](benchmark::State& s) { applyLoad(s, e.address); });
    for (auto* b : {fetches, applies}) {
        for (int n : kLoadThreads)
            b->Threads(n);
        b->Unit(benchmark::kMicrosecond)->UseRealTime();
    }
}

// The opener is copied into the benchmark and called once by each thread in each run, before the
// timed loop, so opening a connection is not counted and no reader is shared.
void registerLoadBaseline(std::function<BareReader()> open)
{
    auto* b = benchmark::RegisterBenchmark("BM_BareFetchLoad", [open](benchmark::State& state) {
        try {
            const BareReader read = open();
            for (auto _ : state)
                if (read(kTypicalCompany) != std::size_t(kTypicalRanges))
                    return state.SkipWithError("wrong row count");
            state.SetItemsProcessed(state.iterations());
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    });
    for (int n : kLoadThreads)
        b->Threads(n);
    b->Unit(benchmark::kMicrosecond)->UseRealTime();
}

std::vector<RatioReporter::Pair> loadRatios(const std::string& baselineIs)
{
    std::vector<RatioReporter::Pair> pairs;
    // The suffix repeats what Google Benchmark appends for UseRealTime and Threads, as in
    // "BM_BareFetchLoad/real_time/threads:8".
    for (int n : kLoadThreads) {
        std::string suffix = "/real_time/threads:";
        suffix += std::to_string(n);
        pairs.push_back({"BM_GrpcFetchLoad" + suffix, "BM_BareFetchLoad" + suffix,
                         "small fetches (" + std::to_string(kTypicalRanges) + " ranges) over gRPC from "
                             + std::to_string(n) + (n == 1 ? " client" : " clients at once"),
                         0, baselineIs + ", from as many threads, a connection each"});
    }
    RatioReporter::Pair perClients{"BM_GrpcFetchLoad/real_time/threads:8", "BM_GrpcFetchLoad/real_time/threads:64",
                                   "small-fetch throughput over gRPC at 8 clients over that at 64 clients", 1.0,
                                   "the same fetches from 64 clients at once"};
    // Compares throughputs instead of times: 9000 items per second at 8 clients over 10 000 at 64
    // gives 0.9, within the limit of 1.
    perClients.measuredCounter = perClients.baselineCounter = "items_per_second";
    pairs.push_back(perClients);
    return pairs;
}

// Takes the list from Linux's /proc: a line "Cpus_allowed_list: 2-3" answers "cpus 2-3". A process
// that has ended, or a system without /proc, answers "cpus ?" instead of failing.
std::string cpusOf(long pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return "cpus ?";
    // The multiline option lets ^ match at the start of each line, since the entry sits in the
    // middle of the file.
    static const QRegularExpression allowed(QStringLiteral("^Cpus_allowed_list:\\s*(\\S+)"),
                                            QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = allowed.match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? "cpus " + m.captured(1).toStdString() : "cpus ?";
}

}   // namespace networkbench
