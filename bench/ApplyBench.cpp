// Applying a delta of 1 000 modified ranges through the provider against a
// bare loop of prepared statements (the sqlite3 C API) doing the same
// updates in one transaction, and against one that also writes the
// change-history rows. Each change is what the editor's post sends for a
// range another user stamped last: the edited field and the three audit
// stamps (user, time, state), of which the user, the time and the field
// differ, so three history rows a range. The same apply goes over gRPC on
// loopback to a daemon on the same file, against the same baseline, both as
// this client sends it (by column) and as an older one did (a message per
// value).
#include "AppServerBenchStore.h"
#include "AppServerDaemon.h"
#include "GrpcAppServerClient.h"
#include "GrpcCodec.h"
#include "GrpcErrors.h"
#include "appserver.grpc.pb.h"
#include <QFile>
#include <sqlite3.h>
#include <grpcpp/grpcpp.h>
#include <string>

using namespace appserver;

namespace {
constexpr int kRows = 1000;

const char* const kUpdate =
    "UPDATE NM_PDIND SET RAN_FECH = ?, ACT_USUA = ?, ACT_HORA = ?, ACT_ESTA = 'M' WHERE COD_EMPR = ? AND "
    "INF_ANOS = ? AND SUP_ANOS = ? AND INF_SMLV = ? AND SUP_SMLV = ? AND COD_RANG = ? AND RAN_FECH = ?";

// The two states a run flips every range between: RAN_FECH 1 or 2, and the
// stamps of the user who posted it (the bench store's rows start as state 1).
struct Stamp
{
    int ranFech;
    const char* user;
    double time;
    const char* timeText;   // as the history keeps it
};
constexpr Stamp kStamps[2] = {{1, "BENCH", 45000.5, "2023-03-15 12:00:00"},
                              {2, "EDITOR", 46000.25, "2025-12-09 06:00:00"}};
const Stamp& stampOf(int ranFech) { return kStamps[ranFech == 1 ? 0 : 1]; }

// The bench store's file opened a second time with the bare C API, as a
// program that writes these rows by hand would.
class RawDb
{
public:
    explicit RawDb(const QString& file)
    {
        sqlite3_open_v2(QFile::encodeName(file).constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr);
        sqlite3_busy_timeout(db_, 5000);
    }
    ~RawDb()
    {
        for (sqlite3_stmt* s : statements_)
            sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
        statements_.push_back(s);
        return s;
    }
    bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    int changes() const { return sqlite3_changes(db_); }
    const char* error() const { return sqlite3_errmsg(db_); }

private:
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

// One range's update, RAN_FECH from `from` to `to`.
bool update(RawDb& db, sqlite3_stmt* q, int i, int from, int to)
{
    const Stamp& now = stampOf(to);
    sqlite3_bind_int(q, 1, to);
    sqlite3_bind_text(q, 2, now.user, -1, SQLITE_STATIC);
    sqlite3_bind_double(q, 3, now.time);
    sqlite3_bind_int(q, 4, 1);
    sqlite3_bind_double(q, 5, double(i));
    sqlite3_bind_double(q, 6, double(i + 1));
    sqlite3_bind_double(q, 7, 0.0);
    sqlite3_bind_double(q, 8, 10.0);
    sqlite3_bind_int(q, 9, 1);
    sqlite3_bind_int(q, 10, from);
    const bool done = sqlite3_step(q) == SQLITE_DONE && db.changes() == 1;
    sqlite3_reset(q);
    return done;
}

// The rows' RAN_FECH as the last run left it.
int currentRanFech(RawDb& db)
{
    sqlite3_stmt* s = db.prepare("SELECT RAN_FECH FROM NM_PDIND WHERE COD_EMPR = 1 AND INF_ANOS = 0");
    sqlite3_step(s);
    const int v = sqlite3_column_int(s, 0);
    sqlite3_reset(s);
    return v;
}

// Each run flips RAN_FECH between 1 and 2, so every condition matches.
void BM_BarePreparedLoop(benchmark::State& state)
{
    BenchStore& b = BenchStore::shared(kRows);
    RawDb db(b.file);
    sqlite3_stmt* q = db.prepare(kUpdate);
    int from = currentRanFech(db);
    for (auto _ : state) {
        const int to = 3 - from;
        db.exec("BEGIN IMMEDIATE");
        for (int i = 0; i < kRows; ++i)
            if (!update(db, q, i, from, to))
                state.SkipWithError((std::string("update failed: ") + db.error()).c_str());
        db.exec("COMMIT");
        from = to;
    }
}

// The same updates, and beside each the change-history rows the provider
// writes for it (old and new value of RAN_FECH, ACT_USUA and ACT_HORA), in
// one transaction: the fair baseline now that the ranges are logged.
void BM_BarePreparedLoopWithHistory(benchmark::State& state)
{
    BenchStore& b = BenchStore::shared(kRows);
    RawDb db(b.file);
    sqlite3_stmt* q = db.prepare(kUpdate);
    sqlite3_stmt* h = db.prepare("INSERT INTO GN_HISTO (NUM_HIST, COD_EMPR, TAB_HIST, LLA_HIST, OPE_HIST, CAM_HIST, "
                                 "ANT_HIST, NUE_HIST, ACT_USUA, ACT_HORA) VALUES (?, 1, 'NM_PDIND', ?, 'M', "
                                 "?, ?, ?, 'BENCH', 46000.5)");
    sqlite3_stmt* last = db.prepare("SELECT COALESCE(MAX(NUM_HIST), 0) FROM GN_HISTO");
    int from = currentRanFech(db);
    for (auto _ : state) {
        const int to = 3 - from;
        db.exec("BEGIN IMMEDIATE");
        sqlite3_step(last);
        sqlite3_int64 next = sqlite3_column_int64(last, 0) + 1;
        sqlite3_reset(last);
        const Stamp& was = stampOf(from);
        const Stamp& now = stampOf(to);
        const std::string wasFech = std::to_string(from), nowFech = std::to_string(to);
        const std::pair<const char*, std::pair<const char*, const char*>> changes[] = {
            {"ACT_USUA", {was.user, now.user}},
            {"ACT_HORA", {was.timeText, now.timeText}},
            {"RAN_FECH", {wasFech.c_str(), nowFech.c_str()}}};
        for (int i = 0; i < kRows; ++i) {
            if (!update(db, q, i, from, to))
                state.SkipWithError((std::string("update failed: ") + db.error()).c_str());
            const std::string key = "COD_EMPR=1;INF_ANOS=" + std::to_string(i) + ";SUP_ANOS=" + std::to_string(i + 1)
                                    + ";INF_SMLV=0;SUP_SMLV=10;COD_RANG=1";
            for (const auto& [field, values] : changes) {
                sqlite3_bind_int64(h, 1, next++);
                sqlite3_bind_text(h, 2, key.data(), int(key.size()), SQLITE_STATIC);
                sqlite3_bind_text(h, 3, field, -1, SQLITE_STATIC);
                sqlite3_bind_text(h, 4, values.first, -1, SQLITE_STATIC);
                sqlite3_bind_text(h, 5, values.second, -1, SQLITE_STATIC);
                if (sqlite3_step(h) != SQLITE_DONE)
                    state.SkipWithError((std::string("history failed: ") + db.error()).c_str());
                sqlite3_reset(h);
            }
        }
        db.exec("COMMIT");
        from = to;
    }
}

// The two deltas that move every range from one state to the other and
// back, as the editor's post sends them: the field and its three stamps.
struct Flips
{
    Delta delta[2];
};

Flips flipsOf(IAppServer& server, const QString& token)
{
    const QVector<Param> params{Param{"P_COD_EMPR", FieldType::Int16, 1}};
    const DataPacket start = server.fetch(token, "DtsPNmPdind", QString(), params);
    const int ranFech = start.columnIndex("RAN_FECH");
    const int actUsua = start.columnIndex("ACT_USUA");
    const int actHora = start.columnIndex("ACT_HORA");
    const int actEsta = start.columnIndex("ACT_ESTA");
    const auto stamp = [&](Row& row, const Stamp& s) {
        row[ranFech] = s.ranFech;
        row[actUsua] = QString::fromLatin1(s.user);
        row[actHora] = s.time;
    };
    Flips f;
    for (int d = 0; d < 2; ++d) {
        f.delta[d].columns = start.columns;
        const int from = start.rows.first()[ranFech].toInt() == 1 ? 1 + d : 2 - d;
        for (const Row& r : start.rows) {
            RowChange c;
            c.kind = ChangeKind::Modify;
            c.oldValues = r;
            stamp(c.oldValues, stampOf(from));
            c.newValues = c.oldValues;
            stamp(c.newValues, stampOf(3 - from));
            c.newValues[actEsta] = QStringLiteral("M");
            c.changed = QVector<bool>(start.columns.size(), false);
            c.changed[ranFech] = c.changed[actUsua] = c.changed[actHora] = c.changed[actEsta] = true;
            f.delta[d].changes.append(c);
        }
    }
    return f;
}

// Every range once edited, as the bare loops leave them: a post then
// changes the field, the user and the time, never the state.
void markEdited(const BenchStore& b)
{
    RawDb db(b.file);
    db.exec("UPDATE NM_PDIND SET ACT_ESTA = 'M'");
}

// Each run applies the next flip; the rows are left as found for the other
// benchmarks.
template <typename Apply>
void applyFlips(benchmark::State& state, const Flips& flip, Apply apply)
{
    int d = 0;
    for (auto _ : state) {
        ApplyResult r = apply(flip.delta[d]);
        benchmark::DoNotOptimize(r);
        d = 1 - d;
    }
    if (d == 1)
        apply(flip.delta[1]);
}

void applyFlips(benchmark::State& state, IAppServer& server, const QString& token)
{
    applyFlips(state, flipsOf(server, token),
               [&](const Delta& delta) { return server.applyUpdates(token, "DtsPNmPdind", delta); });
}

void BM_ProviderApply(benchmark::State& state)
{
    BenchStore& b = BenchStore::shared(kRows);
    markEdited(b);
    applyFlips(state, *b.server, b.token);
}

// A daemon on the bench store's file, started once.
AppServerDaemon& daemonOf(BenchStore& b)
{
    static AppServerDaemon daemon("sqlite:" + b.file);
    if (daemon.port() == 0 && !daemon.start())
        throw AppServerError(daemon.error());
    return daemon;
}

QString openBenchSession(IAppServer& server)
{
    LoginRequest r;
    r.user = "BENCH";
    r.password = "clave de medición";
    r.serverGuid = "{14B17789-3B55-4642-B671-204E3665E5D5}";
    r.serverName = "VNmPinde.VNmPindeDMR";
    return server.openSession(r).token;
}

// A session of a client of the daemon, for the work; the work's errors skip
// the benchmark.
template <typename Work>
void overGrpc(benchmark::State& state, Work work)
{
    BenchStore& b = BenchStore::shared(kRows);
    try {
        GrpcAppServerClient client(daemonOf(b).address());
        markEdited(b);
        const QString token = openBenchSession(client);
        work(client, token);
        client.closeSession(token);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// The same apply over gRPC on loopback to a daemon on the same file.
void BM_GrpcApply(benchmark::State& state)
{
    overGrpc(state, [&](GrpcAppServerClient& client, const QString& token) { applyFlips(state, client, token); });
}

// The same apply as a client from before the changes by column makes it: a
// message per value, and the rows back the same way.
void BM_GrpcApplyByValue(benchmark::State& state)
{
    overGrpc(state, [&](GrpcAppServerClient& client, const QString& token) {
        const std::string wireToken = wire::utf8(token);
        const auto stub = wire::pb::AppServer::NewStub(
            grpc::CreateChannel(wire::utf8(client.server()), grpc::InsecureChannelCredentials()));
        applyFlips(state, flipsOf(client, token), [&](const Delta& delta) {
            wire::pb::ApplyUpdatesRequest request;
            request.set_token(wireToken);
            request.set_provider("DtsPNmPdind");
            wire::encodeByValue(delta, request.mutable_delta());
            grpc::ClientContext context;
            context.AddMetadata(wire::kTokenKey, wireToken);
            wire::pb::ApplyResult reply;
            const grpc::Status status = stub->ApplyUpdates(&context, request, &reply);
            if (!status.ok())
                throw AppServerError(QString::fromStdString(status.error_message()));
            return wire::decode(reply);
        });
    });
}

BENCHMARK(BM_BarePreparedLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePreparedLoopWithHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProviderApply)->Unit(benchmark::kMillisecond);
// Real time: the work is the daemon's, whose time this process's clock does not see.
BENCHMARK(BM_GrpcApply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrpcApplyByValue)->Unit(benchmark::kMillisecond)->UseRealTime();
}   // namespace

int main(int argc, char** argv)
{
    RatioReporter r({{"BM_ProviderApply", "BM_BarePreparedLoop",
                      "apply of 1 000 modified ranges to DtsPNmPdind against the updates alone (the provider also "
                      "writes each change's history rows, which this baseline does not)",
                      0, "the same updates by the sqlite3 C API in one transaction"},
                     {"BM_ProviderApply", "BM_BarePreparedLoopWithHistory",
                      "apply of 1 000 modified ranges to DtsPNmPdind, as the editor posts them", 2.0,
                      "the same updates and their history rows by the sqlite3 C API in one transaction"},
                     {"BM_GrpcApply/real_time", "BM_BarePreparedLoopWithHistory",
                      "apply of 1 000 modified ranges to DtsPNmPdind over gRPC on loopback, as the editor posts them",
                      2.5, "the same updates and their history rows by the sqlite3 C API in one transaction"},
                     {"BM_GrpcApplyByValue/real_time", "BM_BarePreparedLoopWithHistory",
                      "the same over gRPC as a client from before the changes by column sends it (a message per "
                      "value both ways)",
                      0, "the same updates and their history rows by the sqlite3 C API in one transaction"}});
    return runBenchmarks(argc, argv, r);
}
