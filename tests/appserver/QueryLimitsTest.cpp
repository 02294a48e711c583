/*
 * Sends SQL texts of a client's own through a logged-in session and checks the bounds the server
 * sets on them: running time, size of a value, of a result and of the text itself, memory,
 * permitted functions, and the companies whose rows may be counted. A refusal arrives as an
 * AppServerError, and several tests then fetch again with the same token to see that the session
 * still works. Expected answers come from outside the server where possible, by reading the store
 * file directly or by running the same text on a separate SQLite database.
 */
#include "AddressSpace.h"
#include "AppServerFixture.h"
#include "SqliteDb.h"
#include <QElapsedTimer>
#include <QFile>
#include <future>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

using namespace appserver;

namespace {

// Joins with commas and leaves none at the end: "1" three times gives "1,1,1". A one-character
// item repeated n times makes 2n-1 characters, so five million give 9,999,999.
QString repeated(const char* item, int times)
{
    QStringList l;
    for (int i = 0; i < times; ++i)
        l << QString::fromLatin1(item);
    return l.join(QLatin1Char(','));
}

// Reads the store over a connection of its own, so the server's filtering plays no part in the
// number. The result of step is not looked at, so the query must yield a row, as COUNT(*) does
// even on an empty table. The value is taken before the reset.
int countIn(const QString& file, const QString& sql)
{
    store::SqliteDb db(file, store::SqliteDb::Mode::ReadOnly);
    store::Statement& s = db.cached(sql);
    s.step();
    const int n = s.value(0, FieldType::Int32).toInt();
    s.reset();
    return n;
}

}   // namespace

