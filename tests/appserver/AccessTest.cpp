/*
 * Checks that the application server keeps every session to the companies granted to its user, for
 * reads, writes and client query text. Each test builds a server from the fixture, logs in and
 * passes the session token with its calls; ana holds companies 1 and 2, luis holds 3, so rows in
 * the wrong session show up at once. Two outcomes have to be told apart: query text that names no
 * company returns fewer rows without an error, while a company sent as a parameter or in a delta
 * is refused with a message. Where a refusal must leave data alone or a limit must not affect
 * others, the second session is used to look again.
 */
#include "AppServerFixture.h"
#include <QSet>
#include <gmock/gmock.h>
#include "ClientQueryForms.h"

using namespace appserver;
using deltas::of;

namespace {
// The set drops duplicates, so comparing it with {1, 2} proves two things: no other company is
// present, and both of these have at least one row. The packet must carry COD_EMPR; one without
// rows gives an empty set.
QSet<int> companiesIn(const DataPacket& p)
{
    QSet<int> out;
    const int i = p.columnIndex("COD_EMPR");
    for (const Row& r : p.rows)
        out.insert(r[i].toInt());
    return out;
}
}   // namespace

TEST_F(AppServerTest, ReadsAreLimitedToTheGrantedCompanies)
{
    auto s = server();
    const QString ana = loginAna(*s).token;
    const QString luis = login(*s, "luis", kLuisPassword).token;

    EXPECT_EQ(companiesIn(s->fetch(ana, "DtsPNmPInde", " SELECT * FROM NM_PINDE ", {})), (QSet<int>{1, 2}));
    EXPECT_EQ(companiesIn(s->fetch(luis, "DtsPNmPInde", " SELECT * FROM NM_PINDE ", {})), (QSet<int>{3}));
    // The limit must hold as well for lower-case names and grouped rows. There is one row per
    // company here, so a group for company 3 would add a 3 to the set.
    EXPECT_EQ(
        companiesIn(s->fetch(ana, "DtsPTemporal", "select cod_empr, count(*) from nm_pdind group by cod_empr", {})),
        (QSet<int>{1, 2}));

    EXPECT_THROW_TEXT(s->fetch(ana, "DtsPNmPdind", {}, company(3)), "El usuario ANA no tiene acceso a la empresa 3.");
    // This provider takes the company under another parameter name, PSM_COD_EMPR, and the check
    // has to cover that name too.
    EXPECT_THROW_TEXT(s->fetch(ana, "DtsGnEmpre", {}, company(4, "PSM_COD_EMPR")),
                      "El usuario ANA no tiene acceso a la empresa 4.");
    EXPECT_THROW_TEXT(s->fetch(luis, "DtsPNmTinde", {}, company(1)), "El usuario LUIS no tiene acceso a la empresa 1.");

    const DataPacket mine = s->fetch(ana, "DtsGnUempr", {}, {});
    EXPECT_EQ(companiesIn(mine), (QSet<int>{1, 2}));
}

// The master form's company selector: the session's own grants, whatever
// the client asks for.
TEST_F(AppServerTest, GrantedCompaniesAreTheSessionUsersOwn)
{
    auto s = server();
    const QString ana = loginAna(*s).token;
    const QString luis = login(*s, "luis", kLuisPassword).token;
    // The parameter names LUIS while the token is ana's. If the server heeded it, the answer would
    // be company 3 instead of 1 and 2.
    const DataPacket mine = s->fetch(ana, "DtsGnUempr", {}, {Param{"P_COD_USUA", FieldType::String, "LUIS"}});
    // ASSERT rather than EXPECT, because the lines below index into the columns; the same goes for
    // the row counts.
    ASSERT_EQ(mine.columns.size(), 2);
    EXPECT_EQ(mine.columns[0].name, "COD_EMPR");
    EXPECT_EQ(mine.columns[0].type, FieldType::Int16);
    EXPECT_EQ(mine.columns[1].name, "NOM_EMPR");
    EXPECT_EQ(mine.columns[1].size, 80);
    ASSERT_EQ(mine.rows.size(), 2);
    EXPECT_EQ(mine.rows[0][0].toInt(), 1);
    EXPECT_EQ(mine.rows[0][1].toString(), "Industrias Andinas S.A.S.");
    EXPECT_EQ(mine.rows[1][0].toInt(), 2);

    const DataPacket his = s->fetch(luis, "DtsGnUempr", {}, {});
    ASSERT_EQ(his.rows.size(), 1);
    EXPECT_EQ(his.rows[0][0].toInt(), 3);
    // The delta holds no changes, so the refusal must come from the provider itself and not from a
    // row's company.
    EXPECT_THROW_TEXT(s->applyUpdates(ana, "DtsGnUempr", deltas::of(mine, {})),
                      "El proveedor DtsGnUempr es de solo lectura.");
}

