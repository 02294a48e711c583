#include "AppServerFixture.h"
#include "PasswordHash.h"
#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <latch>
#include <mutex>
#include <thread>

using namespace appserver;

namespace {
// The burst test compares the first two texts with the whole of message(), accents included, so a
// new wording in the server has to be repeated here.
const QString kBadLogin = "Usuario o contraseña no válidos.";
const QString kWait = "Demasiados intentos fallidos de inicio de sesión; espere un momento e intente de nuevo.";
const QString kBusy = "Servidor ocupado: hay demasiados inicios de sesión a la vez; intente de nuevo en un momento.";
// A cross join of eight copies of one table: n rows give n to the eighth power combinations, so 10
// rows would already mean 100 million. This keeps the count running until the query time limit
// stops it.
const QString kLongQuery = "SELECT COUNT(*) FROM NM_PDIND a, NM_PDIND b, NM_PDIND c, NM_PDIND d, NM_PDIND e, "
                           "NM_PDIND f, NM_PDIND g, NM_PDIND h";

// Runs body(i) on n threads released at the same moment.
void atOnce(int n, const std::function<void(int)>& body)
{
    // Counts the workers alone: the calling thread never arrives at the latch, it goes straight to
    // the joins.
    std::latch start(n);
    std::vector<std::thread> threads;
    // The loop goes on changing i, so each thread takes its own copy; body and the latch can be
    // shared by reference because the joins below keep them alive.
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            body(i);
        });
    // The bodies use locals of the calling test by reference, so no thread may outlive this call.
    // An exception that left a body would end the process, so expected errors have to be caught
    // inside it.
    for (std::thread& t : threads)
        t.join();
}

// The real password check, counted, with the number running at once.
struct CountedChecks
{
    std::atomic<int> calls{0}, running{0}, mostAtOnce{0};
    std::chrono::milliseconds extra{20};   // widens the moment a check runs

    std::function<bool(const QString&, const QString&)> check()
    {
        return [this](const QString& hash, const QString& password) {
            ++calls;
            const int now = ++running;
            for (int seen = mostAtOnce; now > seen && !mostAtOnce.compare_exchange_weak(seen, now);) {}
            const bool ok = verifyPassword(hash, password);
            std::this_thread::sleep_for(extra);
            --running;
            return ok;
        };
    }
};

// Connections open on the store in this process. Each keeps its own
// descriptor of the write-ahead log, and closes it when it closes (SQLite may
// keep the main file's descriptor for reuse, so that one tells nothing).
int openConnections(const QString& store)
{
    int n = 0;
    const QDir fds("/proc/self/fd");
    for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        n += fd.symLinkTarget() == store + "-wal" ? 1 : 0;
    return n;
}
}   // namespace

class SessionLimitsTest : public AppServerTest
{
protected:
    // Milliseconds, as the server's clock reads them. Atomic, because server calls on other
    // threads may read it.
    std::atomic<qint64> now{1000};
    ServerOptions options()
    {
        ServerOptions o;
        // Reads the fixture's counter at every call, so a test moves the time of a running server
        // by adding to now.
        o.clock = [this] { return now.load(); };
        return o;
    }
};

TEST_F(SessionLimitsTest, GuessesSentAtOnceGetOnlyTheFreeChecks)
{
    CountedChecks checks;
    ServerOptions o = options();
    o.failuresBeforeDelay = 3;
    o.firstDelayMs = 1000;
    o.checkPassword = checks.check();
    auto s = server(o);
    // A first burst, then one each time the wait runs out: past the free
    // attempts, every wait lets exactly one guess be checked.
    struct Burst
    {
        qint64 after;
        int checks;
    };
    for (const Burst b : {Burst{0, 3}, Burst{60000, 4}, Burst{60000, 5}}) {
        now += b.after;
        std::atomic<int> unexpected{0};
        atOnce(100, [&](int) {
            try {
                login(*s, "ana", "adivinanza");
                ++unexpected;
            } catch (const AppServerError& e) {
                if (e.message() != kBadLogin && e.message() != kWait)
                    ++unexpected;
            }
        });
        EXPECT_EQ(checks.calls, b.checks) << "after " << b.after << " ms";
        EXPECT_EQ(unexpected, 0);
    }
    EXPECT_THROW_TEXT(loginAna(*s), kWait);
    EXPECT_EQ(checks.calls, 5) << "a refused attempt is not checked";
}

