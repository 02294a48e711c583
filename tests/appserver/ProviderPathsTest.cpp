/*
 * Runs the same provider and method checks against the application server reached in three ways:
 * in this process, by gRPC on an SQLite store, and by gRPC on a PostgreSQL copy of that store. For
 * each test, SetUp opens the path given as its parameter and leaves the server in a shared
 * pointer, which the test body uses through the common interface. Expected values are either
 * written out or taken from a core running beside it on the fixture's file. Packets are compared
 * as text that includes the value types, so a conversion lost in transport or in a store shows up
 * as a difference.
 */
#include "AppServerDaemon.h"
#include "AppServerFixture.h"
#include "DateTime.h"
#include "GrpcAppServerClient.h"
#include "StoreUri.h"
#include <QElapsedTimer>
#include "PgTestDatabase.h"

using namespace appserver;
using deltas::of;

// The provider and method cases every way of reaching the application server
// must answer alike: the core in this process, and the daemon over gRPC.
namespace {

// Declared ahead because the parameter's function pointer takes the fixture, while the fixture
// takes the parameter as its template argument.
class ProviderPathsTest;

struct ProviderPath
{
    // Becomes the end of the test's name, so it must be unique among the paths and hold only
    // letters, digits or underscores.
    const char* name;
    // The server on the fixture's store, reached this way (an empty pointer
    // and a failure when it cannot be set up).
    std::shared_ptr<IAppServer> (*open)(ProviderPathsTest& test);
    // Read by SetUp before the path is opened, so that a run without a cluster skips the test
    // instead of failing to create a database.
    bool needsPostgres = false;
};

// GoogleTest finds this overload by the argument's namespace and prints the path's name instead of
// the structure's bytes.
void PrintTo(const ProviderPath& path, std::ostream* os) { *os << path.name; }

class ProviderPathsTest : public AppServerTest, public ::testing::WithParamInterface<ProviderPath>
{
public:
    // A client query's time limit on every path, short enough for a test.
    static constexpr int kQueryLimitMs = 3000;

    std::shared_ptr<IAppServer> inProcess()
    {
        // The same limit the daemon receives on its command line, so one expected message, with
        // its 3 seconds, fits all the paths.
        ServerOptions o;
        o.clientQueryTimeLimitMs = kQueryLimitMs;
        return AppServerTest::server(o);
    }

    std::shared_ptr<IAppServer> overGrpc() { return overGrpcTo("sqlite:" + file); }

    // The fixture's store copied into a database of the private cluster.
    std::shared_ptr<IAppServer> overGrpcPostgres()
    {
        // Set before the daemon starts, because the daemon opens this database and addProgram
        // looks at this pointer to tell which store is being served.
        pg = std::make_unique<PgTestDatabase>();
        // The rows are copied once. Whatever is written to the SQLite file later does not reach
        // the PostgreSQL store.
        pg->copyFrom(file);
        return overGrpcTo(pg->uri());
    }

    std::shared_ptr<IAppServer> overGrpcTo(const QString& store)
    {
        daemon = std::make_unique<AppServerDaemon>(store);
        if (!daemon->start(0, {"--call-time-limit-ms", QString::number(kQueryLimitMs)})) {
            // A fatal assertion cannot be used in a function that returns a value, so the failure
            // is recorded here and the empty pointer stops the test in SetUp.
            ADD_FAILURE() << daemon->error().toStdString();
            return {};
        }
        // Well above the 3000 ms query limit, so the server's own refusal arrives before the
        // client gives up, while a daemon that never answers still ends the call after 20 seconds.
        GrpcClientOptions bounded;
        bounded.callTimeoutMs = 20000;
        return std::make_shared<GrpcAppServerClient>(daemon->address(), bounded);
    }

protected:
    // In the store the path serves.
    void addProgram(const QString& name, const QString& path, const QString& user)
    {
        // Without a PostgreSQL database, both the in-process core and the daemon serve the
        // fixture's file, so that file is the right store for either.
        StoreAdmin admin = admin::StoreUri(pg ? pg->uri() : "sqlite:" + file).admin();
        admin.addProgram(name, path);
        admin.grantProgram(user, name);
    }