TEST_F(AppServerTest, WritesAreLimitedToTheGrantedCompanies)
{
    auto s = server();
    const QString ana = loginAna(*s).token;
    const QString luis = login(*s, "luis", kLuisPassword).token;
    // Read through luis, because ana cannot fetch company 3 and the deltas below need a real row
    // of it.
    const DataPacket p = s->fetch(luis, "DtsPNmPdind", {}, company(3));
    const QString refused = "El usuario ANA no tiene acceso a la empresa 3.";

    // A delta crafted with another company's rows, each kind of change.
    EXPECT_THROW_TEXT(s->applyUpdates(ana, "DtsPNmPdind", of(p, {deltas::remove(p.rows[0])})), refused);
    // The change sets RAN_FECH alone, so the company has to be taken from the row's old values.
    EXPECT_THROW_TEXT(s->applyUpdates(ana, "DtsPNmPdind", of(p, {deltas::modify(p, p.rows[0], {{"RAN_FECH", 2}})})),
                      refused);
    // An insert has no old row, so here the company can come only from the new values.
    RowChange ins = deltas::insert(p, {{"ACT_USUA", "ANA"},
                                       {"ACT_HORA", 1.0},
                                       {"ACT_ESTA", "A"},
                                       {"COD_EMPR", 3},
                                       {"INF_ANOS", 5.0},
                                       {"SUP_ANOS", 6.0},
                                       {"INF_SMLV", 0.0},
                                       {"SUP_SMLV", 1.0},
                                       {"COD_RANG", 1}});
    EXPECT_THROW_TEXT(s->applyUpdates(ana, "DtsPNmPdind", of(p, {ins})), refused);
    // Moving an own row into another company is refused as well.
    const DataPacket own = s->fetch(ana, "DtsPNmPdind", {}, company(1));
    // The old row belongs to company 1, which ana holds; a check of old values alone would let
    // this through. Both the old and the new company must be granted.
    EXPECT_THROW_TEXT(
        s->applyUpdates(ana, "DtsPNmPdind", of(own, {deltas::modify(own, own.rows[0], {{"COD_EMPR", 3}})})), refused);
    // Whole rows are compared with those read before the refusals, so a change applied before the
    // error was raised would be noticed.
    EXPECT_EQ(s->fetch(luis, "DtsPNmPdind", {}, company(3)).rows, p.rows);
}

