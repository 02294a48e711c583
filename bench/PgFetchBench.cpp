// One fetch of a company's ranges (DtsPNmPdind with P_COD_EMPR) from a
// PostgreSQL store: in process (createPgAppServer) and over gRPC on loopback
// to a `vemora-appserver serve --store postgresql://...` daemon this program
// starts, against the bare libpq call of the same statement to the same
// PostgreSQL; then the throughput of fetch and of apply over gRPC with 1, 8,
// 32 and 64 clients at once, each with a connection and a session of its
// own, the fetches against the same bare libpq read from as many threads;
// and an apply of 1 000 modified ranges, and of one, in process against
// libpq doing the same UPDATEs and history rows in one pipelined
// transaction.
//
// The cluster comes from VEMORA_BENCH_PG (or VEMORA_TEST_PG), as a URI whose
// login may create databases (scripts/bench starts a private cluster when
// neither is set). The program makes a database of its own there and drops
// it, with its roles, at the end.
//
// The bare baseline is one PQexecPrepared of the provider's SELECT, in one
// round trip, with results in binary format, into plain column arrays (the
// RangeColumns of the SQLite baselines). The store keeps its client tables
// under row-level security, which shows a transaction only the companies
// granted to it, so a lone SELECT on them sees nothing; the baseline reads
// an exact copy of NM_PDIND (same rows, same key, analysed alike) in a
// schema of its own, with the same statement text. What the store's rules
// themselves cost at the least is measured beside it: the whole read
// transaction of the store (BEGIN, the grant, the SELECT under the policy,
// ROLLBACK) sent in one round trip through libpq's pipeline mode.
#include "AppServerDaemon.h"
#include "GrpcAppServerClient.h"
#include "PgAppServer.h"
#include "PgDb.h"
#include "PgMigrations.h"
#include "PgDatabase.h"
#include "StoreAdmin.h"
#include "PgTestDatabase.h"
#include "NetworkLoad.h"
#include "RatioReporter.h"
#include "RawSqliteRanges.h"
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <bit>
#include <cstdio>
#include <cstring>
#include <libpq-fe.h>
#include <memory>
#include <stdexcept>
#include <unistd.h>

using namespace appserver;
using namespace networkbench;
using store::pg::PgDb;

namespace {

// Where the baseline's copy of the ranges lives, outside the store's schema.
const char* const kBareSchema = "medida_directa";

// DtsPNmPdind's query as PostgreSQL takes it, in the provider's column order.
const char* const kRangesQuery =
    "SELECT ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG, RAN_FECH, "
    "RMT_PDIN FROM NM_PDIND WHERE COD_EMPR = $1 ORDER BY COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG";

QString clusterUri()
{
    const QString bench = qEnvironmentVariable("VEMORA_BENCH_PG");
    return bench.isEmpty() ? qEnvironmentVariable("VEMORA_TEST_PG") : bench;
}

// A database of its own in the cluster, with the store's schema and roles,
// both companies with their ranges, the user of the single fetches, the
// users of the load and the baseline's copy of the ranges. Dropped with its
// roles when the object goes; whatever uses it must have let go of it.
class BenchDatabase
{
public:
    explicit BenchDatabase(const QString& cluster) : database_(PgTestDatabase::Schema::None, cluster) { fill(); }