    void SetUp() override
    {
        AppServerTest::SetUp();
        // The macro returns from SetUp when it skips, so nothing below it runs and the test body
        // is not entered.
        if (GetParam().needsPostgres)
            SKIP_WITHOUT_PG_CLUSTER();
        s = GetParam().open(*this);
        ASSERT_TRUE(s);
    }

    // Members are destroyed in reverse order: the client reference, then the daemon, then the
    // database, whose destructor waits for connections to close before dropping it.
    std::unique_ptr<PgTestDatabase> pg;   // outlives the daemon on it
    std::unique_ptr<AppServerDaemon> daemon;
    std::shared_ptr<IAppServer> s;
};

std::string describe(const QVariant& v)
{
    // An invalid variant is the null here. An empty string is still valid and reads "QString:", so
    // the two stay distinguishable.
    if (!v.isValid())
        return "null";
    if (v.typeId() == QMetaType::QVariantList) {
        std::string s = "[";
        for (const QVariant& e : v.toList())
            s += describe(e) + ",";
        return s + "]";
    }
    const std::string text =
        v.typeId() == QMetaType::QByteArray ? v.toByteArray().toHex().toStdString() : v.toString().toStdString();
    return std::string(v.typeName()) + ":" + text;
}

// Columns, then each value with its type, so that a value that changed
// type on the way (an integer become a float, a text become bytes) shows.
std::string describe(const DataPacket& p)
{
    // The continuation is left out, which lets a result joined from pages compare equal to one
    // read whole.
    std::string s;
    for (const ColumnDef& c : p.columns)
        s += c.name.toStdString() + " t" + std::to_string(int(c.type)) + " s" + std::to_string(c.size)
             + (c.fixedLength ? " fixed" : "") + (c.notNull ? " notnull" : "") + " r" + std::to_string(int(c.role))
             + "\n";
    for (const Row& r : p.rows) {
        for (const QVariant& v : r)
            s += describe(v) + " | ";
        s += "\n";
    }
    return s;
}

// Column values for a new range of company 1. RMT_PDIN is absent because the server assigns it,
// and RAN_FECH is null to see that nulls survive the trip. The upper bound is fixed at 200, so
// infAnos must not exceed it or the server refuses the range as upside down.
QVector<QPair<QString, QVariant>> newRange(double infAnos, int codRang)
{
    return {{"ACT_USUA", "ANA"},   {"ACT_HORA", 45500.25},  {"ACT_ESTA", "A"}, {"COD_EMPR", 1},
            {"INF_ANOS", infAnos}, {"SUP_ANOS", 200.0},     {"INF_SMLV", 0.0}, {"SUP_SMLV", 5.0},
            {"COD_RANG", codRang}, {"RAN_FECH", QVariant()}};
}

}   // namespace

TEST_P(ProviderPathsTest, SessionsOpenForTheStoredUserOnly)
{
    const Session ana = loginAna(*s);
    EXPECT_EQ(ana.userCode, "ANA");
    EXPECT_EQ(ana.userName, "Ana Pérez");
    EXPECT_EQ(ana.userType, "A");
    EXPECT_GE(ana.token.size(), 32);

    EXPECT_EQ(errorOf([&] { login(*s, "ana", "clave de ana"); }), "error: Usuario o contraseña no válidos.");
    // The user and password are right this time, so the unknown module alone causes the refusal.
    LoginRequest other = request("ana", kAnaPassword);
    other.serverGuid = "{3515B776-1E3A-4997-BE71-EF21BEE2BEF7}";
    other.serverName = "VNmPindeBD.VNmPinde";
    EXPECT_EQ(errorOf([&] { s->openSession(other); }),
              "error: El servidor de aplicaciones no conoce el módulo VNmPindeBD.VNmPinde "
              "({3515B776-1E3A-4997-BE71-EF21BEE2BEF7}).");

    // A closed token and an invented one must both fail with the "session: " class. Only the start
    // of the message is compared, which leaves its wording free.
    s->closeSession(ana.token);
    EXPECT_EQ(errorOf([&] { s->fetch(ana.token, "DtsPNmTProt", {}, company(1)); }).rfind("session: ", 0), 0u);
    EXPECT_EQ(errorOf([&] { s->fetch("forjado", "DtsPNmTProt", {}, company(1)); }).rfind("session: ", 0), 0u);
}

