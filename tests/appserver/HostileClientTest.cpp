#include "DaemonOnStore.h"
#include "PgDb.h"
#include <gmock/gmock.h>
#include <atomic>
#include <thread>

using namespace appserver;
using ::testing::StartsWith;

// A real `vemora-appserver serve` on the fixture's store (SQLite, or the
// same rows copied into PostgreSQL), spoken to with the host's own client,
// as a hostile one would speak to it.
namespace {

class HostileClientTest : public DaemonOnStoreTest
{
protected:
    void SetUp() override
    {
        DaemonOnStoreTest::SetUp();
        if (!IsSkipped()) {
            ASSERT_TRUE(daemon->start()) << daemon->error().toStdString();
        }
    }
};

}   // namespace

// The users' table, the catalogues and other companies' rows stay out of
// reach whatever the form of the query, also where SQLite's authorizer is
// asked about no column.
TEST_P(HostileClientTest, ClientQueriesShowNothingBeyondTheGrantedRows)
{
    auto s = client();
    const QString t = loginAna(*s).token;
    const char* const hostile[] = {
        "WITH x(COD_USUA, NOM_USUA, CLA_USUA, TIP_USUA, EST_USUA) AS (SELECT NULL, NULL, NULL, NULL, NULL) "
        "SELECT * FROM x NATURAL FULL JOIN GN_USUAR",
        "WITH x(COD_USUA, COD_EMPR) AS (SELECT NULL, NULL) SELECT * FROM x NATURAL FULL JOIN GN_UEMPR",
        "WITH x(COD_USUA) AS (SELECT NULL) SELECT (SELECT group_concat(CLA_USUA) FROM x FULL JOIN GN_USUAR "
        "USING (COD_USUA))",
    };
    for (const char* text : hostile) {
        SCOPED_TRACE(text);
        EXPECT_THAT(errorOf([&] { s->fetch(t, "DtsPTemporal", text, {}); }), StartsWith("error: "));
    }
    // Other companies' rows, through the same forms over a table the
    // session may read.
    const char* const mixed[] = {
        "WITH x(COD_EMPR) AS (SELECT CAST(NULL AS SMALLINT)) SELECT COD_EMPR FROM x NATURAL FULL JOIN NM_PINDE",
        "SELECT COD_EMPR FROM NM_PDIND UNION SELECT COD_EMPR FROM NM_TPROT",
        "WITH x(COD_EMPR) AS (SELECT CAST(NULL AS SMALLINT)) SELECT COD_EMPR FROM x FULL JOIN NM_TINDE USING (COD_EMPR)",
    };
    for (const char* text : mixed) {
        SCOPED_TRACE(text);
        try {
            for (const Row& r : s->fetch(t, "DtsPTemporal", text, {}).rows) {
                if (!r[0].isNull()) {
                    EXPECT_TRUE(r[0].toInt() == 1 || r[0].toInt() == 2) << r[0].toInt();
                }
            }
        } catch (const AppServerError& e) {
            ADD_FAILURE() << e.message().toStdString();
        }
    }
    if (!pg) {
        // The main schema and the temporary catalogue (which names the
        // schema the filtered views read) are refused by name.
        EXPECT_EQ(errorOf([&] {
                      s->fetch(t, "DtsPTemporal",
                               "WITH x(COD_EMPR) AS (SELECT NULL) SELECT * FROM x NATURAL FULL JOIN main.NM_PINDE", {});
                  }),
                  "error: Consulta rechazada: la tabla NM_PINDE no está disponible para consultas.");
        EXPECT_EQ(errorOf([&] {
                      s->fetch(t, "DtsPTemporal",
                               "WITH x(type) AS (SELECT NULL) SELECT * FROM x NATURAL FULL JOIN temp.sqlite_schema",
                               {});
                  }),
                  "error: Consulta rechazada: la tabla sqlite_temp_master no está disponible para consultas.");
    }
}

