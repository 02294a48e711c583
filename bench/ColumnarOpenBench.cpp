// A client dataset opened on 10 000, 100 000 and 1 000 000 ranges through
// the in-process application server, against a bare sqlite3 loop that reads
// the same query into plain structs; the memory the open takes at its peak
// against what the dataset keeps; and a small fetch of a second session
// while the first one fetches a million rows, against the same fetch alone;
// and the first page of a million-row client query on a dataset that fetches
// its rows in parts, against QSqlQueryModel's first page of the same query.
#include "AppServerCore.h"
#include "RatioReporter.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "SqliteDb.h"
#include "StoreAdmin.h"
#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QTemporaryDir>
#include <atomic>
#include <malloc.h>
#include <sqlite3.h>
#include <string>
#include <thread>

using namespace appserver;

namespace {

// One company per size: the provider's rows are a company's ranges.
constexpr int kSmallCompany = 4;   // 20 ranges, for the second session
// Gives the company that was seeded with this many ranges: 10000 gives 1 and 100000 gives 2.
// Anything else falls to 3, which holds 1000000, so a new size needs its own company here and in
// Store.
int companyOf(int rows) { return rows == 10000 ? 1 : rows == 100000 ? 2 : 3; }

// The raw loop reads these columns by position, 0 to 10, so their order must stay that of
// RangeRow's members.
const char* const kRangesQuery =
    "SELECT ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG, RAN_FECH, "
    "RMT_PDIN FROM NM_PDIND WHERE COD_EMPR = ? ORDER BY COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG";

LoginRequest benchLogin()
{
    LoginRequest r;
    r.user = "BENCH";
    r.password = "clave de medición";
    r.serverGuid = "{14B17789-3B55-4642-B671-204E3665E5D5}";
    r.serverName = "VNmPinde.VNmPindeDMR";
    return r;
}

// One file holding all four companies, with the server on it. dir comes before file because file's
// initializer uses it, and server comes last so that its reference is released before the folder
// is removed.
struct Store
{
    QTemporaryDir dir;
    QString file = dir.filePath("columnar.sqlite");
    std::shared_ptr<IAppServer> server;

    Store()
    {
        StoreAdmin admin(file);
        admin.upgrade();
        for (int c : {1, 2, 3, kSmallCompany})
            admin.runScript(QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) "
                                           "VALUES (%1, 'B', 'Empresa %1', %1)")
                                .arg(c));
        admin.addUser({"BENCH", "Medición", "A", {1, 2, 3, kSmallCompany}}, "clave de medición", HashCost::Minimal);
        store::Transaction t(admin.db());
        store::Statement& s = admin.db().cached(
            "INSERT INTO NM_PDIND (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, "
            "COD_RANG, RAN_FECH, RMT_PDIN) VALUES (?, ?, 'A', ?, ?, ?, 0, 10, 1, 1, ?)");
        // Runs on across the companies, so RMT_PDIN is unique in the table: company 1 takes 1 to
        // 10000 and company 2 starts at 10001.
        int id = 0;
        for (const auto& [company, rows] :
             std::initializer_list<std::pair<int, int>>{{1, 10000}, {2, 100000}, {3, 1000000}, {kSmallCompany, 20}})
            for (int i = 0; i < rows; ++i) {
                s.reset();
                // The user repeats every 1000 rows while the time keeps growing: row 1234 gets
                // USR234 and 45001.734. The text column thus has 1000 distinct values, padded to
                // equal length.
                s.bindAll({QStringLiteral("USR%1").arg(i % 1000, 3, 10, QLatin1Char('0')), 45000.5 + i / 1000.0,
                           company, double(i), double(i + 1), ++id});
                s.step();
            }
        s.reset();
        t.commit();
        // Created after the commit, so its first fetch already finds every row.
        server = createLocalAppServer(file);
    }

    // The first benchmark to call this pays for inserting 1 110 020 rows; each benchmark calls it
    // before its timed loop, so the filling is not measured.
    static Store& shared()
    {
        static Store s;
        return s;
    }
};

// Filled by position from a braced list, so reordering members means reordering the reads in the
// raw loop as well.
struct RangeRow
{
    std::string actUsua;
    double actHora;
    std::string actEsta;
    int codEmpr;
    double infAnos, supAnos, infSmlv, supSmlv;
    int codRang, ranFech, rmtPdin;
};

// A NULL column becomes an empty string. The length is asked for after the text, so it is the byte
// count of the UTF-8 form just returned.
std::string textOf(sqlite3_stmt* s, int col)
{
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    return t ? std::string(t, std::size_t(sqlite3_column_bytes(s, col))) : std::string();
}