    QString uri() const { return database_.uri(); }

private:
    // The users through add-user's own path; the rows in one transaction
    // granted both companies, numbered by the store's own sequence.
    void fill()
    {
        StoreAdmin admin(std::make_unique<store::pg::PgDatabase>(uri()));
        admin.upgrade();
        admin.addUser({kMeasureUser, "Medición", "A", {kLargeCompany, kTypicalCompany}}, kPassword, HashCost::Minimal);
        for (int u = 0; u < kLoadUsers; ++u)
            admin.addUser({loadUser(u), "Carga", "A", {kLargeCompany, kTypicalCompany}}, kPassword, HashCost::Minimal);
        PgDb& db = static_cast<store::pg::PgDatabase&>(admin.db()).connection();
        {
            store::pg::PgTransaction t(db);
            db.grantCompanies({kLargeCompany, kTypicalCompany});
            db.exec(QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) "
                                   "VALUES ($1, 'B', 'Banco', 1), ($2, 'C', 'Comercio', 2)"),
                    {kLargeCompany, kTypicalCompany});
            const QString insert =
                QStringLiteral("INSERT INTO NM_PDIND (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, "
                               "INF_SMLV, SUP_SMLV, COD_RANG, RAN_FECH, RMT_PDIN) "
                               "SELECT 'MEDIDA', 45000.5, 'A', $1, i, i + 1, 0, 10, 1, 1, nextval($3::regclass) "
                               "FROM generate_series(0, $2 - 1) i ORDER BY i");
            const QString sequence = store::pg::numberSequence("NM_PDIND", "RMT_PDIN");
            for (const auto& [company, ranges] :
                 {std::pair{kLargeCompany, kLargeRanges}, {kTypicalCompany, kTypicalRanges}})
                db.exec(insert, {company, ranges, sequence});
            // The baseline's copy, made while this transaction sees the rows.
            const QString bare = PgDb::quoteIdentifier(QString::fromLatin1(kBareSchema));
            db.execScript(QStringLiteral("CREATE SCHEMA %1; CREATE TABLE %1.NM_PDIND (LIKE NM_PDIND INCLUDING ALL); "
                                         "INSERT INTO %1.NM_PDIND SELECT * FROM NM_PDIND")
                              .arg(bare));
            t.commit();
        }
        db.execScript(QStringLiteral("ANALYZE NM_PDIND; ANALYZE %1.NM_PDIND")
                          .arg(PgDb::quoteIdentifier(QString::fromLatin1(kBareSchema))));
    }

    PgTestDatabase database_;   // dropped also when filling it fails
};

// Values of libpq's binary format: big-endian integers and IEEE doubles.
qint32 int2At(const char* v) { return qFromBigEndian<qint16>(v); }
qint32 int4At(const char* v) { return qFromBigEndian<qint32>(v); }
double float8At(const char* v) { return std::bit_cast<double>(qFromBigEndian<quint64>(v)); }

// A connection of libpq's own to the store's database, for the baselines.
class BareConnection
{
public:
    explicit BareConnection(const QString& uri)
    {
        conn_ = PQconnectdb(uri.toUtf8().constData());
        if (PQstatus(conn_) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(conn_));
    }
    ~BareConnection() { PQfinish(conn_); }
    BareConnection(const BareConnection&) = delete;
    BareConnection& operator=(const BareConnection&) = delete;

    void run(const char* sql) { check(PQexec(conn_, sql)); }
    void prepare(const char* name, const char* sql) { check(PQprepare(conn_, name, sql, 0, nullptr)); }
    PGconn* get() const { return conn_; }

    static void check(PGresult* r)
    {
        const ExecStatusType s = PQresultStatus(r);
        const bool ok = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_PIPELINE_SYNC;
        const std::string message = ok ? std::string() : PQresultErrorMessage(r);
        PQclear(r);
        if (!ok)
            throw std::runtime_error(message);
    }

private:
    PGconn* conn_ = nullptr;
};

// The rows of a binary result into column arrays, as the SQLite baselines
// build them.
RangeColumns columnsOf(const PGresult* r)
{
    RangeColumns c;
    const int n = PQntuples(r);
    c.texts.reserve(size_t(n) * 2);
    for (auto* v : {&c.usuaEnd, &c.estaEnd})
        v->reserve(size_t(n));
    for (auto* v : {&c.actHora, &c.infAnos, &c.supAnos, &c.infSmlv, &c.supSmlv})
        v->reserve(size_t(n));
    for (auto* v : {&c.codEmpr, &c.codRang, &c.ranFech, &c.rmtPdin})
        v->reserve(size_t(n));
    c.ranFechNull.reserve(size_t(n));
    const auto text = [&](int row, int col) {
        const char* v = PQgetvalue(r, row, col);
        c.texts.insert(c.texts.end(), v, v + PQgetlength(r, row, col));
    };
    for (int i = 0; i < n; ++i) {
        text(i, 0);
        c.usuaEnd.push_back(std::uint32_t(c.texts.size()));
        c.actHora.push_back(float8At(PQgetvalue(r, i, 1)));
        text(i, 2);
        c.estaEnd.push_back(std::uint32_t(c.texts.size()));
        c.codEmpr.push_back(int2At(PQgetvalue(r, i, 3)));
        c.infAnos.push_back(float8At(PQgetvalue(r, i, 4)));
        c.supAnos.push_back(float8At(PQgetvalue(r, i, 5)));
        c.infSmlv.push_back(float8At(PQgetvalue(r, i, 6)));
        c.supSmlv.push_back(float8At(PQgetvalue(r, i, 7)));
        c.codRang.push_back(int2At(PQgetvalue(r, i, 8)));
        const bool null = PQgetisnull(r, i, 9);
        c.ranFechNull.push_back(null);
        c.ranFech.push_back(null ? 0 : int2At(PQgetvalue(r, i, 9)));
        c.rmtPdin.push_back(int4At(PQgetvalue(r, i, 10)));
    }
    return c;
}