TEST_F(SessionLimitsTest, PasswordChecksRunABoundedNumberAtOnce)
{
    CountedChecks checks;
    ServerOptions o = options();
    o.maxConcurrentPasswordChecks = 2;
    // Sixteen logins two at a time make eight rounds of at least 20 ms each, far below this wait,
    // so none should be refused as busy.
    o.passwordCheckWaitMs = 60000;
    // Eight sessions are opened for each of the two users; the session limit must not be what
    // stops them.
    o.maxSessionsPerUser = 100;
    o.checkPassword = checks.check();
    auto s = server(o);
    std::atomic<int> opened{0};
    atOnce(16, [&](int i) {
        try {
            i % 2 ? loginAna(*s) : login(*s, "luis", kLuisPassword);
            ++opened;
        } catch (const AppServerError& e) {
            ADD_FAILURE() << e.message().toStdString();
        }
    });
    EXPECT_EQ(opened, 16) << "the others waited their turn";
    EXPECT_EQ(checks.calls, 16);
    // An upper bound and not an equality, since the scheduler need not ever let two checks
    // overlap.
    EXPECT_LE(checks.mostAtOnce, 2);
}

// A login that finds every check taken past its wait is refused as busy,
// and that refusal costs its user none of the free attempts.
TEST_F(SessionLimitsTest, BusyServerRefusesALoginWithoutCountingItAsAFailure)
{
    std::mutex m;
    std::condition_variable cv;
    // Plain flags, read and written only with m held.
    bool holding = false, release = false;
    ServerOptions o = options();
    o.maxConcurrentPasswordChecks = 1;
    o.passwordCheckWaitMs = 50;
    o.failuresBeforeDelay = 2;
    // The wait gives up m while it sleeps, so the test can see holding and later set release.
    // Later checks find holding already true and go straight to the verification.
    o.checkPassword = [&](const QString& hash, const QString& password) {
        std::unique_lock lock(m);
        if (!holding) {   // the first check keeps the only turn until released
            holding = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        }
        return verifyPassword(hash, password);
    };
    auto s = server(o);
    std::thread luis([&] { EXPECT_NO_THROW(login(*s, "luis", kLuisPassword)); });
    {
        std::unique_lock lock(m);
        // Ana must not try before Luis is inside the check. If she took the turn first, her call
        // would wait for a release that this same thread sets further down.
        cv.wait(lock, [&] { return holding; });
    }
    // Four refusals are twice the two free failures, so if they counted as failures the next
    // attempt would get the delay message and not the bad login one.
    for (int i = 0; i < 4; ++i)
        EXPECT_THROW_TEXT(login(*s, "ana", "mala"), kBusy);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    // Once Luis has finished, the single turn is free again and Ana's next guess is really
    // checked.
    luis.join();
    // The first failure that counts: with failuresBeforeDelay at 2, one more attempt remains
    // before a delay.
    EXPECT_THROW_TEXT(login(*s, "ana", "mala"), kBadLogin);
    EXPECT_NO_THROW(loginAna(*s)) << "the busy refusals left one free attempt";
}