TEST_P(ProviderPathsTest, EveryProviderAnswersWhatTheCoreAnswers)
{
    struct Case
    {
        const char* provider;
        QString commandText;
        QVector<Param> params;
    };
    const Case cases[] = {
        {"DtsPNmPInde", " SELECT * FROM NM_PINDE \n", {}},
        {"DtsPNmPdind", {}, company(2)},
        {"DtsPNmTProt", {}, company(1)},
        {"DtsPNmTinde", {}, company(1)},
        {"DtsGnEmpre", {}, company(2, "PSM_COD_EMPR")},
        {"DtsPTemporal", "SELECT COD_TIND, NOM_TIND FROM NM_TINDE WHERE COD_EMPR = 1", {}},
    };
    // The reference is a separate core on the fixture's file. Its token is kept apart from that of
    // the server under test, since each server opens its own session.
    auto core = AppServerTest::server();
    const QString here = loginAna(*core).token;
    const QString there = loginAna(*s).token;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        const DataPacket expected = core->fetch(here, c.provider, c.commandText, c.params);
        // Two empty results would compare equal and prove nothing, so the reference must have
        // rows.
        ASSERT_FALSE(expected.rows.isEmpty());
        EXPECT_EQ(describe(s->fetch(there, c.provider, c.commandText, c.params)), describe(expected));
    }
    EXPECT_EQ(errorOf([&] { s->fetch(there, "DtsPNmPdind", {}, company(3)); }),
              "error: El usuario ANA no tiene acceso a la empresa 3.");
    EXPECT_EQ(errorOf([&] { s->fetch(there, "NoExiste", {}, {}); }),
              "error: El servidor de aplicaciones no tiene el proveedor NoExiste.");
}

TEST_P(ProviderPathsTest, AppliedRangesComeBackAsTheServerWroteThem)
{
    const QString t = loginAna(*s).token;
    const DataPacket before = s->fetch(t, "DtsPNmPdind", {}, company(1));
    // One existing row is modified and another removed below, so two are needed.
    ASSERT_GE(before.rows.size(), 2);
    const int rmt = before.columnIndex("RMT_PDIN"), fech = before.columnIndex("RAN_FECH");
    // The answer has one row per change, in the order sent: the two inserts, the modification and
    // the removal. That order is what the indexes 0 to 3 below rely on.
    const ApplyResult r = s->applyUpdates(
        t, "DtsPNmPdind",
        of(before, {deltas::insert(before, newRange(99, 1)), deltas::insert(before, newRange(98, 1)),
                    deltas::modify(before, before.rows[0], {{"RAN_FECH", 2}}), deltas::remove(before.rows[1])}));
    ASSERT_EQ(r.rows.size(), 4);
    EXPECT_EQ(r.rows[0][rmt].toInt(), 1001);   // the fixture's highest is 1000
    EXPECT_EQ(r.rows[1][rmt].toInt(), 1002);
    EXPECT_FALSE(r.rows[0][fech].isValid()) << "a null stays null";
    EXPECT_EQ(r.rows[2][fech].toInt(), 2);
    EXPECT_TRUE(r.rows[3].isEmpty()) << "a deleted row answers no values";

    const DataPacket after = s->fetch(t, "DtsPNmPdind", {}, company(1));
    // Two rows were inserted and one removed, a net gain of one.
    ASSERT_EQ(after.rows.size(), before.rows.size() + 1);
    // The insert starting at 99 sorts after the one at 98, so it is the last row read back
    // although it was sent first. It must match, type by type, what applyUpdates answered.
    EXPECT_EQ(describe(DataPacket{after.columns, {after.rows.last()}}),
              describe(DataPacket{after.columns, {r.rows[0]}}));
    EXPECT_EQ(after.rows[0][fech].toInt(), 2);
}