// The fastest fair bare read: the provider's statement prepared once, run
// with one PQexecPrepared (one round trip), its rows in binary format into
// column arrays; on the copy of the ranges outside row-level security.
class BareRanges
{
public:
    explicit BareRanges(const QString& uri) : conn_(uri)
    {
        conn_.run(QStringLiteral("SET search_path = %1").arg(QString::fromLatin1(kBareSchema)).toUtf8().constData());
        conn_.prepare("rangos", kRangesQuery);
    }

    RangeColumns read(int company)
    {
        const QByteArray code = QByteArray::number(company);
        const char* values[] = {code.constData()};
        PGresult* r = PQexecPrepared(conn_.get(), "rangos", 1, values, nullptr, nullptr, 1);
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            BareConnection::check(r);
        RangeColumns c = columnsOf(r);
        PQclear(r);
        return c;
    }

private:
    BareConnection conn_;
};

// The store's read as it must be at the least under its row-level security:
// BEGIN, the grant of the companies, the provider's SELECT on the store's
// own table and ROLLBACK, pipelined into one round trip; the rows as above.
class BareGrantedRanges
{
public:
    explicit BareGrantedRanges(const QString& uri) : conn_(uri)
    {
        conn_.prepare("conceder", "INSERT INTO VEMORA_CONCESION (XID, EMPRESAS) "
                                  "VALUES (pg_current_xact_id(), string_to_array($1, ',')::smallint[])");
        conn_.prepare("rangos", kRangesQuery);
        if (PQenterPipelineMode(conn_.get()) != 1)
            throw std::runtime_error("libpq no entra en modo de canalización");
    }

    RangeColumns read(int company)
    {
        PGconn* c = conn_.get();
        const QByteArray code = QByteArray::number(company);
        const QByteArray granted = QByteArray::number(kLargeCompany) + ',' + QByteArray::number(kTypicalCompany);
        const char* grant[] = {granted.constData()};
        const char* values[] = {code.constData()};
        PQsendQueryParams(c, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
        PQsendQueryPrepared(c, "conceder", 1, grant, nullptr, nullptr, 0);
        PQsendQueryPrepared(c, "rangos", 1, values, nullptr, nullptr, 1);
        PQsendQueryParams(c, "ROLLBACK", 0, nullptr, nullptr, nullptr, nullptr, 0);
        PQpipelineSync(c);
        RangeColumns rows;
        // Each statement's result ends with a null; the sync ends the batch.
        for (int statement = 0; statement < 4; ++statement) {
            while (PGresult* r = PQgetResult(c)) {
                if (statement == 2 && PQresultStatus(r) == PGRES_TUPLES_OK) {
                    rows = columnsOf(r);
                    PQclear(r);
                } else {
                    BareConnection::check(r);
                }
            }
        }
        BareConnection::check(PQgetResult(c));   // the sync
        return rows;
    }

private:
    BareConnection conn_;
};

// What the run shares, in the order it must be let go of: the database
// last, once the daemon, the in-process core and the baselines have closed
// their connections to it.
struct Bench
{
    explicit Bench(const QString& cluster) : database(cluster), daemon(database.uri()) {}

