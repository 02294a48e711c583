/*
 * Logs in to a server and fetches named providers, then checks the data packets that come back.
 * One test holds the column descriptions, their order and the width of the rows against a table of
 * literals; the other looks at the types of the values and the order of the rows. The expected and
 * the received columns pass through the same text form before they are compared, so a difference
 * prints as readable lines. The login comes before any fetch because each fetch needs the
 * session's token.
 */
#include "AppServerFixture.h"

using namespace appserver;

namespace {

using FT = FieldType;
using PR = ProviderRole;

// Passes its arguments on by position. The two bools stand side by side, fixed length first and
// then not null, so a swapped pair still compiles and shows only as a failed comparison.
ColumnDef col(const char* name, FT type, int size, bool fixed, bool notNull, PR role)
{
    return ColumnDef{name, type, size, fixed, notNull, role};
}

// Writes one line per column, with the flags present only when set: an 8-character fixed key
// column that may be null gives "NAME t<type> s8 fixed r<role>". Type and role appear as the
// integer values of their enumerators, so a failure is read against FieldType and ProviderRole.
std::string describe(const QVector<ColumnDef>& cols)
{
    std::string s;
    for (const ColumnDef& c : cols)
        s += c.name.toStdString() + " t" + std::to_string(int(c.type)) + " s" + std::to_string(c.size)
             + (c.fixedLength ? " fixed" : "") + (c.notNull ? " notnull" : "") + " r" + std::to_string(int(c.role))
             + "\n";
    return s;
}

struct ProviderCase
{
    const char* provider;
    // Empty in the cases that choose their rows by a parameter alone.
    QString commandText;
    QVector<Param> params;
    // Order matters here: it is the order in which the provider must send the columns.
    QVector<ColumnDef> columns;
};

}   // namespace

TEST_F(AppServerTest, EveryProviderAnswersItsColumnsInOrder)
{
    const ProviderCase cases[] = {
        {"DtsPNmPInde",
         " SELECT * FROM NM_PINDE \n",
         {},
         {col("ACT_USUA", FT::String, 8, true, true, PR::WrittenCompared),
          col("ACT_HORA", FT::DateTime, 0, false, true, PR::WrittenCompared),
          col("ACT_ESTA", FT::String, 1, true, true, PR::WrittenCompared),
          col("COD_EMPR", FT::Int16, 0, false, true, PR::Key),
          col("PRO_BASE", FT::Int16, 0, false, false, PR::WrittenCompared),
          col("LIM_SMLV", FT::Int16, 0, false, true, PR::WrittenCompared),
          col("POR_RETE", FT::Float, 0, false, false, PR::WrittenCompared),
          col("FEC_UNO1", FT::DateTime, 0, false, false, PR::WrittenCompared),
          col("FEC_DOS2", FT::DateTime, 0, false, false, PR::WrittenCompared),
          col("PRO_REBO", FT::Int16, 0, false, true, PR::WrittenCompared),
          col("CAS_CONT", FT::Int32, 0, false, false, PR::WrittenCompared),
          col("DES_DIAN", FT::String, 1, true, false, PR::WrittenCompared)}},
        {"DtsPNmPdind",
         {},
         company(1),
         {col("ACT_USUA", FT::String, 8, false, true, PR::WrittenOnly),
          col("ACT_HORA", FT::DateTime, 0, false, true, PR::WrittenOnly),
          col("ACT_ESTA", FT::String, 1, false, true, PR::WrittenOnly),
          col("COD_EMPR", FT::Int16, 0, false, true, PR::Key), col("INF_ANOS", FT::Float, 0, false, true, PR::Key),
          col("SUP_ANOS", FT::Float, 0, false, true, PR::Key), col("INF_SMLV", FT::Float, 0, false, true, PR::Key),
          col("SUP_SMLV", FT::Float, 0, false, true, PR::Key), col("COD_RANG", FT::Int16, 0, false, true, PR::Key),
          col("RAN_FECH", FT::Int16, 0, false, false, PR::WrittenCompared),
          col("RMT_PDIN", FT::Int32, 0, false, true, PR::NotSent)}},
        {"DtsPNmTProt",
         {},
         company(1),
         {col("COD_EMPR", FT::Int16, 0, false, true, PR::Key), col("COD_PROT", FT::Int16, 0, false, true, PR::Key),
          col("NOM_PROT", FT::String, 40, true, false, PR::WrittenCompared)}},
        {"DtsPNmTinde",
         {},
         company(1),
         {col("COD_EMPR", FT::Int16, 0, false, true, PR::Key),
          col("NOM_TIND", FT::String, 40, true, false, PR::WrittenCompared),
          col("COD_TIND", FT::Int16, 0, false, true, PR::Key)}},
        {"DtsGnEmpre",
         {},
         company(1, "PSM_COD_EMPR"),
         {col("COD_EMPR", FT::Int16, 0, false, true, PR::Key),
          col("INI_EMPR", FT::String, 10, true, true, PR::WrittenCompared),
          col("NOM_EMPR", FT::String, 80, true, true, PR::WrittenCompared),
          col("BMP_REPO", FT::Blob, 0, false, false, PR::WrittenCompared),
          col("NIT_EMPR", FT::Float, 0, false, true, PR::WrittenCompared),
          col("PAI_EMPR", FT::Int16, 0, false, false, PR::WrittenCompared)}},
    };
    auto s = server();
    const Session session = loginAna(*s);
    for (const ProviderCase& c : cases) {
        SCOPED_TRACE(c.provider);
        const DataPacket p = s->fetch(session.token, c.provider, c.commandText, c.params);
        // A single string comparison covers the number of columns, their order and every attribute
        // that describe writes.
        EXPECT_EQ(describe(p.columns), describe(c.columns));
        // Without a row the loop below would check nothing and still pass.
        ASSERT_FALSE(p.rows.isEmpty());
        for (const Row& r : p.rows)
            ASSERT_EQ(r.size(), c.columns.size());
    }
}

