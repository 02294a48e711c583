#include "AppServerFixture.h"
#include <limits>

using namespace appserver;
using deltas::of;

namespace {
const QString kAllParameters = " SELECT * FROM NM_PINDE ";

// The company must stay at index 1: the grant test replaces its value there to send it in other
// kinds.
QVector<Param> notesOf(int companyCode)
{
    return {Param{"P_FORMA", FieldType::String, QStringLiteral("FrmNmPInde")},
            Param{"P_COD_EMPR", FieldType::Int16, companyCode}};
}

// A row as its values' kinds and texts, so that 300 and 300.0 differ.
QStringList kinds(const Row& r)
{
    // QVariant compares numbers by value, so comparing the rows directly would let a change of
    // kind pass. As text, an int 300 gives "int:300" and a double gives "double:300". Nulls of
    // whatever kind read the same.
    QStringList out;
    for (const QVariant& v : r)
        out << (v.isNull() ? QStringLiteral("null") : QString::fromLatin1(v.typeName()) + ":" + v.toString());
    return out;
}

// The first row of the company. When there is none the test is marked as failed but goes on with
// an empty row, which has no columns to index.
Row rowOfCompany(const DataPacket& p, int companyCode)
{
    const int c = p.columnIndex("COD_EMPR");
    for (const Row& r : p.rows)
        if (r[c].toInt() == companyCode)
            return r;
    ADD_FAILURE() << "no row of company " << companyCode;
    static const Row none;
    return none;
}

// Each of the short reads below asks the server again, so calling one after a write shows the
// store and not an earlier packet.
class AuditStampTest : public AppServerTest
{
protected:
    void SetUp() override
    {
        // The base goes first: it prepares the store and the users that the server and the login
        // need.
        AppServerTest::SetUp();
        s = server();
        ana = loginAna(*s).token;
    }

    DataPacket parameters() { return s->fetch(ana, "DtsPNmPInde", kAllParameters, {}); }
    DataPacket ranges(int companyCode) { return s->fetch(ana, "DtsPNmPdind", {}, company(companyCode)); }
    DataPacket notes(int companyCode) { return s->fetch(ana, "DtsGnNotas", {}, notesOf(companyCode)); }

    // Company 2 without its parameter record, so that one can be inserted.
    void clearCompany2()
    {
        // The order matters, because the server refuses to delete a parameter record that still
        // has ranges.
        const DataPacket r = ranges(2);
        QVector<RowChange> all;
        for (const Row& row : r.rows)
            all << deltas::remove(row);
        s->applyUpdates(ana, "DtsPNmPdind", of(r, all));
        const DataPacket p = parameters();
        s->applyUpdates(ana, "DtsPNmPInde", of(p, {deltas::remove(rowOfCompany(p, 2))}));
    }

    std::shared_ptr<IAppServer> s;
    // The token of ANA's session, not her user name.
    QString ana;
};

QVector<QPair<QString, QVariant>> newParameters(const QVariant& user)
{
    return {{"ACT_USUA", user}, {"ACT_HORA", 45500.5}, {"ACT_ESTA", "A"}, {"COD_EMPR", 2},
            {"LIM_SMLV", 204},  {"PRO_REBO", 0},       {"DES_DIAN", "N"}};
}

QVector<QPair<QString, QVariant>> newRange(const QVariant& user)
{
    return {{"ACT_USUA", user}, {"ACT_HORA", 45500.25}, {"ACT_ESTA", "A"}, {"COD_EMPR", 1}, {"INF_ANOS", 70.0},
            {"SUP_ANOS", 80.0}, {"INF_SMLV", 0.0},      {"SUP_SMLV", 5.0}, {"COD_RANG", 1}};
}

QVector<QPair<QString, QVariant>> newNote(const QVariant& user, int companyCode = 1)
{
    return {{"FOR_NOTA", "FrmNmPInde"}, {"CAM_NOTA", "LIM_SMLV"}, {"LLA_NOTA", "COD_EMPR=1"},
            {"COD_EMPR", companyCode},  {"TEX_NOTA", "Revisar"},  {"ACT_USUA", user}};
}
}   // namespace