TEST_P(ProviderPathsTest, RefusalsKeepTheirClassAndText)
{
    // Two sessions of the same user: the first reads and keeps its copy, the second changes a row
    // behind it. The read must come before that change, or there would be no conflict to detect.
    const QString ana = loginAna(*s).token;
    const QString other = loginAna(*s).token;
    const DataPacket ranges = s->fetch(ana, "DtsPNmPdind", {}, company(1));
    const DataPacket pinde = s->fetch(ana, "DtsPNmPInde", " SELECT * FROM NM_PINDE ", {});
    s->applyUpdates(other, "DtsPNmPdind", of(ranges, {deltas::modify(ranges, ranges.rows[1], {{"RAN_FECH", 2}})}));

    // The first delta carries the old values of row 1, which the other session has since set to 2,
    // so it must be a "conflict: " and not an "error: ". The last one is empty: the read-only
    // provider refuses the call itself, whatever it carries.
    const Refusal cases[] = {
        {"changed meanwhile", "DtsPNmPdind", of(ranges, {deltas::modify(ranges, ranges.rows[1], {{"RAN_FECH", 1}})}),
         "conflict: " + kConflictText.toStdString()},
        {"duplicate key", "DtsPNmPdind", of(ranges, {deltas::newRange(ranges, 0, 1, 0, 10)}),
         "error: Ya existe un rango con Año Inicial 0, Año Final 1, SMLV Inicial 0, SMLV Final 10 y rango 1."},
        // A client could send what the form refuses: the server refuses it too.
        {"bounds upside down", "DtsPNmPdind", of(ranges, {deltas::newRange(ranges, 7, 1, 999, 10)}),
         "error: El rango no es válido: Año Inicial (7) es mayor que Año Final (1); SMLV Inicial (999) es mayor que "
         "SMLV Final (10)."},
        {"a bound made negative", "DtsPNmPdind",
         of(ranges, {deltas::modify(ranges, ranges.rows[0], {{"INF_SMLV", -1.0}})}),
         "error: El rango no es válido: SMLV Inicial (-1) no puede ser negativo."},
        {"percentage past 100", "DtsPNmPInde", of(pinde, {deltas::modify(pinde, pinde.rows[0], {{"POR_RETE", 100.5}})}),
         "error: Porcentaje de Retención Excedido (100.5) debe estar entre 0 y 100."},
        {"read-only provider", "DtsPNmTProt", Delta{}, "error: El proveedor DtsPNmTProt es de solo lectura."},
    };
    expectRefusals(*s, ana, cases);
    // The bounds' own limits are values like any other.
    s->applyUpdates(ana, "DtsPNmPInde", of(pinde, {deltas::modify(pinde, pinde.rows[0], {{"POR_RETE", 100.0}})}));
    // Read after all the refusals. The duplicate would have added a row, and the stale change
    // would have left 1 where the other session wrote 2.
    const DataPacket now = s->fetch(ana, "DtsPNmPdind", {}, company(1));
    EXPECT_EQ(now.rows.size(), ranges.rows.size()) << "nothing written";
    EXPECT_EQ(now.rows[1][now.columnIndex("RAN_FECH")].toInt(), 2) << "the first writer's value stands";
}

TEST_P(ProviderPathsTest, MethodsAnswerAndRewriteByReferenceArguments)
{
    // The space in the path makes the method answer it in quotes, which the expected list below
    // checks.
    addProgram("Con espacio", "/opt/vemora/mis programas/uno.so", "ANA");
    const QString t = loginAna(*s).token;

    QVector<MethodArg> none;
    // Times are counted in days, so 1/86400 is one second of tolerance on either side of the
    // interval measured here.
    const double before = Now();
    const QVariant date = s->call(t, "BuscarFechaServidor", none);
    EXPECT_EQ(date.typeId(), QMetaType::Double);
    EXPECT_GE(date.toDouble(), before - 1.0 / 86400);
    EXPECT_LE(date.toDouble(), double(Now()) + 1.0 / 86400);

    const QString credentials = QString("ana ") + kAnaPassword + " 2A";
    // The flag marks an argument passed by reference. The method rewrites those: "X" becomes the
    // user type "A", "ana" becomes the stored code "ANA", and the null becomes a list. The
    // credentials go by value and must come back as sent.
    QVector<MethodArg> args = {MethodArg{QVariantList{"\"VNmTprot\"", "\"Con espacio\"", "\"Nada\""}, true},
                               MethodArg{credentials, false}, MethodArg{QString("X"), true},
                               MethodArg{QString("ana"), true}, MethodArg{QVariant(), true}};
    EXPECT_FALSE(s->call(t, "BuscarPathProgramaArreglo", args).isValid());
    EXPECT_EQ(args[1].value.toString(), credentials) << "by value: untouched";
    EXPECT_EQ(args[2].value.toString(), "A");
    EXPECT_EQ(args[3].value.toString(), "ANA");
    // The list holds one string with the three answers joined by commas. "Nada" is not a known
    // program and leaves an empty place after the second comma; the last comma is added by
    // describe.
    EXPECT_EQ(describe(args[4].value), "[QString:VNmTprot.so,\"/opt/vemora/mis programas/uno.so\",,]");

    EXPECT_EQ(errorOf([&] { s->call(t, "NoExiste", none); }),
              "error: El servidor de aplicaciones no tiene el método NoExiste.");
}