TEST_F(AppServerTest, RowsComeTypedAndInKeyOrder)
{
    // Company 1's record written again, after company 2's.
    StoreAdmin(file).runScript("CREATE TEMP TABLE X AS SELECT * FROM NM_PINDE WHERE COD_EMPR = 1;"
                               "DELETE FROM NM_PINDE WHERE COD_EMPR = 1; INSERT INTO NM_PINDE SELECT * FROM X;");
    // Started after the script, so the server opens a store that already has the rows in their new
    // places.
    auto s = server();
    const Session session = loginAna(*s);
    const DataPacket ranges = s->fetch(session.token, "DtsPNmPdind", {}, company(2));
    ASSERT_EQ(ranges.rows.size(), 6);
    const int inf = ranges.columnIndex("INF_ANOS"), rang = ranges.columnIndex("COD_RANG");
    // Compares neighbours, so six rows give five pairs. Equal lower bounds are allowed, and only
    // INF_ANOS is compared.
    for (int i = 1; i < ranges.rows.size(); ++i) {
        const Row& a = ranges.rows[i - 1];
        const Row& b = ranges.rows[i];
        EXPECT_LE(a[inf].toDouble(), b[inf].toDouble());
    }
    const Row& first = ranges.rows.first();
    // The packet's types are wider than the declared ones: an Int16 column arrives as int, and a
    // DateTime column, checked below, as a double.
    EXPECT_EQ(first[ranges.columnIndex("COD_EMPR")].typeId(), QMetaType::Int);
    EXPECT_EQ(first[ranges.columnIndex("INF_ANOS")].typeId(), QMetaType::Double);
    EXPECT_EQ(first[ranges.columnIndex("ACT_HORA")].typeId(), QMetaType::Double);
    EXPECT_EQ(first[rang].toInt(), 1);

    // Neither text has an ORDER BY, yet company 1 must come before company 2. The second also
    // names its table and column in lower case, while the lookup below uses upper case.
    for (const char* text : {" SELECT * FROM NM_PINDE \n", "select cod_empr from nm_pinde where 1=1"}) {
        SCOPED_TRACE(text);
        const DataPacket pinde = s->fetch(session.token, "DtsPNmPInde", text, {});
        ASSERT_EQ(pinde.rows.size(), 2);
        EXPECT_EQ(pinde.rows[0][pinde.columnIndex("COD_EMPR")].toInt(), 1);
        EXPECT_EQ(pinde.rows[1][pinde.columnIndex("COD_EMPR")].toInt(), 2);
    }

    const DataPacket empre = s->fetch(session.token, "DtsGnEmpre", {}, company(2, "PSM_COD_EMPR"));
    ASSERT_EQ(empre.rows.size(), 1);
    const QByteArray logo = empre.rows[0][empre.columnIndex("BMP_REPO")].toByteArray();
    // The hex escape ends at the P, which is no hex digit, so the literal is the byte 0x89
    // followed by "PNG", as every PNG image begins.
    EXPECT_TRUE(logo.startsWith("\x89PNG"));
}