TEST_F(SessionLimitsTest, SessionsOfOneUserAreBoundedAlsoWhenOpenedAtOnce)
{
    ServerOptions o = options();
    o.maxSessionsPerUser = 3;
    o.idleTimeoutSeconds = 60;
    // Kept far above the ten attempts so that the login delay plays no part in the refusals.
    o.failuresBeforeDelay = 1000;
    auto s = server(o);
    const QString overLimit = "El usuario ANA ya tiene 3 sesiones abiertas, el máximo permitido; "
                              "cierre alguna antes de iniciar otra.";
    std::mutex m;
    QStringList tokens, refusals;
    atOnce(10, [&](int) {
        try {
            const QString t = loginAna(*s).token;
            // Taken after the login has returned, so the lock protects the list without putting
            // the logins in a queue.
            std::lock_guard lock(m);
            tokens << t;
        } catch (const AppServerError& e) {
            std::lock_guard lock(m);
            refusals << e.message();
        }
    });
    // Stops the test here on a mismatch, because the steps below take tokens out of this list.
    ASSERT_EQ(tokens.size(), 3);
    EXPECT_EQ(refusals, QStringList(7, overLimit));
    EXPECT_NO_THROW(login(*s, "luis", kLuisPassword)) << "other users are not held up";

    // Closing one session frees its place at once: 3 go down to 2, the next login makes 3 again,
    // and the one after it is refused.
    s->closeSession(tokens.takeFirst());
    tokens << loginAna(*s).token;
    EXPECT_THROW_TEXT(loginAna(*s), overLimit);

    // Sessions left idle free their places.
    now += 61000;
    // 61 seconds pass the idle limit of 60, so the three old sessions no longer count. An old
    // token still gets the expiry message, although a new session has been opened since.
    EXPECT_NO_THROW(loginAna(*s));
    EXPECT_THROW_TEXT(s->fetch(tokens[0], "DtsPNmTProt", {}, company(1)),
                      "La sesión expiró por inactividad; inicie sesión de nuevo.");
}

TEST_F(SessionLimitsTest, IdleSessionGivesBackItsQueryConnectionAtAnyonesNextCall)
{
    ServerOptions o = options();
    o.idleTimeoutSeconds = 60;
    auto s = server(o);
    const QString luis = login(*s, "luis", kLuisPassword).token;
    // Run before counting, so that Luis's own query connection is part of the baseline.
    s->fetch(luis, "DtsPNmPInde", "SELECT * FROM NM_PINDE", {});
    const int before = openConnections(file);
    const QString ana = loginAna(*s).token;
    EXPECT_EQ(s->fetch(ana, "DtsPNmPInde", "SELECT * FROM NM_PINDE", {}).rows.size(), 2);
    EXPECT_GT(openConnections(file), before);
    // Luis calls every 40 seconds and stays within the 60 allowed, while Ana has been idle for 80
    // seconds by his second call. Her connection must go without any call of her own.
    for (int i = 0; i < 3; ++i) {
        now += 40000;
        s->fetch(luis, "DtsPNmTProt", {}, company(3));
    }
    EXPECT_EQ(openConnections(file), before);
}

TEST_F(SessionLimitsTest, GrantsAndTheActiveFlagTakeEffectAtTheNextCall)
{
    auto s = server(options());
    const QString ana = loginAna(*s).token;
    ASSERT_EQ(s->fetch(ana, "DtsPNmPInde", "SELECT * FROM NM_PINDE", {}).rows.size(), 2);

    {
        StoreAdmin admin(file);
        admin.runScript("DELETE FROM GN_UEMPR WHERE COD_USUA = 'ANA' AND COD_EMPR = 1");
        admin.grantCompanies("ANA", {3});
    }
    EXPECT_THROW_TEXT(s->fetch(ana, "DtsPNmTProt", {}, company(1)), "El usuario ANA no tiene acceso a la empresa 1.");
    const DataPacket pinde = s->fetch(ana, "DtsPNmPInde", "SELECT * FROM NM_PINDE", {});
    ASSERT_EQ(pinde.rows.size(), 2);
    const int cod = pinde.columnIndex("COD_EMPR");
    EXPECT_EQ(pinde.rows[0][cod].toInt(), 2);
    EXPECT_EQ(pinde.rows[1][cod].toInt(), 3);
    EXPECT_EQ(s->fetch(ana, "DtsPNmTProt", {}, company(3)).rows.size(), 4) << "a new grant needs no new login";
    // A grant changed in place by hand counts as well.
    StoreAdmin(file).runScript("UPDATE GN_UEMPR SET COD_EMPR = 1 WHERE COD_USUA = 'ANA' AND COD_EMPR = 3");
    EXPECT_THROW_TEXT(s->fetch(ana, "DtsPNmTProt", {}, company(3)), "El usuario ANA no tiene acceso a la empresa 3.");
    EXPECT_NO_THROW(s->fetch(ana, "DtsPNmTProt", {}, company(1)));

    StoreAdmin(file).setActive("ANA", false);
    EXPECT_THROW_TEXT(s->fetch(ana, "DtsPNmTProt", {}, company(2)),
                      "El usuario ANA ya no está activo; su sesión se cerró.");
    EXPECT_THROW(s->fetch(ana, "DtsPNmTProt", {}, company(2)), SessionError);
}