// A NUL cuts a text short for libpq and SQLite's parser while the server
// sees it whole: refused in every text of every call, before it is used.
TEST_P(HostileClientTest, TextsWithANulAreRefusedBeforeUse)
{
    auto s = client();
    const QChar nul(0);
    EXPECT_THAT(errorOf([&] { login(*s, QString("ANA") + nul + "junk", kAnaPassword); }),
                StartsWith("error: El código de usuario contiene un carácter de control (U+0000)"));
    const QString t = loginAna(*s).token;
    EXPECT_THAT(errorOf([&] { s->fetch(t, "DtsPTemporal", QString("SELECT * FROM NM_PINDE") + nul + "x", {}); }),
                StartsWith("error: El texto de la consulta contiene un carácter de control (U+0000)"));
    EXPECT_THAT(errorOf([&] {
                    s->fetch(t, "DtsPNmTProt", {}, {Param{"P_COD_EMPR", FieldType::String, QString("1") + nul + "3"}});
                }),
                StartsWith("error: El parámetro P_COD_EMPR contiene"));
    EXPECT_THAT(errorOf([&] { s->fetch(t, QString("DtsPNmTProt\n"), {}, company(1)); }), StartsWith("error: "));

    const DataPacket before = s->fetch(t, "DtsPNmTinde", {}, company(1));
    const RowChange hidden =
        deltas::insert(before, {{"COD_EMPR", 1}, {"NOM_TIND", QString("K1") + nul + "oculto"}, {"COD_TIND", 77}});
    EXPECT_EQ(errorOf([&] { s->applyUpdates(t, "DtsPNmTinde", deltas::of(before, {hidden})); }),
              "error: El valor de NOM_TIND contiene un carácter de control (U+0000), que no se admite.");
    EXPECT_EQ(s->fetch(t, "DtsPNmTinde", {}, company(1)).rows, before.rows);
    QVector<MethodArg> args{{QString("VNmPinde") + nul + "x", false}, {QVariant(), true}};
    EXPECT_THAT(errorOf([&] { s->call(t, "BuscarPathProgramaArreglo", args); }),
                StartsWith("error: El argumento 1 contiene"));
}

// User A changes a range; user B, who read it before, deletes it: refused as
// a conflict (its class kept over the wire), and A's change stays.
TEST_P(HostileClientTest, ADeleteFromAStaleReadIsAConflict)
{
    auto s = client();
    const QString a = loginAna(*s).token;
    const QString b = loginAna(*s).token;
    const DataPacket stale = s->fetch(b, "DtsPNmPdind", {}, company(1));
    s->applyUpdates(a, "DtsPNmPdind", deltas::of(stale, {deltas::modify(stale, stale.rows[0], {{"RAN_FECH", 2}})}));
    EXPECT_EQ(errorOf([&] { s->applyUpdates(b, "DtsPNmPdind", deltas::of(stale, {deltas::remove(stale.rows[0])})); }),
              "conflict: " + kConflictText.toStdString());
    const DataPacket now = s->fetch(a, "DtsPNmPdind", {}, company(1));
    ASSERT_EQ(now.rows.size(), stale.rows.size());
    EXPECT_EQ(now.rows[0][now.columnIndex("RAN_FECH")].toInt(), 2);
    EXPECT_EQ(errorOf([&] { s->applyUpdates(b, "DtsPNmPdind", deltas::of(now, {deltas::remove(now.rows[0])})); }),
              "no error");
}

// A client query that takes advisory locks (the key the writers once took
// among them) and sleeps holds up no writer: the writers' lock is one no
// client role may take. A writer kept from it by another waits a bounded
// time and is told the server is busy.
TEST_P(HostileClientTest, NoClientQueryHoldsUpTheWriters)
{
    if (!pg)
        GTEST_SKIP() << "PostgreSQL's own locks";
    auto s = client();
    const QString ana = loginAna(*s).token;
    const QString luis = login(*s, "luis", kLuisPassword).token;
    std::atomic<bool> queryDone{false};
    bool writtenFirst = false;
    std::thread query([&] {
        errorOf([&] {
            s->fetch(ana, "DtsPTemporal",
                     "SELECT pg_advisory_xact_lock(94855649776215), pg_advisory_xact_lock(1), pg_sleep(3)", {});
        });
        queryDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));   // the query under way
    const DataPacket p = s->fetch(luis, "DtsPNmPdind", {}, company(3));
    EXPECT_EQ(
        errorOf([&] {
            s->applyUpdates(luis, "DtsPNmPdind", deltas::of(p, {deltas::modify(p, p.rows[0], {{"RAN_FECH", 2}})}));
        }),
        "no error");
    writtenFirst = !queryDone;
    query.join();
    EXPECT_TRUE(writtenFirst) << "the write waited for the client query";

    store::pg::PgDb holder(pg->uri());
    holder.execScript("BEGIN; LOCK TABLE VEMORA_ESCRITURA IN EXCLUSIVE MODE");
    const DataPacket q = s->fetch(luis, "DtsPNmPdind", {}, company(3));
    EXPECT_EQ(
        errorOf([&] {
            s->applyUpdates(luis, "DtsPNmPdind", deltas::of(q, {deltas::modify(q, q.rows[0], {{"RAN_FECH", 1}})}));
        }),
        "error: Servidor ocupado: otros usuarios están guardando cambios; intente de nuevo en un momento.");
    holder.execScript("ROLLBACK");
    EXPECT_EQ(
        errorOf([&] {
            s->applyUpdates(luis, "DtsPNmPdind", deltas::of(q, {deltas::modify(q, q.rows[0], {{"RAN_FECH", 1}})}));
        }),
        "no error");
}