// Whatever user a client writes, each audited table keeps the session's, in
// the form the client's own record rules give it: blank-padded in the
// fixed-length column of the parameter records, plain in the ranges and the
// notes. The answer to the client carries it too.
TEST_F(AuditStampTest, EveryAuditedTableKeepsTheSessionsUser)
{
    clearCompany2();
    struct Case
    {
        const char* what;
        QString provider;
        std::function<DataPacket()> read;
        std::function<RowChange(const DataPacket&)> change;
        QString stored;
        bool undo = false;   // the next case inserts the same record
    };
    const auto insertOf = [](auto values, const QVariant& user) {
        return [=](const DataPacket& p) { return deltas::insert(p, values(user)); };
    };
    const auto editOf = [](int companyCode, const QString& column, const QVariant& value, const QVariant& user) {
        return [=](const DataPacket& p) {
            return deltas::modify(p, rowOfCompany(p, companyCode), {{"ACT_USUA", user}, {column, value}});
        };
    };
    const QString padded = "ANA     ";
    const Case cases[] = {
        {"new parameter record, another user", "DtsPNmPInde", [&] { return parameters(); },
         insertOf(newParameters, "OTRO"), padded, true},
        {"new parameter record, the client's own stamp", "DtsPNmPInde", [&] { return parameters(); },
         insertOf(newParameters, padded), padded},
        {"edited parameter record", "DtsPNmPInde", [&] { return parameters(); }, editOf(1, "LIM_SMLV", 250, "LUIS"),
         padded},
        {"parameter record, only its stamps edited", "DtsPNmPInde", [&] { return parameters(); },
         editOf(1, "ACT_HORA", 45600.0, "OTRO"), padded},
        {"new range, another user", "DtsPNmPdind", [&] { return ranges(1); }, insertOf(newRange, "LUIS"), "ANA", true},
        {"new range, no user", "DtsPNmPdind", [&] { return ranges(1); }, insertOf(newRange, QVariant()), "ANA"},
        {"edited range", "DtsPNmPdind", [&] { return ranges(1); }, editOf(1, "RAN_FECH", 2, "OTRO"), "ANA"},
        {"new note", "DtsGnNotas", [&] { return notes(1); },
         insertOf([](const QVariant& u) { return newNote(u); }, "LUIS"), "ANA"},
        {"edited note", "DtsGnNotas", [&] { return notes(1); }, editOf(1, "TEX_NOTA", "Revisado", "LUIS"), "ANA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DataPacket before = c.read();
        const RowChange change = c.change(before);
        const ApplyResult r = s->applyUpdates(ana, c.provider, of(before, {change}));
        const int user = before.columnIndex("ACT_USUA");
        ASSERT_EQ(r.rows.size(), 1);
        EXPECT_EQ(r.rows[0][user].toString(), c.stored) << "the answer";

        const DataPacket after = c.read();
        bool found = false;
        for (const Row& row : after.rows)
            if (row == r.rows[0]) {
                found = true;
                EXPECT_EQ(row[user].toString(), c.stored) << "the store";
            }
        EXPECT_TRUE(found) << "the answer is a stored row";
        if (c.undo)
            s->applyUpdates(ana, c.provider, of(after, {deltas::remove(r.rows[0])}));
    }
}

// Every way into a note goes through the company grants: a note moved by an
// update to a company the user is not granted, or taken from one, as well.
TEST_F(AuditStampTest, NoPathToANoteOfACompanyNotGranted)
{
    const QString luis = login(*s, "luis", kLuisPassword).token;
    const DataPacket empty = notes(1);
    s->applyUpdates(ana, "DtsGnNotas", of(empty, {deltas::insert(empty, newNote("ANA"))}));
    s->applyUpdates(luis, "DtsGnNotas", of(empty, {deltas::insert(empty, newNote("LUIS", 3))}));
    const DataPacket mine = notes(1);
    const DataPacket his = s->fetch(luis, "DtsGnNotas", {}, notesOf(3));
    ASSERT_EQ(mine.rows.size(), 1);
    ASSERT_EQ(his.rows.size(), 1);

    // The company as a client could spell it: each one names company 3.
    QVector<Param> asText = notesOf(3), asWide = notesOf(3);
    asText[1].value = QStringLiteral("3");
    asWide[1].value = qint64(3);
    const QString refused = "El usuario ANA no tiene acceso a la empresa 3.";
    struct Case
    {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"read", [&] { s->fetch(ana, "DtsGnNotas", {}, notesOf(3)); }},
        {"read, company as text", [&] { s->fetch(ana, "DtsGnNotas", {}, asText); }},
        {"read, company as a wide integer", [&] { s->fetch(ana, "DtsGnNotas", {}, asWide); }},
        {"insert", [&] { s->applyUpdates(ana, "DtsGnNotas", of(empty, {deltas::insert(empty, newNote("ANA", 3))})); }},
        {"update",
         [&] {
             s->applyUpdates(ana, "DtsGnNotas", of(his, {deltas::modify(his, his.rows[0], {{"TEX_NOTA", "Mía"}})}));
         }},
        {"delete", [&] { s->applyUpdates(ana, "DtsGnNotas", of(his, {deltas::remove(his.rows[0])})); }},
        {"moved to it by an update",
         [&] {
             s->applyUpdates(ana, "DtsGnNotas", of(mine, {deltas::modify(mine, mine.rows[0], {{"COD_EMPR", 3}})}));
         }},
        {"moved from it by an update",
         [&] {
             s->applyUpdates(ana, "DtsGnNotas", of(his, {deltas::modify(his, his.rows[0], {{"COD_EMPR", 1}})}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW_TEXT(c.call(), refused);
    }
    EXPECT_EQ(notes(1).rows, mine.rows);
    EXPECT_EQ(s->fetch(luis, "DtsGnNotas", {}, notesOf(3)).rows, his.rows);
}

// A value is stored in its column's own kind or refused, naming the field:
// no text read as a number, no number cut into an integer, no list or
// number turned into a text.
TEST_F(AuditStampTest, ValueOfTheWrongKindIsRefused)
{
    const DataPacket p = parameters();
    const DataPacket n = notes(1);
    const Row& first = rowOfCompany(p, 1);
    const auto edit = [&](const QString& column, const QVariant& v) {
        return std::make_pair(QStringLiteral("DtsPNmPInde"), of(p, {deltas::modify(p, first, {{column, v}})}));
    };
    const auto note = [&](const QString& column, const QVariant& v) {
        auto values = newNote("ANA");
        for (auto& [name, value] : values)
            if (name == column)
                value = v;
        return std::make_pair(QStringLiteral("DtsGnNotas"), of(n, {deltas::insert(n, values)}));
    };
    // The parameters name their fields as the form does; the notes as the table does.
    const QHash<QString, QString> labels = {{"LIM_SMLV", "Limite UVT Retención"},
                                            {"CAS_CONT", "Secuencial WF"},
                                            {"POR_RETE", "Porcentaje de Retención Excedido"},
                                            {"FEC_UNO1", "Fecha Rango 1"},
                                            {"PRO_REBO", "Prototipo de base bonificacion"},
                                            {"PRO_BASE", "Prototipo de base Indemnización"},
                                            {"DES_DIAN", "Descontar días No Trabajados que interrumpen Contrato"},
                                            {"ACT_ESTA", "Operación"}};
    const auto invalid = [&](const QString& value, const QString& field, const QString& table = "NM_PINDE") {
        if (table == "NM_PINDE")
            return QStringLiteral("El valor %1 no es válido para %2.").arg(value, labels.value(field));
        return QStringLiteral("El valor %1 no es válido para el campo %2 de la tabla %3.").arg(value, field, table);
    };
    struct Case
    {
        const char* what;
        std::pair<QString, Delta> call;
        QString text;
    };
    const Case cases[] = {
        {"text into a small integer", edit("LIM_SMLV", "300"), invalid("'300'", "LIM_SMLV")},
        {"exponent text into a small integer", edit("LIM_SMLV", "1e3"), invalid("'1e3'", "LIM_SMLV")},
        {"text into an integer", edit("CAS_CONT", " 7"), invalid("' 7'", "CAS_CONT")},
        {"text into a number", edit("POR_RETE", "15,5"), invalid("'15,5'", "POR_RETE")},
        {"text into a date-time", edit("FEC_UNO1", "2024-01-01"), invalid("'2024-01-01'", "FEC_UNO1")},
        {"text into a key", note("COD_EMPR", "1"), invalid("'1'", "COD_EMPR", "GN_NOTAS")},
        {"whole float into an integer", edit("LIM_SMLV", 300.0), invalid("300", "LIM_SMLV")},
        {"fractional float into an integer", edit("PRO_REBO", 2.5), invalid("2.5", "PRO_REBO")},
        {"yes/no into an integer", edit("PRO_REBO", true), invalid("verdadero", "PRO_REBO")},
        {"past a small integer", edit("LIM_SMLV", 32768), invalid("32768", "LIM_SMLV")},
        {"below a small integer", edit("PRO_BASE", -32769), invalid("-32769", "PRO_BASE")},
        {"wide integer that wraps to a small one", edit("LIM_SMLV", qint64(1) << 32 | 204),
         invalid("4294967500", "LIM_SMLV")},
        {"past an integer", edit("CAS_CONT", qint64(2147483648LL)), invalid("2147483648", "CAS_CONT")},
        {"unsigned past everything", edit("CAS_CONT", std::numeric_limits<quint64>::max()),
         invalid("18446744073709551615", "CAS_CONT")},
        {"infinite number", edit("POR_RETE", std::numeric_limits<double>::infinity()), invalid("inf", "POR_RETE")},
        {"list into a text", edit("DES_DIAN", QVariantList{"S"}), invalid("(lista)", "DES_DIAN")},
        {"list into a note", note("TEX_NOTA", QVariantList{"Revisar", "otra"}),
         invalid("(lista)", "TEX_NOTA", "GN_NOTAS")},
        {"number into a text", edit("DES_DIAN", 1), invalid("1", "DES_DIAN")},
        {"bytes into a text", edit("ACT_ESTA", QByteArray("A")), invalid("(binario)", "ACT_ESTA")},
        {"over a one-letter column", edit("DES_DIAN", "SI"),
         "El valor de Descontar días No Trabajados que interrumpen Contrato pasa de 1 carácter."},
        {"over a long text", note("TEX_NOTA", QString(4001, QLatin1Char('x'))),
         "El valor del campo TEX_NOTA de la tabla GN_NOTAS pasa de 4000 caracteres."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW_TEXT(s->applyUpdates(ana, c.call.first, c.call.second), c.text);
    }
    EXPECT_EQ(parameters().rows, p.rows) << "nothing written";
    EXPECT_TRUE(notes(1).rows.isEmpty());
}

// What a client gets back from an insert is the row as the store holds it:
// values in their columns' kinds, the server's stamps and numbers.
TEST_F(AuditStampTest, InsertAnswersTheStoredRow)
{
    clearCompany2();
    DataPacket p = parameters();
    auto values = newParameters("OTRO");
    values << QPair<QString, QVariant>{"POR_RETE", 15} << QPair<QString, QVariant>{"CAS_CONT", qint64(7)}
           << QPair<QString, QVariant>{"FEC_UNO1", 45292};
    values[4].second = qint64(204);   // LIM_SMLV
    const ApplyResult r = s->applyUpdates(ana, "DtsPNmPInde", of(p, {deltas::insert(p, values)}));
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(kinds(r.rows[0]), kinds(rowOfCompany(parameters(), 2)));

    const DataPacket rg = ranges(1);
    auto range = newRange("LUIS");
    range[1].second = 45500;   // ACT_HORA
    range[4].second = 70;   // INF_ANOS, a key
    range[8].second = qint64(1);   // COD_RANG, a key
    const ApplyResult rr = s->applyUpdates(ana, "DtsPNmPdind", of(rg, {deltas::insert(rg, range)}));
    ASSERT_EQ(rr.rows.size(), 1);
    const DataPacket after = ranges(1);
    bool found = false;
    for (const Row& row : after.rows)
        if (row[after.columnIndex("INF_ANOS")].toDouble() == 70.0) {
            found = true;
            EXPECT_EQ(kinds(rr.rows[0]), kinds(row));
        }
    EXPECT_TRUE(found);
}