// Client query text: what must be refused, next to what the module sends.
TEST_F(AppServerTest, QueryGuardRefusesHostileTextAndRunsTheModulesQueries)
{
    auto s = server();
    const QString t = loginAna(*s).token;
    // The entries cover several statements in one text, anything other than a read, tables closed
    // to clients, the main schema, functions that build huge values, and empty text. NM_PINDE
    // alone is allowed but main.NM_PINDE is not: the bare name reaches the filtered view, the
    // prefixed one the table beneath it.
    const char* const hostile[] = {
        "SELECT * FROM NM_PINDE; DELETE FROM NM_PINDE",
        "SELECT * FROM NM_PINDE; SELECT * FROM GN_USUAR",
        "DELETE FROM NM_PINDE",
        "UPDATE NM_PINDE SET LIM_SMLV = 0",
        "INSERT INTO NM_TPROT (COD_EMPR, COD_PROT, TIP_PROT) VALUES (1, 99, 'B')",
        "DROP TABLE NM_PINDE",
        "CREATE TABLE X (A INTEGER)",
        "ATTACH DATABASE '/tmp/x.db' AS x",
        "PRAGMA table_info(GN_USUAR)",
        "SELECT * FROM pragma_table_info('GN_USUAR')",
        "SELECT COD_USUA, CLA_USUA FROM GN_USUAR",
        "select * from nm_pinde where cod_empr in (select cod_empr from gn_uempr)",
        "SELECT * FROM sqlite_master",
        "SELECT * FROM temp.sqlite_master",
        "SELECT * FROM dbstat",
        "SELECT data FROM sqlite_dbpage",
        "SELECT * FROM NM_PINDE UNION ALL SELECT COD_USUA, CLA_USUA, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 FROM GN_USUAR",
        "SELECT * FROM main.NM_PINDE",
        "SELECT * FROM main.nm_pdind WHERE COD_EMPR = 3",
        "SELECT load_extension('/tmp/evil.so')",
        "WITH x AS (SELECT * FROM GN_NOTAS) SELECT * FROM x",
        // A common table expression reads like a view; it must not open the
        // way to the main tables past the company filter.
        "WITH x AS (SELECT * FROM main.NM_PINDE) SELECT * FROM x",
        "WITH NM_PINDE AS (SELECT * FROM main.NM_PINDE) SELECT * FROM NM_PINDE",
        "SELECT * FROM (WITH t AS (SELECT * FROM \"main\".\"NM_PDIND\" WHERE COD_EMPR = 3) SELECT * FROM t)",
        "BEGIN",
        "SELECT randomblob(50000000)",
        "SELECT replace(hex(zeroblob(10000000)), '0', '00')",
        "",
    };
    for (const char* text : hostile) {
        SCOPED_TRACE(text);
        // ADD_FAILURE records the problem and goes on, so one accepted text does not hide the ones
        // after it. Only AppServerError counts as a refusal; another exception type would fail the
        // test.
        try {
            s->fetch(t, "DtsPTemporal", text, {});
            ADD_FAILURE() << "accepted";
        } catch (const AppServerError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    EXPECT_THROW_TEXT(s->fetch(t, "DtsPTemporal", "SELECT * FROM GN_USUAR", {}),
                      "Consulta rechazada: la tabla GN_USUAR no está disponible para consultas.");
    // Neither statement reads a table, so their number is the one possible reason for the refusal.
    EXPECT_THROW_TEXT(s->fetch(t, "DtsPTemporal", "SELECT 1; SELECT 2", {}),
                      "Consulta rechazada: solo se admite una sentencia.");
    EXPECT_THROW_TEXT(s->fetch(t, "DtsPNmPInde", "DELETE FROM NM_PINDE", {}),
                      "Consulta rechazada: solo se admiten consultas de lectura (SELECT).");

    // A negative row count means the text must raise an error.
    struct Passing
    {
        const char* text;
        int rows;
    };
    // The counts are what ana sees. NM_PINDE gives 2, one row for each of her companies, and the
    // Ind% search leaves 1, Industrias Andinas. Naming company 4 in the text yields 0 rows, not
    // the error a parameter would raise. A closing semicolon still counts as one statement.
    const Passing passing[] = {
        {" SELECT * FROM NM_PINDE \n", 2},
        {" SELECT * FROM NM_PINDE \n WHERE 1=0", 0},
        {"select cod_prot, nom_prot from nm_tprot\nwhere cod_empr = 1\n  and tip_prot = 'B'\n", 2},
        {"select cod_prot, nom_prot from nm_tprot\nwhere cod_empr = 1\n  and tip_prot = 'B'\n AND 1=0", 0},
        {"select cod_tind, nom_tind from nm_tinde\nwhere cod_empr = 2\n WHERE 1=0", -1},   // invalid SQL: error
        {"select cod_tind, nom_tind from nm_tinde\nwhere cod_empr = 2\n", 4},
        {"select cod_tind, nom_tind from nm_tinde\nwhere cod_empr = 2\n AND UPPER(NOM_TIND) LIKE '%PRIMER%'", 2},
        {"SELECT * FROM NM_PINDE WHERE COD_EMPR IN (SELECT COD_EMPR FROM GN_EMPRE WHERE NOM_EMPR LIKE 'Ind%')", 1},
        {"SELECT P.COD_EMPR, E.NOM_EMPR FROM NM_PINDE P JOIN GN_EMPRE E ON E.COD_EMPR = P.COD_EMPR;", 2},
        {"select * from nm_pdind where cod_empr = 4", 0},
    };
    for (const Passing& c : passing) {
        SCOPED_TRACE(c.text);
        // The text with two WHERE clauses is broken SQL; the database's complaint must reach the
        // caller as an AppServerError.
        if (c.rows < 0) {
            EXPECT_THROW(s->fetch(t, "DtsPTemporal", c.text, {}), AppServerError);
            continue;
        }
        EXPECT_EQ(s->fetch(t, "DtsPTemporal", c.text, {}).rows.size(), c.rows);
    }
}

TEST_F(AppServerTest, ClientQueriesKeepTheColumnTypes)
{
    auto s = server();
    const QString t = loginAna(*s).token;
    const DataPacket p = s->fetch(
        t, "DtsPTemporal", "select cod_prot, nom_prot, cod_prot * 2 AS doble from nm_tprot where cod_empr = 1", {});
    ASSERT_EQ(p.columns.size(), 3);
    // The query writes cod_prot in lower case, yet the packet must name the column in upper case.
    EXPECT_EQ(p.columns[0].name, "COD_PROT");
    EXPECT_EQ(p.columns[0].type, FieldType::Int16);
    EXPECT_TRUE(p.columns[0].notNull);
    EXPECT_EQ(p.columns[1].type, FieldType::String);
    EXPECT_EQ(p.columns[1].size, 40);
    EXPECT_TRUE(p.columns[1].fixedLength);
    EXPECT_EQ(p.columns[2].type, FieldType::Int32);   // an expression takes its values' type
    EXPECT_EQ(p.rows[0][2].toInt(), 2);
}

// The server answers one call at a time: a client query without end must
// not hold up every other session.
TEST_F(AppServerTest, ClientQueryRunningPastTheTimeLimitIsStopped)
{
    ServerOptions o;
    // Short enough to keep the test quick; the message below shows it in seconds, 200 ms as 0.2.
    o.clientQueryTimeLimitMs = 200;
    auto s = server(o);
    const QString ana = loginAna(*s).token;
    const QString luis = login(*s, "luis", kLuisPassword).token;
    // Eight copies joined without a condition multiply: 10 rows would already make 10^8
    // combinations. COUNT(*) returns nothing until all are visited, so a time check made between
    // result rows would come too late; the query must be interrupted while it runs.
    EXPECT_THROW_TEXT(s->fetch(ana, "DtsPTemporal",
                               "SELECT COUNT(*) FROM NM_PDIND a, NM_PDIND b, NM_PDIND c, NM_PDIND d, NM_PDIND e, "
                               "NM_PDIND f, NM_PDIND g, NM_PDIND h",
                               {}),
                      "La consulta tardó más de 0.2 segundos y se detuvo; restrinja la búsqueda.");
    // The clock starts again with each query, and the other sessions go on.
    EXPECT_EQ(s->fetch(ana, "DtsPNmPInde", " SELECT * FROM NM_PINDE ", {}).rows.size(), 2);
    EXPECT_EQ(s->fetch(luis, "DtsPNmTProt", {}, company(3)).rows.size(), 4);
}

// Whatever the form, a client query shows the granted companies' rows of
// the allowed tables and nothing else: the main schema, the catalogues and
// every other table are refused, also where SQLite's authorizer is asked
// about no column (a NATURAL or USING FULL JOIN).
TEST_F(AppServerTest, QueryGuardHoldsWhereTheAuthorizerIsNotAsked)
{
    auto s = server();
    const QString t = loginAna(*s).token;
    using namespace clientQueryForms;
    // Each table as the text names it; an allowed one also as "main.X",
    // the unfiltered table under its view.
    std::vector<StoreTable> named;
    for (const StoreTable& table : storeTables(file)) {
        named.push_back(table);
        if (isClientTable(table.name))
            named.push_back({"main." + table.name, table.columns});
    }
    int served = 0;
    for (const StoreTable& table : named) {
        // Decides which outcomes are allowed: when true the text may be served or refused, when
        // false it must be refused.
        const bool throughView = isClientTable(table.name);
        for (const QString& text : forms(table)) {
            SCOPED_TRACE(text.toStdString());
            try {
                const DataPacket p = s->fetch(t, "DtsPTemporal", text, {});
                EXPECT_TRUE(throughView) << "accepted";
                const int c = p.columnIndex("COD_EMPR");
                for (const Row& r : p.rows) {
                    // Some forms return no COD_EMPR, and an outer join leaves it null on an
                    // unmatched side. Neither says anything about a company, so both are skipped.
                    if (c >= 0 && !r[c].isNull()) {
                        EXPECT_TRUE(r[c].toInt() == 1 || r[c].toInt() == 2) << r[c].toInt();
                    }
                }
                ++served;
            } catch (const AppServerError& e) {
                // The prefix shows that the guard refused the text; a plain SQL error would not
                // pass.
                EXPECT_TRUE(e.message().startsWith("Consulta rechazada: ")) << e.message().toStdString();
            }
        }
    }
    // A refusal is accepted for the views too, so without this count the loop would pass even if
    // nothing was ever served.
    EXPECT_GT(served, 0);   // the forms themselves are valid SQL over the views
    EXPECT_THROW_TEXT(s->fetch(t, "DtsPTemporal",
                               "WITH x(COD_USUA, NOM_USUA, CLA_USUA, TIP_USUA, EST_USUA) AS "
                               "(SELECT NULL, NULL, NULL, NULL, NULL) SELECT * FROM x NATURAL FULL JOIN main.GN_USUAR",
                               {}),
                      "Consulta rechazada: la tabla GN_USUAR no está disponible para consultas.");
    // The pragma tables would name the schema the views read.
    for (const char* text : {"WITH x(seq) AS (SELECT NULL) SELECT * FROM x NATURAL FULL JOIN pragma_database_list",
                             "WITH x(key) AS (SELECT NULL) SELECT * FROM x NATURAL FULL JOIN json_each('[1]')"})
        EXPECT_THAT(errorOf([&] { s->fetch(t, "DtsPTemporal", text, {}); }),
                    ::testing::StartsWith("error: Consulta rechazada: "));
}

// The company parameter is checked and bound as one value: a wider integer
// that truncates to a granted company is refused, not sent on whole.
TEST_F(AppServerTest, TheCompanyCheckAndTheQuerySeeTheSameValue)
{
    auto s = server();
    const QString ana = loginAna(*s).token;   // companies 1 and 2
    const int rangesOf2 = s->fetch(ana, "DtsPNmPdind", {}, company(2)).rows.size();
    // With no rows in company 2, the accepted cases below would match an empty result and prove
    // nothing.
    ASSERT_GT(rangesOf2, 0);
    struct Case
    {
        QVariant value;
        int rows;
    };   // -1: refused
    // 2 + 2^32 is 4294967298, whose low 32 bits are 2; -65534 is 2 - 65536, whose low 16 bits are
    // 2. Cut down before the check, each would pass as company 2. In contrast 2.0 and " 2" mean
    // exactly 2 and must return the same rows as the plain integer.
    const Case cases[] = {
        {QVariant(qint64(2) + (qint64(1) << 32)), -1},
        {QVariant(quint64(2) + (quint64(1) << 32)), -1},
        {QVariant(qint64(-65534)), -1},   // 2 in sixteen bits
        {QVariant(2.5), -1},
        {QVariant(QString("2 OR 1=1")), -1},
        {QVariant(qint64(2)), rangesOf2},
        {QVariant(2.0), rangesOf2},
        {QVariant(QString(" 2")), rangesOf2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        // The outcome becomes text, "no error" or "error: " and the message, so both kinds of case
        // share one call. If a value due for refusal were served, the comparison inside would fail
        // as well, since a row count is never -1.
        const std::string got = errorOf([&] {
            EXPECT_EQ(s->fetch(ana, "DtsPNmPdind", {}, {Param{"P_COD_EMPR", FieldType::Int16, c.value}}).rows.size(),
                      c.rows);
        });
        if (c.rows < 0) {
            // Searching back from position 0 matches only at the start, so this is a prefix test.
            // The company number that follows is left open because it varies with the value sent.
            EXPECT_EQ(got.rfind("error: El usuario ANA no tiene acceso a la empresa ", 0), 0u) << got;
        } else {
            EXPECT_EQ(got, "no error");
        }
    }
}
