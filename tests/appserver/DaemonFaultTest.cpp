#include "DaemonOnStore.h"
#include "StoreUri.h"
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

using namespace appserver;
using deltas::of;

// The daemon as the network sees it when things go wrong: killed or frozen
// in the middle of a call, two hosts writing one record, many sessions at
// once; on an SQLite store and on PostgreSQL (the fixture's store copied
// into a database of the private cluster). Every wait is bounded by the
// client's call deadline.
namespace {

// A range of company 1 whose key no fixture range has; its upper salary
// bound tells the ranges of one batch apart.
QVector<QPair<QString, QVariant>> newRange(double supSmlv)
{
    return {{"ACT_USUA", "ANA"}, {"ACT_HORA", 45500.25}, {"ACT_ESTA", "A"},     {"COD_EMPR", 1}, {"INF_ANOS", 90.0},
            {"SUP_ANOS", 95.0},  {"INF_SMLV", 0.0},      {"SUP_SMLV", supSmlv}, {"COD_RANG", 1}, {"RAN_FECH", 1}};
}

// One delta of count new ranges whose upper bounds go up by one: a count of 3 from 100000 gives
// 100000, 100001 and 100002. That bound is all that differs in their keys, so callers must start
// each batch past the ones already stored.
Delta insertions(const DataPacket& p, int count, double firstSupSmlv)
{
    QVector<RowChange> changes;
    changes.reserve(count);
    for (int k = 0; k < count; ++k)
        changes << deltas::insert(p, newRange(firstSupSmlv + k));
    return of(p, changes);
}

class DaemonFaultTest : public DaemonOnStoreTest
{
protected:
    void SetUp() override
    {
        DaemonOnStoreTest::SetUp();
        if (!IsSkipped()) {
            ASSERT_TRUE(daemon->start()) << daemon->error().toStdString();
        }
    }

    // The daemon again on the same store and port, as an operator restarts it.
    void restart()
    {
        // Keeping the port lets clients made before the restart go on using their address. The
        // tests have already killed the daemon when they come here, so kill() must also work on
        // one that is not running.
        const quint16 port = daemon->port();
        daemon->kill();
        // A fatal failure here leaves only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(daemon->start(port)) << daemon->error().toStdString();
    }

    // In the store the daemon serves, while it serves it.
    void addUser(const NewUser& user, const QString& password)
    {
        admin::StoreUri(pg ? pg->uri() : "sqlite:" + file).admin().addUser(user, password, HashCost::Minimal);
    }
};

}   // namespace

TEST_P(DaemonFaultTest, ADeltaCutByAKillIsWholeOrAbsentAfterRestart)
{
    constexpr int kRows = 2000;
    constexpr int kRounds = 5;
    auto s = client();
    QString t = loginAna(*s).token;
    const DataPacket base = s->fetch(t, "DtsPNmPdind", {}, company(1));

    // One uncut apply tells how long the daemon takes, so that the kills
    // below fall from early in the call to about its end.
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(s->applyUpdates(t, "DtsPNmPdind", insertions(base, kRows, 100000)).rows.size(), kRows);
    const qint64 applyMs = std::max<qint64>(clock.elapsed(), 5);
    int expected = base.rows.size() + kRows;

    int whole = 0, absent = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Delta delta = insertions(base, kRows, 200000 + round * kRows);
        std::string outcome;
        std::thread call([&] { outcome = errorOf([&] { s->applyUpdates(t, "DtsPNmPdind", delta); }); });
        std::this_thread::sleep_for(std::chrono::milliseconds(applyMs * (round + 1) / (kRounds + 1)));
        daemon->kill();
        call.join();
        ASSERT_NO_FATAL_FAILURE(restart());

        t = loginAna(*s).token;
        const int rows = s->fetch(t, "DtsPNmPdind", {}, company(1)).rows.size();
        EXPECT_TRUE(rows == expected || rows == expected + kRows) << rows << " rows, " << expected << " before";
        if (outcome == "no error")
            EXPECT_EQ(rows, expected + kRows) << "an acknowledged delta is whole";
        else
            EXPECT_EQ(outcome.rfind("error: ", 0), 0u) << outcome;
        (rows == expected ? absent : whole) += 1;
        expected = rows;
    }
    std::printf("[ %s: delta of %d rows: %lld ms uncut; after %d kills %d whole, %d absent ]\n", GetParam().c_str(),
                kRows, static_cast<long long>(applyMs), kRounds, whole, absent);
}