// A result read in parts holds a connection of its own until its end: its
// session's idle time for it, a change of the session's grants, or the
// session's close give the connection back; a session holds a bounded
// number at once.
TEST_F(SessionLimitsTest, AResultReadInPartsGivesBackItsConnection)
{
    ServerOptions o = options();
    o.fetchIdleSeconds = 60;
    o.maxOpenFetchesPerSession = 2;
    auto s = server(o);
    const QString ana = loginAna(*s).token;
    // Opens the session's ordinary query connection before the count, so the rise seen below comes
    // from the partial reads.
    s->fetch(ana, "DtsPNmPInde", "SELECT * FROM NM_PINDE", {});
    const int before = openConnections(file);
    const QString gone = "La lectura de filas que se pide continuar ya terminó o no existe.";

    // One row per part leaves rows to come, so both reads stay open and together fill the limit of
    // 2.
    const QString own = s->fetchFirst(ana, "DtsPNmPdind", {}, company(1), 1).continuation;
    const QString query = s->fetchFirst(ana, "DtsPTemporal", "SELECT * FROM NM_PDIND", {}, 1).continuation;
    ASSERT_FALSE(own.isEmpty());
    ASSERT_FALSE(query.isEmpty());
    EXPECT_GT(openConnections(file), before);
    EXPECT_THROW_TEXT(s->fetchFirst(ana, "DtsPNmPdind", {}, company(2), 1),
                      "La sesión ya lee 2 consultas por partes; cierre alguna antes de abrir otra.");
    EXPECT_EQ(s->fetch(ana, "DtsPTemporal", "SELECT COD_EMPR FROM NM_PINDE", {}).rows.size(), 2)
        << "the session's other client queries go on beside it";

    now += 30000;
    EXPECT_EQ(s->fetchNext(ana, own, 1).rows.size(), 1) << "used within its idle time";
    // The clock is now 70 seconds past the opening of both reads. The first was used 40 seconds
    // ago and lives on; the second has been idle for all 70 and passes its limit of 60.
    now += 40000;
    s->fetch(ana, "DtsPNmTProt", {}, company(1));
    EXPECT_THROW_TEXT(s->fetchNext(ana, query, 1), gone);
    EXPECT_EQ(s->fetchNext(ana, own, 1).rows.size(), 1);

    // Company 1 stays readable, as the new read below shows, yet the change of grants still ends
    // the read already open on it. No time has passed since its last use, so idleness is not the
    // cause.
    StoreAdmin(file).grantCompanies("ANA", {3});
    s->fetch(ana, "DtsPNmTProt", {}, company(3));
    EXPECT_THROW_TEXT(s->fetchNext(ana, own, 1), gone);

    const QString last = s->fetchFirst(ana, "DtsPNmPdind", {}, company(1), 1).continuation;
    ASSERT_FALSE(last.isEmpty());
    s->closeSession(ana);
    // The session's ordinary connection closes as well, so the count may fall below the baseline.
    EXPECT_LE(openConnections(file), before);
}