// The baseline for the open: the statement is compiled once, outside the loop, and each run binds,
// steps and fills a new vector. Growing that vector and freeing it are part of the measured time.
void BM_RawSqliteIntoStructs(benchmark::State& state)
{
    Store& st = Store::shared();
    sqlite3* db = nullptr;
    // No mutex around each call, as the store opens its connections.
    sqlite3_open_v2(QFile::encodeName(st.file).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, kRangesQuery, -1, &s, nullptr);
    for (auto _ : state) {
        std::vector<RangeRow> rows;
        sqlite3_bind_int(s, 1, companyOf(int(state.range(0))));
        while (sqlite3_step(s) == SQLITE_ROW)
            rows.push_back({textOf(s, 0), sqlite3_column_double(s, 1), textOf(s, 2), sqlite3_column_int(s, 3),
                            sqlite3_column_double(s, 4), sqlite3_column_double(s, 5), sqlite3_column_double(s, 6),
                            sqlite3_column_double(s, 7), sqlite3_column_int(s, 8), sqlite3_column_int(s, 9),
                            sqlite3_column_int(s, 10)});
        // SQLite refuses to bind on a statement that has been stepped and not reset, so the next
        // run's bind depends on this.
        sqlite3_reset(s);
        if (rows.size() != std::size_t(state.range(0)))
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows.data());
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// Returns the dataset still closed, so the caller decides when the fetch happens. It is given the
// connection as a plain pointer; the caller declares the connection first so that it outlives the
// dataset.
std::unique_ptr<SClientDataSet> rangesOf(SDCOMConnection* connection, int company)
{
    auto ds = std::make_unique<SClientDataSet>();
    ds->setProviderName("DtsPNmPdind");
    ds->setRemoteServer(connection);
    ds->addParam("P_COD_EMPR", FieldType::Int16)->setValue(company);
    return ds;
}

// Resident memory in bytes: now, or its peak since the last reset.
std::size_t residentBytes(const char* which)
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    // A line such as "VmRSS: 123456 kB" loses its label, is trimmed and cut at the space, and
    // 123456 times 1024 gives 126418944 bytes.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(which))
            return std::size_t(line.mid(int(qstrlen(which))).trimmed().split(' ').first().toULongLong()) * 1024;
    // Reached when no line has the label, or when the file could not be read.
    return 0;
}