    BenchDatabase database;
    AppServerDaemon daemon;
    networkbench::Endpoints servers;
};
Bench* bench = nullptr;

template <class Reader>
void bareFetch(benchmark::State& state)
{
    const int ranges = int(state.range(0));
    try {
        Reader bare(bench->database.uri());
        for (auto _ : state) {
            RangeColumns rows = bare.read(companyOf(ranges));
            if (int(rows.size()) != ranges)
                return state.SkipWithError("wrong row count");
            benchmark::DoNotOptimize(rows);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_BarePgFetch(benchmark::State& state) { bareFetch<BareRanges>(state); }

void BM_BarePgGrantedFetch(benchmark::State& state) { bareFetch<BareGrantedRanges>(state); }

// Real time throughout: the work of a fetch is shared with the PostgreSQL
// backend, whose time the process's own clock does not see.
BENCHMARK(BM_BarePgFetch)->Arg(kTypicalRanges)->Arg(kLargeRanges)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BarePgGrantedFetch)->Arg(kTypicalRanges)->Arg(kLargeRanges)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Applying modified ranges of the large company as the editor posts them
// (the field and its three audit stamps), in process, 1 000 at once and a
// single one (the fixed cost of an apply), against libpq doing the same
// UPDATEs and history rows in one transaction in two pipelined round trips:
// BEGIN, the writers' lock, the grant and the highest history number (the
// rows are numbered from it), then every UPDATE, the history rows 50 an
// INSERT as the store writes them, and COMMIT. Each run flips RAN_FECH of
// the ranges between 1 and 2, posted by the other user than the last
// (MEDIDA puts 1, CARGA1 2), so that the field, the user and the time
// change: three history rows a range.
constexpr int kApplyRanges = 1000;
constexpr int kHistoryBatch = 50;

// The ranges an apply of this many posts: the first 1 000, or the one after
// them, so that each size finds all of its own in the same state.
int firstApplied(int ranges) { return ranges == kApplyRanges ? 0 : kApplyRanges; }

const char* const kApplyUpdate =
    "UPDATE NM_PDIND SET RAN_FECH = $1, ACT_USUA = $2, ACT_HORA = $3, ACT_ESTA = 'M' WHERE COD_EMPR = $4 AND "
    "INF_ANOS = $5 AND SUP_ANOS = $6 AND INF_SMLV = 0 AND SUP_SMLV = 10 AND COD_RANG = 1 AND RAN_FECH = $7";

QByteArray historyInsert(int rows)
{
    QByteArray sql = "INSERT INTO GN_HISTO (NUM_HIST, COD_EMPR, TAB_HIST, LLA_HIST, OPE_HIST, CAM_HIST, ANT_HIST, "
                     "NUE_HIST, ACT_USUA, ACT_HORA) VALUES ";
    for (int r = 0; r < rows; ++r) {
        const int p = r * 7;
        sql += (r ? ",(" : "(")
               + QByteArray("$%1::int, $%2::smallint, 'NM_PDIND', $%3, 'M', $%4, $%5, $%6, $%7, 46000.5)")
                     .replace("%1", QByteArray::number(p + 1))
                     .replace("%2", QByteArray::number(p + 2))
                     .replace("%3", QByteArray::number(p + 3))
                     .replace("%4", QByteArray::number(p + 4))
                     .replace("%5", QByteArray::number(p + 5))
                     .replace("%6", QByteArray::number(p + 6))
                     .replace("%7", QByteArray::number(p + 7));
    }
    return sql;
}

double stampTime(int ranFech) { return ranFech == 1 ? 45000.5 : 46000.25; }

QString stampUser(int ranFech) { return ranFech == 1 ? kMeasureUser : loadUser(0); }

// The results of a pipeline's statements, then its sync; the last
// statement's value, when it returns one.
QByteArray readPipeline(PGconn* c, int statements, benchmark::State& state)
{
    QByteArray last;
    for (int statement = 0; statement < statements; ++statement)
        while (PGresult* r = PQgetResult(c)) {
            const bool update = PQresultStatus(r) == PGRES_COMMAND_OK && qstrncmp(PQcmdStatus(r), "UPDATE", 6) == 0;
            if (update && std::atoi(PQcmdTuples(r)) != 1)
                state.SkipWithError("a range was not updated");
            if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
                last = PQgetvalue(r, 0, 0);
            BareConnection::check(r);
        }
    BareConnection::check(PQgetResult(c));   // the sync
    return last;
}

void BM_BarePgPipelinedApply(benchmark::State& state)
{
    const int ranges = int(state.range(0));
    try {
        BareConnection conn(bench->database.uri());
        PGconn* c = conn.get();
        conn.prepare("rango", kApplyUpdate);
        conn.prepare("historia", historyInsert(kHistoryBatch).constData());
        const int rest = ranges * 3 % kHistoryBatch;
        if (rest)
            conn.prepare("resto", historyInsert(rest).constData());
        const QByteArray company = QByteArray::number(kLargeCompany);
        const QByteArray grant = "INSERT INTO VEMORA_CONCESION (XID, EMPRESAS) VALUES (pg_current_xact_id(), ARRAY["
                                 + company + "]::smallint[])";
        conn.run("BEGIN");
        conn.run(grant.constData());
        const QByteArray firstRange = "SELECT RAN_FECH FROM NM_PDIND WHERE COD_EMPR = 1 AND INF_ANOS = "
                                      + QByteArray::number(firstApplied(ranges));
        PGresult* first = PQexec(c, firstRange.constData());
        int from = PQntuples(first) == 1 ? std::atoi(PQgetvalue(first, 0, 0)) : 1;
        PQclear(first);
        conn.run("ROLLBACK");
        if (PQenterPipelineMode(c) != 1)
            throw std::runtime_error("libpq no entra en modo de canalización");
        const auto send = [c](const char* sql) { PQsendQueryParams(c, sql, 0, nullptr, nullptr, nullptr, nullptr, 0); };
        for (auto _ : state) {
            const int to = 3 - from;
            send("BEGIN");
            send("LOCK TABLE VEMORA_ESCRITURA IN EXCLUSIVE MODE");
            send(grant.constData());
            send("SELECT COALESCE(MAX(NUM_HIST), 0) FROM GN_HISTO");
            PQpipelineSync(c);
            qint64 next = readPipeline(c, 4, state).toLongLong() + 1;
            const QByteArray toText = QByteArray::number(to), fromText = QByteArray::number(from);
            const QByteArray toTime = QByteArray::number(stampTime(to), 'g', 17);
            const QByteArray fromTime = QByteArray::number(stampTime(from), 'g', 17);
            const QByteArray toUser = stampUser(to).toUtf8(), fromUser = stampUser(from).toUtf8();
            const std::pair<const char*, std::pair<const char*, const char*>> changes[] = {
                {"ACT_USUA", {fromUser.constData(), toUser.constData()}},
                {"ACT_HORA", {fromTime.constData(), toTime.constData()}},
                {"RAN_FECH", {fromText.constData(), toText.constData()}}};
            std::vector<QByteArray> keep;   // the texts the pipeline's parameters point at
            keep.reserve(size_t(ranges) * 6);
            std::vector<const char*> history;
            int statements = 0;
            for (int i = firstApplied(ranges); i < firstApplied(ranges) + ranges; ++i) {
                const QByteArray& inf = keep.emplace_back(QByteArray::number(i));
                const QByteArray& sup = keep.emplace_back(QByteArray::number(i + 1));
                const char* update[] = {toText.constData(),  toUser.constData(), toTime.constData(),
                                        company.constData(), inf.constData(),    sup.constData(),
                                        fromText.constData()};
                PQsendQueryPrepared(c, "rango", 7, update, nullptr, nullptr, 0);
                ++statements;
                const QByteArray& key = keep.emplace_back("COD_EMPR=1;INF_ANOS=" + inf + ";SUP_ANOS=" + sup
                                                          + ";INF_SMLV=0;SUP_SMLV=10;COD_RANG=1");
                for (const auto& change : changes) {
                    const QByteArray& number = keep.emplace_back(QByteArray::number(next++));
                    history.insert(history.end(),
                                   {number.constData(), company.constData(), key.constData(), change.first,
                                    change.second.first, change.second.second, toUser.constData()});
                    if (history.size() == std::size_t(kHistoryBatch) * 7) {
                        PQsendQueryPrepared(c, "historia", int(history.size()), history.data(), nullptr, nullptr, 0);
                        history.clear();
                        ++statements;
                    }
                }
            }
            if (!history.empty()) {
                PQsendQueryPrepared(c, "resto", int(history.size()), history.data(), nullptr, nullptr, 0);
                ++statements;
            }
            send("COMMIT");
            PQpipelineSync(c);
            readPipeline(c, statements + 1, state);
            from = to;
        }
        PQexitPipelineMode(c);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_PgProviderApply(benchmark::State& state)
{
    const int ranges = int(state.range(0));
    IAppServer& server = *bench->servers.local;
    try {
        // Each state is posted by its own user's session.
        const QString tokens[2] = {bench->servers.localToken, server.openSession(login(stampUser(2))).token};
        const auto tokenOf = [&](int ranFech) { return tokens[ranFech == 1 ? 0 : 1]; };
        const DataPacket start = server.fetch(tokens[0], "DtsPNmPdind", QString(), rangesOf(kLargeCompany));
        const int ranFech = start.columnIndex("RAN_FECH");
        const int actUsua = start.columnIndex("ACT_USUA");
        const int actHora = start.columnIndex("ACT_HORA");
        const int actEsta = start.columnIndex("ACT_ESTA");
        Delta flip[2];
        const int first = start.rows.at(firstApplied(ranges))[ranFech].toInt();
        for (int d = 0; d < 2; ++d) {
            const int from = d == 0 ? first : 3 - first;
            flip[d].columns = start.columns;
            for (int i = firstApplied(ranges); i < firstApplied(ranges) + ranges; ++i) {
                const Row r = start.rows.at(i);
                RowChange c;
                c.kind = ChangeKind::Modify;
                c.oldValues = r;
                c.oldValues[ranFech] = from;
                c.oldValues[actHora] = stampTime(from);
                c.oldValues[actUsua] = stampUser(from);
                c.oldValues[actEsta] = d == 0 ? r[actEsta] : QVariant(QStringLiteral("M"));
                c.newValues = c.oldValues;
                c.newValues[ranFech] = 3 - from;
                c.newValues[actHora] = stampTime(3 - from);
                c.newValues[actUsua] = stampUser(3 - from);
                c.newValues[actEsta] = QStringLiteral("M");
                c.changed = QVector<bool>(start.columns.size(), false);
                c.changed[ranFech] = c.changed[actUsua] = c.changed[actHora] = c.changed[actEsta] = true;
                flip[d].changes.append(c);
            }
        }
        const auto post = [&](int d) {
            return server.applyUpdates(tokenOf(3 - flip[d].changes.first().oldValues[ranFech].toInt()), "DtsPNmPdind",
                                       flip[d]);
        };
        // The first run puts every range in the state the flips assume.
        post(0);
        post(1);
        for (Delta& f : flip)
            for (RowChange& c : f.changes)
                c.oldValues[actEsta] = c.newValues[actEsta];
        int d = 0;
        for (auto _ : state) {
            ApplyResult r = post(d);
            benchmark::DoNotOptimize(r);
            d = 1 - d;
        }
        if (d == 1)
            post(1);
        server.closeSession(tokens[1]);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

BENCHMARK(BM_BarePgPipelinedApply)->Arg(kApplyRanges)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PgProviderApply)->Arg(kApplyRanges)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<RatioReporter::Pair> ratios()
{
    const std::string bare = "one PQexecPrepared of the same SELECT, binary rows into column arrays";
    const std::string granted = "BEGIN, grant, the same SELECT under row-level security, ROLLBACK in one "
                                "libpq pipeline round trip";
    std::vector<RatioReporter::Pair> pairs = loadRatios(bare);
    const std::string pipelined = "the same UPDATEs and history rows by libpq in one transaction, in two "
                                  "pipelined round trips";
    pairs.push_back({"BM_PgProviderApply/1000/real_time", "BM_BarePgPipelinedApply/1000/real_time",
                     "apply of 1 000 modified ranges to DtsPNmPdind on PostgreSQL in process, as the editor posts them",
                     2.0, pipelined});
    pairs.push_back({"BM_PgProviderApply/1/real_time", "BM_BarePgPipelinedApply/1/real_time",
                     "apply of one modified range to DtsPNmPdind on PostgreSQL in process, as the editor posts it", 0,
                     pipelined});
    for (const int n : {kTypicalRanges, kLargeRanges}) {
        // Built by appending: GCC 12 warns falsely about "/" + std::string.
        std::string arg = "/";
        arg += std::to_string(n);
        arg += "/real_time";
        const std::string what =
            "fetch of a company's " + std::string(n == kLargeRanges ? "10 000" : "100") + " ranges from PostgreSQL ";
        // A hundred rows are mostly the call's fixed cost: the session's
        // turn, the grants, the round trips, the reply.
        if (n == kTypicalRanges)
            pairs.push_back({"BM_GrpcFetch" + arg, "BM_BarePgFetch" + arg,
                             "fixed cost of a 100-row fetch from PostgreSQL over gRPC (a vemora-appserver serve "
                             "daemon, the module's client, a session open)",
                             3.0, bare});
        else
            pairs.push_back({"BM_GrpcFetch" + arg, "BM_BarePgFetch" + arg, what + "over gRPC on loopback", 2.0, bare});
        pairs.push_back({"BM_InProcessFetch" + arg, "BM_BarePgFetch" + arg, what + "in process", 0, bare});
        pairs.push_back({"BM_BarePgGrantedFetch" + arg, "BM_BarePgFetch" + arg,
                         what + "by libpq under the store's grant and row-level security", 0, bare});
        pairs.push_back(
            {"BM_GrpcFetch" + arg, "BM_BarePgGrantedFetch" + arg, what + "over gRPC on loopback", 0, granted});
    }
    return pairs;
}

}   // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const QString cluster = clusterUri();
    if (cluster.isEmpty()) {
        std::fprintf(stderr, "VEMORA_BENCH_PG (o VEMORA_TEST_PG) está vacía: falta el URI de un PostgreSQL "
                             "(scripts/bench arranca uno).\n");
        return 1;
    }
    std::unique_ptr<Bench> b;
    try {
        b = std::make_unique<Bench>(cluster);
        if (!b->daemon.start())
            throw std::runtime_error(b->daemon.error().toStdString());
        b->servers.local = store::pg::createPgAppServer(b->database.uri());
        b->servers.localToken = b->servers.local->openSession(login(kMeasureUser)).token;
        b->servers.remote = std::make_shared<GrpcAppServerClient>(b->daemon.address());
        b->servers.remoteToken = b->servers.remote->openSession(login(kMeasureUser)).token;
        b->servers.address = b->daemon.address();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    bench = b.get();
    registerBenchmarks(b->servers, true);
    const QString uri = b->database.uri();
    registerLoadBaseline([uri] {
        auto bare = std::make_shared<BareRanges>(uri);
        return BareReader([bare](int company) { return bare->read(company).size(); });
    });
    RatioReporter reporter(ratios());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf(
        "Baseline: BM_BarePgFetch, libpq's PQexecPrepared of DtsPNmPdind's SELECT prepared once, one round "
        "trip, binary result format, the rows built into plain column arrays (texts' UTF-8, doubles, "
        "32-bit integers, null flags), on an exact copy of NM_PDIND outside the store's row-level "
        "security. BM_BarePgGrantedFetch: the store's read transaction (BEGIN, grant, the SELECT under "
        "row-level security, ROLLBACK) pipelined in one round trip. BM_BareFetchLoad: BM_BarePgFetch's read from as many "
        "threads, a connection each. BM_BarePgPipelinedApply: the apply's UPDATEs and history rows by libpq, BEGIN, "
        "the writers' lock, the grant and the highest history number in one pipelined round trip, the rest and "
        "COMMIT in a second. Throughput: items_per_second, fetches "
        "of %d ranges or applies of one modified range, over gRPC on loopback to vemora-appserver serve "
        "on PostgreSQL.\n",
        kTypicalRanges);
    {
        BareConnection backend(uri);
        std::printf("Processors: this program and its gRPC client %s, the daemon %s, a PostgreSQL backend %s.\n",
                    cpusOf(getpid()).c_str(), cpusOf(b->daemon.processId()).c_str(),
                    cpusOf(PQbackendPID(backend.get())).c_str());
    }
    bench = nullptr;
    b->servers = {};
    return 0;
}