// Texts that cost the server far more than the time limit or its memory:
// each is answered well within a generous bound, with an error or (a text
// built past the value limit is null) with nulls, and the session goes on
// afterwards.
TEST_F(AppServerTest, ClientQueriesBeyondTheLimitsAreRefusedInTime)
{
    ServerOptions o;
    // The messages expected below name this limit in seconds, so the two must change together.
    o.clientQueryTimeLimitMs = 1000;
    auto s = server(o);
    const QString t = loginAna(*s).token;
    const QString stopped = "La consulta tardó más de 1 segundos y se detuvo; restrinja la búsqueda.";
    const QString valueTooBig = "La consulta forma un valor de más de 262144 bytes; restrinja la búsqueda.";
    struct Case
    {
        const char* what;
        QString text;
        QString error;   // none: answers one null
    };
    // Sizes are chosen to meet one limit at a time. In the watchdog case 262100 and 131001 bytes
    // both stay under 262144. The budget case asks for 2000 blobs of 250000 bytes, 500,000,000 in
    // all, and passes 256 MB at about the 1074th row. The trim set is 20000 b's and one a, hence
    // 20001. The euro signs are only 40000 characters but take three bytes each in UTF-8, 120000
    // in all, over the 100000 allowed. The 0*x ties a call to its row, so it cannot be computed
    // once for the whole statement.
    const Case cases[] = {
        {"one long call", "SELECT instr(printf('%.*c',1000000,'a'), printf('%.*c',500000,'a')||'b')", {}},
        {"one longer call", "SELECT instr(printf('%.*c',16000000,'a'), printf('%.*c',8000000,'a')||'b')", {}},
        // Each call stays within the value limit, but a few instructions of
        // the statement take the whole time: only the watchdog stops it.
        {"long calls between clock checks",
         "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r WHERE x<60) "
         "SELECT instr(printf('%.*c',262100,'a'), printf('%.*c',131000+0*x,'a')||'b') FROM r",
         stopped},
        {"huge values, many rows",
         "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r WHERE x<600) "
         "SELECT zeroblob(16000000+0*x) FROM r",
         valueTooBig},
        {"a result beyond the budget",
         "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r WHERE x<2000) "
         "SELECT zeroblob(250000+0*x) FROM r",
         "La consulta devuelve más de 256 MB; restrinja la búsqueda."},
        {"a long value trimmed of a long set", "SELECT ltrim(printf('%.*c',262000,'a'), printf('%.*c',20000,'b')||'a')",
         "Consulta rechazada: ltrim con 20001 caracteres que quitar de un texto de 262000 bytes pasa de lo que "
         "se admite."},
        {"a merge of two large objects",
         "SELECT json_patch('{'||substr(replace(printf('%.*c',43000,'x'),'x',',\"a\":0'),2)||'}', '{\"b\":0}')",
         "Consulta rechazada: la función json_patch no está permitida."},
        {"a 10 MB text", "SELECT * FROM NM_PINDE WHERE COD_EMPR IN (" + repeated("1", 5 * 1000 * 1000) + ")",
         "Consulta rechazada: el texto de la consulta pasa de 100000 bytes."},
        {"a long text of wide characters", "SELECT '" + QString(40000, QChar(0x20AC)) + "'",
         "Consulta rechazada: el texto de la consulta pasa de 100000 bytes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer clock;
        clock.start();
#ifdef __SANITIZE_ADDRESS__
        // AddressSanitizer builds a quarter of a gigabyte slower than the
        // time limit: the clock stops that query first.
        if (c.error.startsWith("La consulta devuelve")) {
            // Any refusal will do here, and the continue also skips the time check at the end of
            // the loop.
            EXPECT_THROW(s->fetch(t, "DtsPTemporal", c.text, {}), AppServerError);
            continue;
        }
#endif
        if (c.error.isEmpty()) {
            const DataPacket p = s->fetch(t, "DtsPTemporal", c.text, {});
            ASSERT_EQ(p.rows.size(), 1);
            EXPECT_TRUE(p.rows[0][0].isNull());
        } else {
            EXPECT_THROW_TEXT(s->fetch(t, "DtsPTemporal", c.text, {}), c.error);
        }
        // Five times the time limit, which leaves room for a slow machine and still catches a
        // query that runs on.
        EXPECT_LT(clock.elapsed(), 5000);
    }
    EXPECT_EQ(s->fetch(t, "DtsPNmPInde", " SELECT * FROM NM_PINDE ", {}).rows.size(), 2);
}

// Sessions run side by side, each with its own deadline: one watchdog
// stops both, each in its time.
TEST_F(AppServerTest, ClientQueriesOfTwoSessionsAreEachStoppedInTime)
{
    ServerOptions o;
    o.clientQueryTimeLimitMs = 1000;
    auto s = server(o);
    const QString ana = loginAna(*s).token;
    const QString luis = login(*s, "luis", kLuisPassword).token;
    const QString longCalls = "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r WHERE x<60) "
                              "SELECT instr(printf('%.*c',262100,'a'), printf('%.*c',131000+0*x,'a')||'b') FROM r";
    // The clock starts inside the thread, so the time is that of the query itself. A query that is
    // not stopped returns a text that fails the message check. Both returns must give the same
    // pair type, since the lambda's type is deduced from them.
    const auto run = [&](const QString& token) {
        QElapsedTimer clock;
        clock.start();
        try {
            s->fetch(token, "DtsPTemporal", longCalls, {});
            return std::make_pair(QStringLiteral("(sin error)"), clock.elapsed());
        } catch (const AppServerError& e) {
            return std::make_pair(e.message(), clock.elapsed());
        }
    };
    auto first = std::async(std::launch::async, run, ana);
    // Sets the two deadlines 300 ms apart while both queries are running.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto second = std::async(std::launch::async, run, luis);
    // Pointers, because futures cannot be copied into the list.
    for (auto* f : {&first, &second}) {
        const auto [message, ms] = f->get();
        EXPECT_EQ(message.toStdString(), "La consulta tardó más de 1 segundos y se detuvo; restrinja la búsqueda.");
        // Tells the two deadlines apart: if the second query were stopped at the first one's
        // deadline, it would have run only about 700 ms.
        EXPECT_GE(ms, 900);
        EXPECT_LT(ms, 5000);
    }
}

// Short of memory in the middle of a result, the request fails and the
// server goes on.
TEST_F(AppServerTest, ClientQueryShortOfMemoryIsAnErrorOfThatRequest)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under a bound on the address space";
#endif
    // The threadsafe style runs the test program anew for the child instead of going on from a
    // fork, which matters when threads may already be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The bound on memory holds only in the child process, so the other tests keep theirs. Its
    // exit status tells what went wrong: 2 if the query succeeded, 3 for another message, 4 if the
    // session no longer answers as it should.
    EXPECT_EXIT(
        {
            auto s = server();
            const QString t = loginAna(*s).token;
            allowOnlyMore(96 * 1024 * 1024);
            try {
                // A thousand rows of 250000 bytes make about 250 million, below the 256 MB budget
                // for results but far above the 96 MB still allowed, so memory gives out first.
                s->fetch(t, "DtsPTemporal",
                         "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r WHERE x<1000) "
                         "SELECT zeroblob(250000+0*x), randomblob(10) FROM r",
                         {});
                _exit(2);
            } catch (const AppServerError& e) {
                if (!e.message().startsWith("Servidor ocupado: no hay memoria suficiente"))
                    _exit(3);
            }
            _exit(s->fetch(t, "DtsPNmPInde", " SELECT * FROM NM_PINDE ", {}).rows.size() == 2 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

// The limits leave room for what the module sends: the company logo, a
// list of codes, a pattern typed by the user.
TEST_F(AppServerTest, ClientQueriesWithinTheLimitsRun)
{
    auto s = server();
    const QString t = loginAna(*s).token;
    const DataPacket logo = s->fetch(t, "DtsPTemporal", "SELECT BMP_REPO FROM GN_EMPRE WHERE COD_EMPR = 1", {});
    ASSERT_EQ(logo.rows.size(), 1);
    EXPECT_FALSE(logo.rows[0][0].toByteArray().isEmpty());
    // 20000 codes make 39,999 characters, well within the text limit. The repeated code still
    // finds its company only once.
    const QString codes = "SELECT * FROM NM_PINDE WHERE COD_EMPR IN (" + repeated("1", 20000) + ")";
    EXPECT_EQ(s->fetch(t, "DtsPTemporal", codes, {}).rows.size(), 1);
    // Exactly the value limit, which is still allowed.
    EXPECT_EQ(s->fetch(t, "DtsPTemporal", "SELECT length(zeroblob(262144))", {}).rows[0][0].toInt(), 262144);
    // Each underscore stands for one character, so only a name of 200 or more could match. What
    // counts is that the pattern runs and finds nothing.
    EXPECT_EQ(s->fetch(t, "DtsPTemporal",
                       "SELECT * FROM NM_TINDE WHERE UPPER(NOM_TIND) LIKE '%" + QString(200, QChar('_')) + "%'", {})
                  .rows.size(),
              0);
}

// The guard's own trim with a set of characters answers what SQLite's does.
TEST_F(AppServerTest, ClientQueriesTrimAsSQLiteDoes)
{
    auto s = server();
    const QString t = loginAna(*s).token;
    // Opened directly, without the server, so the answers it gives are SQLite's own.
    store::SqliteDb plain(dir.file("plain.sqlite"), store::SqliteDb::Mode::ReadWrite);
    // The second argument is a set of characters, not a suffix: '123.000' trimmed on the right of
    // '0.' leaves '123'. The texts also cover letters of two bytes, empty and null arguments,
    // numbers, blobs and bytes that are not valid UTF-8.
    const char* const texts[] = {
        "SELECT trim('  ab  ', ' ')",
        "SELECT ltrim('xxaxx', 'x'), rtrim('xxaxx', 'x')",
        "SELECT ltrim('aXbXcab', 'ab'), rtrim('123.000', '0.'), trim('.-a-.', '-.')",
        "SELECT trim('ééaéñ', 'éñ'), rtrim('añ', 'ñ'), ltrim('ñandú', 'n')",
        "SELECT trim('abc', ''), trim('', 'a'), trim(NULL, 'a'), trim('abc', NULL)",
        "SELECT trim(5.50, '0'), trim(x'616263', 'a'), ltrim(CAST(x'61e961' AS TEXT), CAST(x'61e9' AS TEXT))",
        "SELECT rtrim(CAST(x'61c3' AS TEXT), CAST(x'c3' AS TEXT)), trim('aaa', 'a')",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const DataPacket p = s->fetch(t, "DtsPTemporal", text, {});
        ASSERT_EQ(p.rows.size(), 1);
        store::Statement& expected = plain.cached(text);
        ASSERT_TRUE(expected.step());
        for (int i = 0; i < expected.columnCount(); ++i)
            EXPECT_EQ(p.rows[0][i], expected.naturalValue(i)) << "column " << i;
        expected.reset();
    }
}

// Counts of the allowed tables, each only over the granted companies' rows.
TEST_F(AppServerTest, ClientQueriesCountTheGrantedCompaniesRows)
{
    auto s = server();
    const QString ana = loginAna(*s).token;
    const QString luis = login(*s, "luis", kLuisPassword).token;
    // Works out the expected count from the store itself; the companies go in as a list such as
    // "1,2", those of ana, or "3", that of luis.
    const auto granted = [&](const char* table, const char* companies) {
        return countIn(file, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE COD_EMPR IN (%2)").arg(table, companies));
    };
    // Makes sure the table has rows of companies not granted to ana. Otherwise an unfiltered count
    // would pass too.
    ASSERT_LT(granted("NM_PDIND", "1,2"), countIn(file, "SELECT COUNT(*) FROM NM_PDIND"));

    struct Case
    {
        QString token;
        const char* text;
        int count;
    };
    // The join with GN_EMPRE doubles the count because ana sees two companies there. The TEMP
    // prefix must give the filtered count as well.
    const Case cases[] = {
        {ana, "SELECT COUNT(*) FROM NM_PINDE", granted("NM_PINDE", "1,2")},
        {ana, "SELECT COUNT(1) FROM NM_TPROT", granted("NM_TPROT", "1,2")},
        {ana, "select count(*) from nm_pdind", granted("NM_PDIND", "1,2")},
        {ana, "SELECT COUNT(*) FROM (SELECT * FROM NM_PDIND WHERE INF_ANOS >= 0)", granted("NM_PDIND", "1,2")},
        {ana, "SELECT COUNT(*) FROM (SELECT 1 FROM NM_TINDE)", granted("NM_TINDE", "1,2")},
        {ana, "SELECT COUNT(*) FROM TEMP.NM_PDIND", granted("NM_PDIND", "1,2")},
        {ana, "SELECT COUNT(*) FROM NM_PDIND a, GN_EMPRE b", granted("NM_PDIND", "1,2") * 2},
        {luis, "SELECT COUNT(*) FROM NM_PDIND", granted("NM_PDIND", "3")},
        {luis, "SELECT COUNT(*) FROM GN_EMPRE", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DataPacket p = s->fetch(c.token, "DtsPTemporal", c.text, {});
        ASSERT_EQ(p.rows.size(), 1);
        EXPECT_EQ(p.rows[0][0].toInt(), c.count);
    }

    // The main prefix is refused in any case of letters, also inside a subquery or a WITH clause,
    // even one that takes the name of an allowed table. Two tables are refused without a prefix.
    const char* const refused[] = {
        "SELECT COUNT(*) FROM main.NM_PDIND",
        "SELECT COUNT(*) FROM Main.NM_PDIND",
        "SELECT COUNT(*) FROM GN_USUAR",
        "SELECT COUNT(*) FROM GN_NOTAS",
        "WITH x AS (SELECT 1 FROM main.NM_PDIND) SELECT COUNT(*) FROM x",
        "WITH NM_PDIND AS (SELECT 1 FROM MAIN.NM_PDIND) SELECT COUNT(*) FROM NM_PDIND",
        "SELECT COUNT(*) FROM (SELECT 1 FROM main.NM_PDIND)",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        // Only the type of the error is checked, not its wording.
        EXPECT_THROW(s->fetch(ana, "DtsPTemporal", text, {}), AppServerError);
    }
}
