/*
 * Checks the change history that the application server writes with each update, from the text
 * form of single values up to whole operations. Two plain functions turn values and row keys into
 * text, and the history rows are looked up by that same key text. The fixture tests fetch rows,
 * send deltas through a session, then read DtsGnHisto back with table, key and company and compare
 * its newest rows with expected entries. Since entries come newest first and pile up under one
 * key, each test's expected row counts include those left by its earlier steps.
 */
#include "AppServerFixture.h"
#include "DateTime.h"

using namespace appserver;
using deltas::of;

TEST(ValueText, IsTheTextTheHistoryAndTheRecordKeysUse)
{
    // The type matters as much as the value: the same QVariant double reads as a number under
    // Float and as a day count under DateTime.
    struct Case
    {
        const char* what;
        QVariant value;
        FieldType type;
        QString text;
    };
    // Floats keep at most 15 significant digits, so 1234567890123456.0, which has 16, rounds to
    // 1.23456789012346e+15. Date-times count days with the time as the fraction: 45000.5 is noon
    // of 2023-03-15. Only trailing blanks are dropped from text, and null gives an empty text
    // whatever the type.
    const Case cases[] = {
        {"null", QVariant(), FieldType::Int16, ""},
        {"null text", QVariant(), FieldType::String, ""},
        {"padded text", QString("ANA     "), FieldType::String, "ANA"},
        {"inner blanks kept", QString("  dos  palabras "), FieldType::String, "  dos  palabras"},
        {"small integer", 7, FieldType::Int16, "7"},
        {"negative integer", -32768, FieldType::Int32, "-32768"},
        {"whole number", 10.0, FieldType::Float, "10"},
        {"fraction", 0.1, FieldType::Float, "0.1"},
        {"fifteen digits", 1.0 / 3, FieldType::Float, "0.333333333333333"},
        {"large number", 1e20, FieldType::Float, "1e+20"},
        {"sixteen-digit whole number", 1234567890123456.0, FieldType::Float, "1.23456789012346e+15"},
        {"negative fraction", -2.5, FieldType::Float, "-2.5"},
        {"date-time", 45000.5, FieldType::DateTime, "2023-03-15 12:00:00"},
        {"date only", double(EncodeDate(2024, 2, 29)), FieldType::DateTime, "2024-02-29 00:00:00"},
        {"last second of a day", double(EncodeDateTime(2024, 2, 29, 23, 59, 59, 0)), FieldType::DateTime,
         "2024-02-29 23:59:59"},
        {"blob", QByteArray("\x01\xff", 2), FieldType::Blob, "01ff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(valueText(c.value, c.type).toStdString(), c.text.toStdString());
    }

    // The lower-case column name comes out in upper case, so the spelling used by a caller does
    // not change the key.
    EXPECT_EQ(recordKeyText({"cod_empr"}, {1}), "COD_EMPR=1");
    // Key values follow the same text rules as history values: 0.0 gives 0 and the padded "X  "
    // gives X.
    EXPECT_EQ(recordKeyText({"COD_EMPR", "INF_ANOS", "SUP_SMLV", "NOMBRE"}, {1, 0.0, 10.5, QString("X  ")}),
              "COD_EMPR=1;INF_ANOS=0;SUP_SMLV=10.5;NOMBRE=X");
    // A null key part keeps its name and equals sign with nothing after it, so the number and
    // order of parts stay fixed.
    EXPECT_EQ(recordKeyText({"COD_EMPR", "COD_RANG"}, {1.0, QVariant()}), "COD_EMPR=1;COD_RANG=")
        << "a whole number reads the same from an integer or a double";
}

namespace {
// One history row reduced to the fields the tests compare; time and sequence number are left out
// because they differ on each run and are checked apart.
struct Entry
{
    QString op, field, before, after, user;
    bool operator==(const Entry&) const = default;
};

// Lets GoogleTest print a readable entry when a comparison fails; it has to sit in the namespace
// of Entry to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Entry& e)
{
    return os << e.op.toStdString() << " " << e.field.toStdString() << " [" << e.before.toStdString() << "] -> ["
              << e.after.toStdString() << "] " << e.user.toStdString();
}

class HistoryTest : public AppServerTest
{
protected:
    // The base set-up must run before the server is asked for, and the login needs that server.
    void SetUp() override
    {
        AppServerTest::SetUp();
        s = server();
        ana = loginAna(*s).token;
    }

    // The key text of a fetched row, built as a client builds it.
    static QString keyOf(const DataPacket& p, const Row& r)
    {
        // Names and values are gathered side by side in column order, because the order of the
        // parts is part of the key text.
        QStringList names;
        QVariantList values;
        for (int i = 0; i < p.columns.size(); ++i)
            if (p.columns[i].role == ProviderRole::Key) {
                names << p.columns[i].name;
                values << r[i];
            }
        return recordKeyText(names, values);
    }

    DataPacket history(const QString& table, const QString& key, int companyCode)
    {
        return s->fetch(ana, "DtsGnHisto", {},
                        {Param{"P_TABLA", FieldType::String, table}, Param{"P_LLAVE", FieldType::String, key},
                         Param{"P_COD_EMPR", FieldType::Int16, companyCode}});
    }

    // The entries of one operation, the newest first; times between the two
    // readings of the clock.
    static QVector<Entry> entries(const DataPacket& h, int count, double from, double to)
    {
        QVector<Entry> out;
        // Stops at the shorter of count and the rows present, so a missing entry shows up as a
        // shorter list in the caller's comparison, not as a read past the end.
        for (int i = 0; i < count && i < h.rows.size(); ++i) {
            const Row& r = h.rows[i];
            const double time = r[h.columnIndex("ACT_HORA")].toDouble();
            // Times are in days, so 1.0 / 86400 allows one second on either side. EXPECT is used
            // because the ASSERT macros need a function that returns void.
            EXPECT_GE(time, from - 1.0 / 86400);
            EXPECT_LE(time, to + 1.0 / 86400);
            out << Entry{r[h.columnIndex("OPE_HIST")].toString(), r[h.columnIndex("CAM_HIST")].toString(),
                         r[h.columnIndex("ANT_HIST")].toString(), r[h.columnIndex("NUE_HIST")].toString(),
                         r[h.columnIndex("ACT_USUA")].toString()};
        }
        return out;
    }

    std::shared_ptr<IAppServer> s;
    QString ana;
};
}   // namespace

TEST_F(HistoryTest, EachChangeOfARangeLeavesOneEntryPerField)
{
    const DataPacket ranges = s->fetch(ana, "DtsPNmPdind", {}, company(1));
    // RMT_PDIN is not sent either, yet the insert logs it; its value is read from the row that
    // applyUpdates returns.
    const QVector<QPair<QString, QVariant>> values = {
        {"ACT_USUA", "ANA"}, {"ACT_HORA", 45500.25}, {"ACT_ESTA", "A"},  {"COD_EMPR", 1}, {"INF_ANOS", 2.5},
        {"SUP_ANOS", 200.0}, {"INF_SMLV", 0.0},      {"SUP_SMLV", 10.0}, {"COD_RANG", 3}};   // RAN_FECH left null
    double t0 = Now();
    const Row inserted = s->applyUpdates(ana, "DtsPNmPdind", of(ranges, {deltas::insert(ranges, values)})).rows[0];
    double t1 = Now();
    const QString key = keyOf(ranges, inserted);
    EXPECT_EQ(key, "COD_EMPR=1;INF_ANOS=2.5;SUP_ANOS=200;INF_SMLV=0;SUP_SMLV=10;COD_RANG=3");

    DataPacket h = history("NM_PDIND", key, 1);
    QStringList columns;
    for (const ColumnDef& c : h.columns)
        columns << c.name;
    EXPECT_EQ(columns,
              (QStringList{"ACT_USUA", "ACT_HORA", "OPE_HIST", "CAM_HIST", "ANT_HIST", "NUE_HIST", "NUM_HIST"}));
    const QString rmt = QString::number(inserted[ranges.columnIndex("RMT_PDIN")].toInt());
    // Newest first: the last column written comes first.
    EXPECT_EQ(entries(h, 20, t0, t1), (QVector<Entry>{{"I", "RMT_PDIN", "", rmt, "ANA"},
                                                      {"I", "COD_RANG", "", "3", "ANA"},
                                                      {"I", "SUP_SMLV", "", "10", "ANA"},
                                                      {"I", "INF_SMLV", "", "0", "ANA"},
                                                      {"I", "SUP_ANOS", "", "200", "ANA"},
                                                      {"I", "INF_ANOS", "", "2.5", "ANA"},
                                                      {"I", "COD_EMPR", "", "1", "ANA"},
                                                      {"I", "ACT_ESTA", "", "A", "ANA"},
                                                      {"I", "ACT_HORA", "", "2024-07-27 06:00:00", "ANA"},
                                                      {"I", "ACT_USUA", "", "ANA", "ANA"}}));
    // NUM_HIST must fall strictly from row to row, which gives an order even to entries written
    // within the same instant.
    for (int i = 1; i < h.rows.size(); ++i)
        EXPECT_GT(h.rows[i - 1][h.columnIndex("NUM_HIST")].toInt(), h.rows[i][h.columnIndex("NUM_HIST")].toInt());

    // A modification logs what changed; ACT_USUA is sent but unchanged.
    const DataPacket now = s->fetch(ana, "DtsPNmPdind", {}, company(1));
    // The row is found by its key text, which the modification below leaves alone. The index is
    // used again on the fetch before the deletion, so both fetches must return the rows in the
    // same order.
    int at = -1;
    for (int i = 0; i < now.rows.size(); ++i)
        if (keyOf(now, now.rows[i]) == key)
            at = i;
    ASSERT_GE(at, 0);
    t0 = Now();
    s->applyUpdates(
        ana, "DtsPNmPdind",
        of(now, {deltas::modify(now, now.rows[at], {{"ACT_USUA", "ANA"}, {"ACT_ESTA", "M"}, {"RAN_FECH", 2}})}));
    t1 = Now();
    h = history("NM_PDIND", key, 1);
    // Ten entries from the insert plus two from the modification; the unchanged ACT_USUA adds
    // none.
    ASSERT_EQ(h.rows.size(), 12);
    EXPECT_EQ(entries(h, 2, t0, t1),
              (QVector<Entry>{{"M", "RAN_FECH", "", "2", "ANA"}, {"M", "ACT_ESTA", "A", "M", "ANA"}}));

    // A deletion logs every value the row had.
    const DataPacket before = s->fetch(ana, "DtsPNmPdind", {}, company(1));
    t0 = Now();
    s->applyUpdates(ana, "DtsPNmPdind", of(before, {deltas::remove(before.rows[at])}));
    t1 = Now();
    h = history("NM_PDIND", key, 1);
    // Twelve so far plus eleven: the deletion logs one more field than the insert did, because
    // RAN_FECH now holds 2 and is no longer null.
    ASSERT_EQ(h.rows.size(), 23);
    const QVector<Entry> deleted = entries(h, 11, t0, t1);
    EXPECT_EQ(deleted.first(), (Entry{"E", "RMT_PDIN", rmt, "", "ANA"}));
    EXPECT_EQ(deleted[1], (Entry{"E", "RAN_FECH", "2", "", "ANA"}));
    EXPECT_EQ(deleted.last(), (Entry{"E", "ACT_USUA", "ANA", "", "ANA"}));

    EXPECT_TRUE(history("NM_PDIND", key, 2).rows.isEmpty()) << "another company's history";
    EXPECT_TRUE(history("NM_PINDE", key, 1).rows.isEmpty()) << "another table's history";
}

// Two sessions of the same user read the same row; the second one changes POR_RETE first, so the
// first goes on working from a stale copy.
TEST_F(HistoryTest, ParameterRecordHistoryKeepsTheTrueOldValues)
{
    const QString other = loginAna(*s).token;
    const DataPacket mine = s->fetch(ana, "DtsPNmPInde", " SELECT * FROM NM_PINDE ", {});
    const QString key = keyOf(mine, mine.rows[0]);
    ASSERT_EQ(key, "COD_EMPR=1");
    const DataPacket theirs = s->fetch(other, "DtsPNmPInde", " SELECT * FROM NM_PINDE ", {});
    s->applyUpdates(other, "DtsPNmPInde", of(theirs, {deltas::modify(theirs, theirs.rows[0], {{"POR_RETE", 15.5}})}));

    // Fixed-length text compares and is logged without its padding (the
    // user written is the session's); a value compared in the row condition
    // and found stale logs nothing.
    const double t0 = Now();
    s->applyUpdates(ana, "DtsPNmPInde",
                    of(mine, {deltas::modify(mine, mine.rows[0], {{"ACT_USUA", "DEMO    "}, {"LIM_SMLV", 250}})}));
    const DataPacket h = history("NM_PINDE", key, 1);
    ASSERT_EQ(h.rows.size(), 3);
    // The oldest of the three entries was written just before t0 was read, so it passes the time
    // check through the one second allowed in entries(). ACT_USUA goes from DEMO to ANA although
    // the delta sent DEMO.
    EXPECT_EQ(entries(h, 3, t0, Now()), (QVector<Entry>{{"M", "LIM_SMLV", "204", "250", "ANA"},
                                                        {"M", "ACT_USUA", "DEMO", "ANA", "ANA"},
                                                        {"M", "POR_RETE", "20", "15.5", "ANA"}}));
    // The same stale row was accepted above when the delta changed LIM_SMLV. This delta changes
    // POR_RETE, which was read as 20 and is now 15.5, so it is refused.
    EXPECT_THROW(
        s->applyUpdates(ana, "DtsPNmPInde", of(mine, {deltas::modify(mine, mine.rows[0], {{"POR_RETE", 1.0}})})),
        RecordConflictError);
    EXPECT_EQ(history("NM_PINDE", key, 1).rows.size(), 3) << "a refused delta leaves no history";
}

// Written-only columns are not compared, so another session may have
// changed them meanwhile: the history shows the value they really had.
TEST_F(HistoryTest, WrittenOnlyColumnChangedMeanwhileLogsItsStoredValue)
{
    const QString other = loginAna(*s).token;
    const DataPacket mine = s->fetch(ana, "DtsPNmPdind", {}, company(1));
    const DataPacket theirs = s->fetch(other, "DtsPNmPdind", {}, company(1));
    s->applyUpdates(other, "DtsPNmPdind",
                    of(theirs, {deltas::modify(theirs, theirs.rows[0], {{"ACT_HORA", 46000.5}, {"ACT_ESTA", "M"}})}));
    s->applyUpdates(ana, "DtsPNmPdind",
                    of(mine, {deltas::modify(mine, mine.rows[0], {{"ACT_HORA", 46001.0}, {"ACT_ESTA", "M"}})}));
    const DataPacket h = history("NM_PDIND", keyOf(mine, mine.rows[0]), 1);
    // Two entries from the other session and one from this one: ACT_ESTA is already M when the
    // second update arrives, so it logs nothing.
    ASSERT_EQ(h.rows.size(), 3);
    const QString before = valueText(mine.rows[0][mine.columnIndex("ACT_HORA")], FieldType::DateTime);
    // The range 0 to 1e9 leaves the time check without effect, as no clock was read here. The
    // newest entry starts from 46000.5, the other session's value, and not from the one this
    // session had read.
    EXPECT_EQ(entries(h, 3, 0, 1e9),
              (QVector<Entry>{{"M", "ACT_HORA", "2025-12-09 12:00:00", "2025-12-10 00:00:00", "ANA"},
                              {"M", "ACT_ESTA", "A", "M", "ANA"},
                              {"M", "ACT_HORA", before, "2025-12-09 12:00:00", "ANA"}}));
}

TEST_F(HistoryTest, HistoryIsReadOnlyAndLimitedToTheGrantedCompanies)
{
    // A company outside the user's grants raises an error, unlike company 2 in the range test,
    // which simply returns no rows.
    EXPECT_THROW_TEXT(history("NM_PINDE", "COD_EMPR=3", 3), "El usuario ANA no tiene acceso a la empresa 3.");
    const DataPacket h = history("NM_PINDE", "COD_EMPR=1", 1);
    // The delta is empty, so the refusal comes from the provider itself and not from any change
    // sent to it.
    EXPECT_THROW_TEXT(s->applyUpdates(ana, "DtsGnHisto", of(h, {})), "El proveedor DtsGnHisto es de solo lectura.");
    EXPECT_THROW_TEXT(s->fetch(ana, "DtsPTemporal", "SELECT * FROM GN_HISTO", {}),
                      "Consulta rechazada: la tabla GN_HISTO no está disponible para consultas.");
}