// The guard of a client's own query holds the same on every store: cut at
// its time limit, the session serving the next call; no write, no table
// beyond the client tables, no row of a company the user was not granted.
TEST_P(ProviderPathsTest, AClientQueryIsHeldToItsLimitsOnEveryPath)
{
    const QString t = loginAna(*s).token;
    QElapsedTimer clock;
    clock.start();
    // The cross join grows with the eighth power of the table's rows, so counting it is meant to
    // outlast the limit.
    EXPECT_EQ(errorOf([&] {
                  s->fetch(t, "DtsPTemporal",
                           "SELECT COUNT(*) FROM NM_PDIND a, NM_PDIND b, NM_PDIND c, NM_PDIND d, NM_PDIND e, "
                           "NM_PDIND f, NM_PDIND g, NM_PDIND h",
                           {});
              }),
              "error: La consulta tardó más de 3 segundos y se detuvo; restrinja la búsqueda.");
    // Under 6 seconds for a limit of 3, which shows that the query was cut short and not just
    // reported late.
    EXPECT_LT(clock.elapsed(), 2 * kQueryLimitMs);
    // The same token is used again, so the cut query must leave the session usable.
    EXPECT_EQ(s->fetch(t, "DtsPNmPInde", "SELECT COD_EMPR FROM NM_PINDE ORDER BY COD_EMPR", {}).rows.size(), 2);

    struct Case
    {
        const char* text;
        const char* error;
    };
    // Each error is the beginning expected of the message. For two statements in one text only the
    // class is fixed.
    const Case refused[] = {
        {"DELETE FROM NM_PINDE", "error: Consulta rechazada: solo se admiten consultas de lectura (SELECT)."},
        {"SELECT COUNT(*) FROM GN_USUAR", "error: Consulta rechazada: "},
        {"SELECT CLA_USUA FROM GN_USUAR", "error: Consulta rechazada: "},
        {"SELECT * FROM NM_PINDE; DELETE FROM NM_PINDE", "error: "},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.text);
        // The streamed call repeats the query only when the check fails, to show the message that
        // came instead.
        EXPECT_EQ(errorOf([&] { s->fetch(t, "DtsPTemporal", c.text, {}); }).rfind(c.error, 0), 0u)
            << errorOf([&] { s->fetch(t, "DtsPTemporal", c.text, {}); });
    }
    // These are valid reads that ask for companies outside 1 and 2, and they get no rows instead
    // of an error. In the last one AND binds tighter than OR, so a company condition merely
    // appended to the text would restrict just the second branch and let the first through.
    const char* const hidden[] = {
        "SELECT COD_EMPR FROM NM_PINDE WHERE COD_EMPR = 3",
        "SELECT COD_EMPR FROM NM_PDIND WHERE COD_EMPR NOT IN (1, 2)",
        "SELECT COD_EMPR FROM GN_EMPRE WHERE COD_EMPR > 2 OR 1 = 1 AND COD_EMPR > 2",
    };
    for (const char* text : hidden) {
        SCOPED_TRACE(text);
        EXPECT_EQ(s->fetch(t, "DtsPTemporal", text, {}).rows.size(), 0);
    }
    EXPECT_EQ(s->fetch(t, "DtsPNmPInde", "SELECT * FROM NM_PINDE", {}).rows.size(), 2) << "nothing written";
}