TEST_P(DaemonFaultTest, ACallWhoseConnectionDropsFailsAndTheNextOneSucceeds)
{
    // A client query long enough to be cut: a join of the ranges with
    // themselves, counted.
    const QString slowQuery = "SELECT COUNT(*) FROM NM_PDIND a, NM_PDIND b, NM_PDIND c, NM_PDIND d, NM_PDIND e, "
                              "NM_PDIND f, NM_PDIND g";
    struct Case
    {
        const char* what;
        bool frozenFirst;
        QString provider;
        QString commandText;
        QVector<Param> params;
    };
    const Case cases[] = {
        {"frozen, then killed", true, "DtsPNmPdind", {}, company(1)},
        {"killed during a long query", false, "DtsPTemporal", slowQuery, {}},
    };
    auto s = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString t = loginAna(*s).token;
        if (c.frozenFirst)
            daemon->pause();
        std::string outcome;
        std::thread call([&] { outcome = errorOf([&] { s->fetch(t, c.provider, c.commandText, c.params); }); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        daemon->kill();
        call.join();
        EXPECT_EQ(outcome.rfind("error: ", 0), 0u) << outcome;

        ASSERT_NO_FATAL_FAILURE(restart());
        EXPECT_EQ(errorOf([&] { s->fetch(loginAna(*s).token, "DtsPNmPdind", {}, company(1)); }), "no error");
    }
}

TEST_P(DaemonFaultTest, TheSecondWriterFromTheSameReadingIsRefused)
{
    auto first = client();
    auto second = client();
    const QString a = loginAna(*first).token;
    const QString b = loginAna(*second).token;
    const DataPacket readByA = first->fetch(a, "DtsPNmPdind", {}, company(1));
    const DataPacket readByB = second->fetch(b, "DtsPNmPdind", {}, company(1));
    const int fech = readByA.columnIndex("RAN_FECH");

    first->applyUpdates(a, "DtsPNmPdind", of(readByA, {deltas::modify(readByA, readByA.rows[0], {{"RAN_FECH", 7}})}));
    EXPECT_EQ(errorOf([&] {
                  second->applyUpdates(b, "DtsPNmPdind",
                                       of(readByB, {deltas::modify(readByB, readByB.rows[0], {{"RAN_FECH", 8}})}));
              }),
              "conflict: " + kConflictText.toStdString());
    EXPECT_EQ(second->fetch(b, "DtsPNmPdind", {}, company(1)).rows[0][fech].toInt(), 7);
}

// Many sessions, each editing its own range over and over: fetch the ranges,
// post a new value of its range, read it back. The test runs 16 sessions of
// 50 cycles; VEMORA_LOAD_FULL=1 runs the full load of 50 sessions of 200.
TEST_P(DaemonFaultTest, ManySessionsEditingAtOnceLoseNoWriteAndKeepMemoryFlat)
{
    const bool full = qEnvironmentVariableIntValue("VEMORA_LOAD_FULL") == 1;
    const int sessions = full ? 50 : 16;
    const int cycles = full ? 200 : 50;
    const int warmUp = std::max(5, cycles / 10);
    constexpr int kSessionsPerUser = 8;   // the server's bound

    for (int u = 0; u * kSessionsPerUser < sessions; ++u)
        addUser({QStringLiteral("CARGA%1").arg(u), "Carga", "A", {1}}, "clave de carga");
    auto setup = client();
    const QString t = loginAna(*setup).token;
    const DataPacket base = setup->fetch(t, "DtsPNmPdind", {}, company(1));
    const ApplyResult mine = setup->applyUpdates(t, "DtsPNmPdind", insertions(base, sessions, 300000));
    const int rmt = base.columnIndex("RMT_PDIN"), fech = base.columnIndex("RAN_FECH");

    std::mutex lock;
    std::vector<std::string> errors;
    std::vector<qint64> latenciesUs;
    std::vector<int> acknowledged(sessions, 0);
    auto run = [&](int firstCycle, int lastCycle) {
        std::vector<std::thread> threads;
        for (int i = 0; i < sessions; ++i)
            threads.emplace_back([&, i] {
                auto s = client();
                const std::string failure = errorOf([&] {
                    const QString user = QStringLiteral("carga%1").arg(i / kSessionsPerUser);
                    const QString token = login(*s, user, "clave de carga").token;
                    const int myRange = mine.rows[i][rmt].toInt();
                    auto find = [&](const DataPacket& p) {
                        for (const Row& r : p.rows)
                            if (r[rmt].toInt() == myRange)
                                return r;
                        return Row{};
                    };
                    for (int cycle = firstCycle; cycle <= lastCycle; ++cycle) {
                        QElapsedTimer clock;
                        clock.start();
                        const DataPacket p = s->fetch(token, "DtsPNmPdind", {}, company(1));
                        s->applyUpdates(token, "DtsPNmPdind",
                                        of(p, {deltas::modify(p, find(p), {{"RAN_FECH", cycle}})}));
                        acknowledged[i] = cycle;
                        const Row back = find(s->fetch(token, "DtsPNmPdind", {}, company(1)));
                        const qint64 us = clock.nsecsElapsed() / 1000;
                        std::lock_guard<std::mutex> g(lock);
                        latenciesUs.push_back(us);
                        if (back.isEmpty() || back[fech].toInt() != cycle)
                            errors.push_back("session " + std::to_string(i) + " read back a stale value");
                    }
                    s->closeSession(token);
                });
                if (failure != "no error") {
                    std::lock_guard<std::mutex> g(lock);
                    errors.push_back("session " + std::to_string(i) + ": " + failure);
                }
            });
        for (std::thread& th : threads)
            th.join();
    };

    run(1, warmUp);
    const qint64 warmKb = processStatusKb(daemon->processId());
    latenciesUs.clear();
    QElapsedTimer wall;
    wall.start();
    run(warmUp + 1, cycles);
    const double seconds = wall.nsecsElapsed() / 1e9;
    const qint64 endKb = processStatusKb(daemon->processId());

    for (const std::string& e : errors)
        ADD_FAILURE() << e;
    const DataPacket after = setup->fetch(t, "DtsPNmPdind", {}, company(1));
    for (int i = 0; i < sessions; ++i) {
        const int myRange = mine.rows[i][rmt].toInt();
        const auto row =
            std::find_if(after.rows.begin(), after.rows.end(), [&](const Row& r) { return r[rmt].toInt() == myRange; });
        ASSERT_NE(row, after.rows.end()) << "session " << i;
        EXPECT_EQ((*row)[fech].toInt(), acknowledged[i]) << "session " << i << ": its last acknowledged write";
    }
    ASSERT_GT(warmKb, 0);
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer holds freed memory back on purpose: there the figure
    // says nothing about the daemon.
    EXPECT_LE(endKb, warmKb + std::max<qint64>(warmKb / 2, 32 * 1024))
        << "resident memory " << warmKb << " kB after the warm-up, " << endKb << " kB at the end";
#endif

    std::sort(latenciesUs.begin(), latenciesUs.end());
    const auto at = [&](double q) {
        return latenciesUs.empty() ? 0.0 : latenciesUs[size_t(q * double(latenciesUs.size() - 1))] / 1000.0;
    };
    std::printf("[ %s: %d sessions x %d cycles: %.1f cycles/s, cycle p50 %.2f ms, p99 %.2f ms; "
                "daemon VmRSS %lld kB after warm-up, %lld kB at the end ]\n",
                GetParam().c_str(), sessions, cycles - warmUp, double(latenciesUs.size()) / seconds, at(0.5), at(0.99),
                static_cast<long long>(warmKb), static_cast<long long>(endKb));
}

// The parameter doubles as the end of the test's name, so a new one may hold only letters and
// digits. SetUp compares it with "Postgres" and takes any other value as SQLite.
INSTANTIATE_TEST_SUITE_P(Stores, DaemonFaultTest, ::testing::Values("Sqlite", "Postgres"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Application servers hold nothing of their own beyond sessions: two daemons
// on one PostgreSQL database, with a client on each. Sessions are each
// daemon's own, which is why a balancer in front of them keeps a client on
// its daemon.
class TwoDaemonsTest : public AppServerTest
{
protected:
    void SetUp() override
    {
        AppServerTest::SetUp();
        SKIP_WITHOUT_PG_CLUSTER();
        pg = std::make_unique<PgTestDatabase>();
        pg->copyFrom(file);
        first = std::make_unique<AppServerDaemon>(pg->uri());
        second = std::make_unique<AppServerDaemon>(pg->uri());
        ASSERT_TRUE(first->start()) << first->error().toStdString();
        ASSERT_TRUE(second->start()) << second->error().toStdString();
        GrpcClientOptions bounded;
        bounded.callTimeoutMs = 20000;
        a = std::make_shared<GrpcAppServerClient>(first->address(), bounded);
        b = std::make_shared<GrpcAppServerClient>(second->address(), bounded);
        ta = loginAna(*a).token;
        tb = loginAna(*b).token;
    }

    std::unique_ptr<PgTestDatabase> pg;   // outlives the daemons on it
    std::unique_ptr<AppServerDaemon> first, second;
    std::shared_ptr<IAppServer> a, b;   // a client on each daemon
    QString ta, tb;   // and its session there
};

// Both write at once, each sees the other's rows, the server's range
// numbers never collide, and a change made through one is a conflict for a
// stale reading through the other.
TEST_F(TwoDaemonsTest, ShareOnePostgresDatabase)
{
    const DataPacket base = a->fetch(ta, "DtsPNmPdind", {}, company(1));

    constexpr int kEach = 100;
    std::string errorA, errorB;
    std::thread viaA([&] {
        errorA = errorOf([&] {
            for (int k = 0; k < kEach; ++k)
                a->applyUpdates(ta, "DtsPNmPdind", insertions(base, 1, 500000 + k));
        });
    });
    std::thread viaB([&] {
        errorB = errorOf([&] {
            for (int k = 0; k < kEach; ++k)
                b->applyUpdates(tb, "DtsPNmPdind", insertions(base, 1, 600000 + k));
        });
    });
    viaA.join();
    viaB.join();
    EXPECT_EQ(errorA, "no error");
    EXPECT_EQ(errorB, "no error");

    const DataPacket seenByA = a->fetch(ta, "DtsPNmPdind", {}, company(1));
    const DataPacket seenByB = b->fetch(tb, "DtsPNmPdind", {}, company(1));
    EXPECT_EQ(seenByA.rows.size(), base.rows.size() + 2 * kEach);
    EXPECT_EQ(seenByB.rows.size(), seenByA.rows.size());
    const int rmt = seenByA.columnIndex("RMT_PDIN");
    QSet<int> numbers;
    for (const Row& r : seenByA.rows)
        numbers.insert(r[rmt].toInt());
    EXPECT_EQ(numbers.size(), seenByA.rows.size()) << "every range number once";

    const int fech = seenByA.columnIndex("RAN_FECH");
    const Row target = seenByA.rows[0];
    a->applyUpdates(ta, "DtsPNmPdind", of(seenByA, {deltas::modify(seenByA, target, {{"RAN_FECH", 3}})}));
    EXPECT_EQ(errorOf([&] {
                  b->applyUpdates(tb, "DtsPNmPdind", of(seenByB, {deltas::modify(seenByB, target, {{"RAN_FECH", 4}})}));
              }),
              "conflict: " + kConflictText.toStdString());
    const DataPacket after = b->fetch(tb, "DtsPNmPdind", {}, company(1));
    EXPECT_EQ(after.rows[0][fech].toInt(), 3);
}

// Round after round, a client on each daemon reads the same range and both
// post a change of it at the same moment: one of the two is taken, the
// other is told of the conflict, and the store holds the change that was
// taken; edits of other ranges made meanwhile are all kept.
TEST_F(TwoDaemonsTest, RacingEditsThroughTwoDaemonsLoseNothing)
{
    constexpr int kRounds = 20;
    const DataPacket base = a->fetch(ta, "DtsPNmPdind", {}, company(1));
    ASSERT_GE(base.rows.size(), 2);
    const int rmt = base.columnIndex("RMT_PDIN"), fech = base.columnIndex("RAN_FECH");
    const int contested = base.rows[0][rmt].toInt(), other = base.rows[1][rmt].toInt();
    auto rowOf = [&](const DataPacket& p, int number) {
        for (const Row& r : p.rows)
            if (r[rmt].toInt() == number)
                return r;
        return Row{};
    };

    int takenByA = 0, takenByB = 0;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        const DataPacket readByA = a->fetch(ta, "DtsPNmPdind", {}, company(1));
        const DataPacket readByB = b->fetch(tb, "DtsPNmPdind", {}, company(1));
        const int valueA = 1000 + round, valueB = 2000 + round;
        std::atomic<int> ready{0};
        auto post = [&](IAppServer& s, const QString& token, const DataPacket& read, int value) {
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            return errorOf([&] {
                s.applyUpdates(token, "DtsPNmPdind",
                               of(read, {deltas::modify(read, rowOf(read, contested), {{"RAN_FECH", value}})}));
            });
        };
        std::string outcomeA, outcomeB;
        std::thread viaA([&] { outcomeA = post(*a, ta, readByA, valueA); });
        std::thread viaB([&] { outcomeB = post(*b, tb, readByB, valueB); });
        viaA.join();
        viaB.join();
        const std::string conflict = "conflict: " + kConflictText.toStdString();
        ASSERT_TRUE((outcomeA == "no error" && outcomeB == conflict)
                    || (outcomeA == conflict && outcomeB == "no error"))
            << "through the first: " << outcomeA << "; through the second: " << outcomeB;
        const int taken = outcomeA == "no error" ? valueA : valueB;
        (outcomeA == "no error" ? takenByA : takenByB)++;
        EXPECT_EQ(rowOf(b->fetch(tb, "DtsPNmPdind", {}, company(1)), contested)[fech].toInt(), taken);
        EXPECT_EQ(rowOf(a->fetch(ta, "DtsPNmPdind", {}, company(1)), contested)[fech].toInt(), taken);

        // Meanwhile another range, edited in turn through each daemon.
        IAppServer& editor = round % 2 ? *a : *b;
        const QString& token = round % 2 ? ta : tb;
        const DataPacket now = editor.fetch(token, "DtsPNmPdind", {}, company(1));
        editor.applyUpdates(token, "DtsPNmPdind",
                            of(now, {deltas::modify(now, rowOf(now, other), {{"RAN_FECH", round}})}));
    }
    EXPECT_EQ(takenByA + takenByB, kRounds);
    EXPECT_EQ(rowOf(a->fetch(ta, "DtsPNmPdind", {}, company(1)), other)[fech].toInt(), kRounds);
    std::printf("[ %d races through two daemons: %d taken through the first, %d through the second ]\n", kRounds,
                takenByA, takenByB);
}

// A session is its daemon's: a token taken to the other daemon is refused
// there, as if it had never been.
TEST_F(TwoDaemonsTest, ASessionBelongsToItsDaemon)
{
    const std::string refused = errorOf([&] { b->fetch(ta, "DtsPNmPdind", {}, company(1)); });
    EXPECT_EQ(refused.rfind("session: ", 0), 0u) << refused;
    EXPECT_EQ(errorOf([&] { a->fetch(ta, "DtsPNmPdind", {}, company(1)); }), "no error");
}