// On Linux, writing 5 to clear_refs lowers VmHWM to the present resident size. If the file cannot
// be opened the old peak stays, and a later reading also covers earlier work.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Times only open(), on a dataset that has been opened once before, then measures memory in one
// further open that the timing does not include.
void BM_OpenThroughServer(benchmark::State& state)
{
    Store& st = Store::shared();
    SDCOMConnection connection;
    connection.setServerGUID(benchLogin().serverGuid);
    connection.setServerName(benchLogin().serverName);
    connection.setAppServer(st.server, benchLogin());
    auto ds = rangesOf(&connection, companyOf(int(state.range(0))));
    ds->open();   // the connection's session and the server's statement, once
    ds->close();
    for (auto _ : state) {
        ds->open();
        if (ds->recordCount() != state.range(0))
            state.SkipWithError("wrong row count");
        // Releasing the rows is kept out of the figure, which is for the open alone.
        state.PauseTiming();
        ds->close();
        state.ResumeTiming();
    }
    // Once more outside the timing: the memory the open took at its peak,
    // against what the dataset keeps afterwards.
    malloc_trim(0);
    // Taken after the heap's free pages were handed back; otherwise the open could reuse them and
    // its growth would look too small.
    const std::size_t before = residentBytes("VmRSS:");
    resetPeak();
    ds->open();
    const std::size_t peak = residentBytes("VmHWM:");
    const std::size_t kept = ds->storageBytes();
    ds->close();
    state.counters["kept_bytes_per_row"] = double(kept) / double(state.range(0));
    // With 100 MB before, a peak of 300 MB and 100 MB kept, this is 2.0. The comparison guards the
    // unsigned subtraction, which would wrap if the peak were not above the start.
    state.counters["peak_over_kept"] = peak > before ? double(peak - before) / double(kept) : 0.0;
    // Rate and invert together give measured time divided by rows, in seconds: 500000 rows in 0.5
    // s come out as 1e-6, which is 1000 ns a row.
    state.counters["ns_per_row"] = benchmark::Counter(double(state.range(0)) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Both small-fetch benchmarks go through here, so they differ only in what runs beside them. The
// 20 expected rows are those Store seeds for kSmallCompany.
void smallFetch(benchmark::State& state, IAppServer& server, const QString& token)
{
    const QVector<Param> params{Param{"P_COD_EMPR", FieldType::Int16, kSmallCompany}};
    DataPacket p = server.fetch(token, "DtsPNmPdind", QString(), params);
    if (p.rows.size() != 20)
        state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(p);
}

void BM_SmallFetchAlone(benchmark::State& state)
{
    Store& st = Store::shared();
    const QString token = st.server->openSession(benchLogin()).token;
    for (auto _ : state)
        smallFetch(state, *st.server, token);
    st.server->closeSession(token);
}

// A second thread fetches company 3 over and over on its own session while this one times the
// small fetch.
void BM_SmallFetchBesideMillionRowFetch(benchmark::State& state)
{
    Store& st = Store::shared();
    const QString token = st.server->openSession(benchLogin()).token;
    const QString other = st.server->openSession(benchLogin()).token;
    std::atomic<bool> stop{false}, started{false};
    // Counts only fetches that returned the full million rows, so 0 in the report means none was
    // completed.
    std::atomic<int> large{0};
    std::thread fetching([&] {
        const QVector<Param> params{Param{"P_COD_EMPR", FieldType::Int16, 3}};
        while (!stop) {
            started = true;
            DataPacket p = st.server->fetch(other, "DtsPNmPdind", QString(), params);
            if (p.rows.size() == 1000000)
                ++large;
        }
    });
    // The timed loop waits until the other thread is running and about to make its first fetch.
    while (!started)
        std::this_thread::yield();
    for (auto _ : state)
        smallFetch(state, *st.server, token);
    // The flag is read only between fetches, so the join may wait for a whole million-row fetch,
    // outside the timing. It must come before the sessions are closed and before the captured
    // locals go away.
    stop = true;
    fetching.join();
    state.counters["large_fetches"] = double(large.load());   // the other session was fetching all along
    st.server->closeSession(other);
    st.server->closeSession(token);
}

// The rows a grid shows at first, read as it reads them.
constexpr int kVisibleRows = 40;
// Without an ORDER BY, SQLite can hand out the first rows without sorting the million.
const char* const kClientQuery =
    "SELECT ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, "
    "COD_RANG, RAN_FECH, RMT_PDIN FROM NM_PDIND WHERE COD_EMPR = 3";

void BM_QSqlQueryModelFirstPage(benchmark::State& state)
{
    Store& st = Store::shared();
    {
        // The inner block destroys db and the model before removeDatabase, which expects no
        // connection object or query to be still using that name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("firstpage"));
        db.setDatabaseName(st.file);
        db.open();
        QSqlQueryModel model;
        for (auto _ : state) {
            model.setQuery(QString::fromLatin1(kClientQuery), db);   // fetches its first 255 rows
            for (int r = 0; r < kVisibleRows; ++r)
                for (int c = 0; c < model.columnCount(); ++c)
                    benchmark::DoNotOptimize(model.index(r, c).data());
            if (model.rowCount() < kVisibleRows)
                state.SkipWithError("wrong row count");
        }
        model.clear();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("firstpage"));
}

// Counterpart of the QSqlQueryModel benchmark: same text, same 40 rows read cell by cell, same
// batch size. The 40 rows fit in the first packet of 255.
void BM_DataSetFirstPageInParts(benchmark::State& state)
{
    Store& st = Store::shared();
    SDCOMConnection connection;
    connection.setServerGUID(benchLogin().serverGuid);
    connection.setServerName(benchLogin().serverName);
    connection.setAppServer(st.server, benchLogin());
    SClientDataSet ds;
    ds.setProviderName("DtsPTemporal");
    ds.setRemoteServer(&connection);
    ds.setCommandText(QString::fromLatin1(kClientQuery));
    ds.setPacketRecords(255);   // QSqlQueryModel's first batch
    for (auto _ : state) {
        ds.open();
        for (int r = 0; r < kVisibleRows; ++r)
            for (int c = 0; c < ds.fieldCount(); ++c)
                benchmark::DoNotOptimize(ds.valueAt(r, c));
        if (ds.rowCount() < kVisibleRows)
            state.SkipWithError("wrong row count");
        // Left inside the timing, as the model's setQuery also has to discard the previous result
        // on each run.
        ds.close();
    }
}

// The arguments must be sizes that companyOf knows; they also become part of the names that main
// compares, such as BM_OpenThroughServer/100000.
BENCHMARK(BM_RawSqliteIntoStructs)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenThroughServer)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QSqlQueryModelFirstPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataSetFirstPageInParts)->Unit(benchmark::kMicrosecond);
// Wall time, because waiting on the other session would not show in this thread's CPU time.
BENCHMARK(BM_SmallFetchAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SmallFetchBesideMillionRowFetch)->Unit(benchmark::kMicrosecond)->UseRealTime();

}   // namespace

int main(int argc, char** argv)
{
    // Qt loads its SQL drivers as plugins and needs an application object for that.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({
        {"BM_OpenThroughServer/100000", "BM_RawSqliteIntoStructs/100000",
         "open of 100 000 ranges through the in-process server", 1.5},
        {"BM_OpenThroughServer/1000000", "BM_RawSqliteIntoStructs/1000000",
         "open of 1 000 000 ranges through the in-process server", 1.5},
        {"BM_OpenThroughServer/1000000", "BM_OpenThroughServer/10000",
         "open of 1 000 000 ranges against 10 000 (100x is linear)", 150},
        {"BM_DataSetFirstPageInParts", "BM_QSqlQueryModelFirstPage",
         "first page of a 1 000 000-row client query fetched in parts of 255", 2.0},
        {"BM_SmallFetchBesideMillionRowFetch", "BM_SmallFetchAlone",
         "small fetch of one session while another fetches 1 000 000 ranges", 2.0},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