// A result read a few rows at a time is the whole result, in its order, and
// its continuation serves its own session only, until its last rows or its
// close.
TEST_P(ProviderPathsTest, AResultReadInPartsIsTheWholeResult)
{
    struct Case
    {
        const char* provider;
        QString commandText;
        QVector<Param> params;
    };
    const Case cases[] = {
        {"DtsPNmPdind", {}, company(1)},
        {"DtsPTemporal",
         "SELECT COD_EMPR, INF_ANOS, COD_RANG, NOM_TIND || '!' AS MARCA FROM NM_PDIND "
         "JOIN NM_TINDE USING (COD_EMPR) WHERE COD_EMPR = 1",
         {}},
    };
    const QString t = loginAna(*s).token;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        const DataPacket whole = s->fetch(t, c.provider, c.commandText, c.params);
        // More than one page of 4, so that the continuation is really used.
        ASSERT_GE(whole.rows.size(), 5);
        DataPacket page = s->fetchFirst(t, c.provider, c.commandText, c.params, 4);
        ASSERT_EQ(page.columns.size(), whole.columns.size());
        for (int i = 0; i < whole.columns.size(); ++i)
            EXPECT_EQ(page.columns[i].type, whole.columns[i].type) << whole.columns[i].name.toStdString();
        // An expression's texts have no size known from the first rows alone.
        DataPacket joined;
        // Only the rows are gathered from the pages. Taking the whole result's columns keeps the
        // sizes, which may differ by page, out of the final comparison.
        joined.columns = whole.columns;
        int pages = 0;
        for (;;) {
            ++pages;
            EXPECT_LE(page.rows.size(), 4);
            for (const Row& r : page.rows)
                joined.rows.append(r);
            if (page.continuation.isEmpty())
                break;
            // Stops a continuation that never ends from hanging the test.
            ASSERT_LT(pages, 1000);
            page = s->fetchNext(t, page.continuation, 4);
        }
        // Rounded up: 5 rows take 2 pages, and 8 rows also take 2, so a full last page must
        // already come without a continuation.
        EXPECT_EQ(pages, (whole.rows.size() + 3) / 4);
        EXPECT_EQ(describe(joined), describe(whole));
    }

    // The result has at least 5 rows, as checked above, so after 2 here and 2 more below something
    // is still left for closeFetch to end.
    const DataPacket first = s->fetchFirst(t, "DtsPNmPdind", {}, company(1), 2);
    ASSERT_FALSE(first.continuation.isEmpty());
    const QString gone = "error: La lectura de filas que se pide continuar ya terminó o no existe.";
    const QString luis = login(*s, "luis", kLuisPassword).token;
    // Another user's valid session gets the same answer as for a reading that does not exist.
    EXPECT_EQ(errorOf([&] { s->fetchNext(luis, first.continuation, 2); }), gone.toStdString());
    EXPECT_EQ(s->fetchNext(t, first.continuation, 2).rows.size(), 2) << "another session's attempt takes nothing";
    s->closeFetch(t, first.continuation);
    // After the close the owner's token is refused too, although rows remained.
    EXPECT_EQ(errorOf([&] { s->fetchNext(t, first.continuation, 2); }), gone.toStdString());
    EXPECT_EQ(s->fetchFirst(t, "DtsPNmPdind", {}, company(1), 0).rows.size(),
              s->fetch(t, "DtsPNmPdind", {}, company(1)).rows.size())
        << "no limit: every row at once";
}

// The lambdas capture nothing, so they convert to the plain function pointer in ProviderPath. The
// tests above run once for each entry, and a new path needs only another line here and a way to
// open it in the fixture.
INSTANTIATE_TEST_SUITE_P(
    Paths, ProviderPathsTest,
    ::testing::Values(ProviderPath{"InProcess", [](ProviderPathsTest& t) { return t.inProcess(); }},
                      ProviderPath{"GrpcSqlite", [](ProviderPathsTest& t) { return t.overGrpc(); }},
                      ProviderPath{"GrpcPostgres", [](ProviderPathsTest& t) { return t.overGrpcPostgres(); }, true}),
    [](const ::testing::TestParamInfo<ProviderPath>& info) { return std::string(info.param.name); });