// Calls of other sessions go on while one session's client query runs:
// each finishes before that query does.
TEST_F(SessionLimitsTest, ALongClientQueryHoldsUpNoOtherSession)
{
    ServerOptions o = options();
    // Real time: after the 200 ms pause, about 1300 ms remain for the four calls below to finish
    // in.
    o.clientQueryTimeLimitMs = 1500;
    auto s = server(o);
    const QString ana = loginAna(*s).token;
    const QString luis = login(*s, "luis", kLuisPassword).token;
    std::atomic<bool> longDone{false};
    std::latch started(2);
    std::thread longQuery([&] {
        started.arrive_and_wait();
        EXPECT_THROW_TEXT(s->fetch(ana, "DtsPTemporal", kLongQuery, {}),
                          "La consulta tardó más de 1.5 segundos y se detuvo; restrinja la búsqueda.");
        longDone = true;
    });
    started.arrive_and_wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));   // into the query
    // A provider read, a client query, a write and a login, so that a lock shared with the long
    // query by one of these paths would show.
    const std::function<void()> calls[] = {
        [&] { EXPECT_EQ(s->fetch(luis, "DtsPNmTProt", {}, company(3)).rows.size(), 4); },
        [&] { EXPECT_EQ(s->fetch(luis, "DtsPNmPInde", "SELECT * FROM NM_PINDE", {}).rows.size(), 1); },
        [&] {
            const DataPacket p = s->fetch(luis, "DtsPNmPInde", "SELECT * FROM NM_PINDE", {});
            s->applyUpdates(luis, "DtsPNmPInde", deltas::of(p, {deltas::modify(p, p.rows[0], {{"LIM_SMLV", 321}})}));
        },
        [&] { EXPECT_FALSE(login(*s, "luis", kLuisPassword).token.isEmpty()); },
    };
    for (const auto& call : calls) {
        call();
        // A call that had waited would return with longDone already set.
        EXPECT_FALSE(longDone) << "waited for the other session's query";
    }
    longQuery.join();
}

// Sessions writing at the same moment each get their turn of the store:
// every insert is kept, each with a range number of its own.
TEST_F(SessionLimitsTest, SessionsWritingAtOnceAreSerialisedByTheStore)
{
    auto s = server(options());
    constexpr int kSessions = 6, kInserts = 5;
    QStringList tokens;
    for (int i = 0; i < kSessions; ++i)
        tokens << loginAna(*s).token;
    const DataPacket before = s->fetch(tokens[0], "DtsPNmPdind", {}, company(1));
    std::atomic<int> failures{0};
    atOnce(kSessions, [&](int i) {
        for (int k = 0; k < kInserts; ++k) {
            const QVector<QPair<QString, QVariant>> range{{"ACT_USUA", "ANA"},
                                                          {"ACT_HORA", 45500.25},
                                                          {"ACT_ESTA", "A"},
                                                          {"COD_EMPR", 1},
                                                          {"INF_ANOS", 100.0 + i * kInserts + k},
                                                          {"SUP_ANOS", 200.0},
                                                          {"INF_SMLV", 0.0},
                                                          {"SUP_SMLV", 5.0},
                                                          {"COD_RANG", 1},
                                                          {"RAN_FECH", 3}};
            try {
                s->applyUpdates(tokens[i], "DtsPNmPdind", deltas::of(before, {deltas::insert(before, range)}));
            } catch (const AppServerError& e) {
                ++failures;
                ADD_FAILURE() << e.message().toStdString();
            }
        }
    });
    EXPECT_EQ(failures, 0);
    const DataPacket after = s->fetch(tokens[0], "DtsPNmPdind", {}, company(1));
    ASSERT_EQ(after.rows.size(), before.rows.size() + kSessions * kInserts);
    const int rmt = after.columnIndex("RMT_PDIN");
    QSet<int> numbers;
    for (const Row& r : after.rows)
        numbers.insert(r[rmt].toInt());
    EXPECT_EQ(numbers.size(), after.rows.size());
}