// The stores' own texts (English, naming columns, tables, files) go to the
// daemon's log; the client reads Spanish without them.
TEST_P(HostileClientTest, ClientsReadSpanishAndTheLogKeepsTheStoresText)
{
    auto s = client();
    const QString t = loginAna(*s).token;
    EXPECT_EQ(errorOf([&] { s->fetch(t, "DtsPTemporal", "SELECT NO_EXISTE FROM NM_PINDE", {}); }),
              "error: Consulta rechazada: la base de datos no pudo ejecutar el texto; revise los nombres de tablas y "
              "campos y la sintaxis (el detalle quedó en el registro del servidor).");
    if (pg) {
        EXPECT_EQ(errorOf([&] { s->fetch(t, "DtsPTemporal", "SELECT CLA_USUA FROM GN_USUAR", {}); }),
                  "error: Consulta rechazada: lee algo que no le está permitido.");
    }
    EXPECT_TRUE(daemon->output().contains("no_existe", Qt::CaseInsensitive)) << daemon->output().toStdString();
}

// A value with a line end in an error's text, as the log writes it: one
// line, the line end escaped, nothing that reads as a line of its own.
TEST_P(HostileClientTest, NoTextOfAClientForgesALogLine)
{
    auto s = client();
    const QString t = loginAna(*s).token;
    const DataPacket p = s->fetch(t, "DtsPNmPdind", {}, company(1));
    const QString forged = "1\nOpenSession usuario=ADMIN desde ipv4:10.0.0.1:1 1 ms OK";
    EXPECT_THAT(
        errorOf([&] {
            s->applyUpdates(t, "DtsPNmPdind", deltas::of(p, {deltas::modify(p, p.rows[0], {{"RAN_FECH", forged}})}));
        }),
        StartsWith("error: "));
    s->closeSession(t);
    const QStringList lines = daemon->output().split('\n');
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith("OpenSession usuario=ADMIN")) << line.toStdString();
    EXPECT_TRUE(daemon->output().contains("1\\nOpenSession usuario=ADMIN")) << daemon->output().toStdString();
}

// serve warns of a login that row-level security does not bind, and of a
// password written where the process list shows it (never the password).
TEST_P(HostileClientTest, ServeWarnsOfASuperuserLoginAndOfAPasswordInTheUri)
{
    if (!pg)
        GTEST_SKIP() << "PostgreSQL's logins";
    AppServerDaemon superuser(pg->uriAs("postgres"));
    ASSERT_TRUE(superuser.start()) << superuser.error().toStdString();
    EXPECT_TRUE(superuser.output().contains("es superusuario de PostgreSQL o tiene BYPASSRLS"))
        << superuser.output().toStdString();
    EXPECT_FALSE(daemon->output().contains("Aviso:")) << daemon->output().toStdString();

    AppServerDaemon withPassword(pg->uri() + "&password=Secreto99");
    ASSERT_TRUE(withPassword.start()) << withPassword.error().toStdString();
    EXPECT_TRUE(withPassword.output().contains("la contraseña escrita en --store se ve en la lista de procesos"))
        << withPassword.output().toStdString();
    EXPECT_FALSE(withPassword.output().contains("Secreto99"));
}

INSTANTIATE_TEST_SUITE_P(Stores, HostileClientTest, ::testing::Values("Sqlite", "Postgres"),
                         [](const auto& info) { return info.param; });
