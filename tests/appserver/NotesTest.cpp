/*
 * Takes notes through fetch, insert, edit and delete on the DtsGnNotas provider and checks who may
 * touch them and what the server writes itself. A fetch gives a packet of columns and rows, the
 * deltas helpers turn it into changes, applyUpdates sends them, and a new fetch shows what was
 * stored. The user and time of a note come from the session and the server's clock, whatever the
 * client sends. Access goes by the company of the note, for reading and for writing.
 */
#include "AppServerFixture.h"
#include "DateTime.h"

using namespace appserver;
using deltas::of;

namespace {
const QString kForm = "FrmNmPInde";

QVector<Param> notesOf(const QString& form, int companyCode)
{
    return {Param{"P_FORMA", FieldType::String, form}, Param{"P_COD_EMPR", FieldType::Int16, companyCode}};
}

// The form, field and record key are the same for every note made here, so two notes differ in
// their key by COD_EMPR alone.
QVector<QPair<QString, QVariant>> note(int companyCode, const QString& text)
{
    // A client's own idea of who and when: the server puts its own.
    return {{"FOR_NOTA", kForm}, {"CAM_NOTA", "LIM_SMLV"}, {"LLA_NOTA", "COD_EMPR=1"}, {"COD_EMPR", companyCode},
            {"TEX_NOTA", text},  {"ACT_USUA", "OTRO"},     {"ACT_HORA", 1.0}};
}

// Opens a session for Ana and keeps a packet without rows. Its columns are what the tests need to
// build inserts before any note exists.
class NotesTest : public AppServerTest
{
protected:
    void SetUp() override
    {
        AppServerTest::SetUp();
        s = server();
        ana = loginAna(*s).token;
        empty = s->fetch(ana, "DtsGnNotas", {}, notesOf(kForm, 1));
    }

    std::shared_ptr<IAppServer> s;
    QString ana;
    DataPacket empty;
};
}   // namespace

TEST_F(NotesTest, NotesAreKeptPerFormAndCompanyAndStampedByTheServer)
{
    ASSERT_TRUE(empty.rows.isEmpty());
    QStringList columns;
    for (const ColumnDef& c : empty.columns)
        columns << c.name + ":" + QString::number(int(c.role));
    // The role is joined to the column's name, so one comparison covers names, order and roles.
    // The local named server hides the fixture's server() from here to the end of the test.
    const auto key = QString::number(int(ProviderRole::Key)),
               compared = QString::number(int(ProviderRole::WrittenCompared)),
               server = QString::number(int(ProviderRole::NotSent));
    EXPECT_EQ(columns, (QStringList{"FOR_NOTA:" + key, "CAM_NOTA:" + key, "LLA_NOTA:" + key, "COD_EMPR:" + key,
                                    "TEX_NOTA:" + compared, "ACT_USUA:" + server, "ACT_HORA:" + server}));

    const double before = Now();
    const ApplyResult r = s->applyUpdates(ana, "DtsGnNotas", of(empty, {deltas::insert(empty, note(1, "Revisar"))}));
    const double after = Now();
    // These positions come from the empty packet and are used on later answers too, which relies
    // on every answer having the same column order.
    const int user = empty.columnIndex("ACT_USUA"), time = empty.columnIndex("ACT_HORA");
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0][user].toString(), "ANA") << "the answer carries the stamps";

    const DataPacket mine = s->fetch(ana, "DtsGnNotas", {}, notesOf(kForm, 1));
    ASSERT_EQ(mine.rows.size(), 1);
    EXPECT_EQ(mine.rows[0][mine.columnIndex("TEX_NOTA")].toString(), "Revisar");
    EXPECT_EQ(mine.rows[0][user].toString(), "ANA");
    // One second of slack on either side. The 1.0 sent by the client lies far below this range, so
    // it would fail here.
    EXPECT_GE(mine.rows[0][time].toDouble(), before - 1.0 / 86400);
    EXPECT_LE(mine.rows[0][time].toDouble(), after + 1.0 / 86400);
    EXPECT_TRUE(s->fetch(ana, "DtsGnNotas", {}, notesOf(kForm, 2)).rows.isEmpty()) << "another company";
    EXPECT_TRUE(s->fetch(ana, "DtsGnNotas", {}, notesOf("FrmOtra", 1)).rows.isEmpty()) << "another form";

    // The same note on company 2 is a row of its own.
    s->applyUpdates(ana, "DtsGnNotas", of(empty, {deltas::insert(empty, note(2, "Otra"))}));
    EXPECT_EQ(s->fetch(ana, "DtsGnNotas", {}, notesOf(kForm, 2)).rows.size(), 1);

    // The edit also sends a user and a time, and both must be replaced as they were on the insert.
    RowChange edit =
        deltas::modify(mine, mine.rows[0], {{"TEX_NOTA", "Revisado"}, {"ACT_HORA", 2.0}, {"ACT_USUA", "X"}});
    const double beforeEdit = Now();
    s->applyUpdates(ana, "DtsGnNotas", of(mine, {edit}));
    const DataPacket edited = s->fetch(ana, "DtsGnNotas", {}, notesOf(kForm, 1));
    EXPECT_EQ(edited.rows[0][edited.columnIndex("TEX_NOTA")].toString(), "Revisado");
    EXPECT_EQ(edited.rows[0][user].toString(), "ANA");
    EXPECT_GE(edited.rows[0][time].toDouble(), beforeEdit - 1.0 / 86400);

    // The delete is built from the row as read after the edit; the one in mine still has the old
    // text and stamp.
    s->applyUpdates(ana, "DtsGnNotas", of(edited, {deltas::remove(edited.rows[0])}));
    EXPECT_TRUE(s->fetch(ana, "DtsGnNotas", {}, notesOf(kForm, 1)).rows.isEmpty());
}

// Tries a read, an insert, a delete and an edit on company 3, which Luis has and Ana has not.
TEST_F(NotesTest, NotesOfCompaniesNotGrantedAreRefused)
{
    const QString refused = "El usuario ANA no tiene acceso a la empresa 3.";
    EXPECT_THROW_TEXT(s->fetch(ana, "DtsGnNotas", {}, notesOf(kForm, 3)), refused);
    EXPECT_THROW_TEXT(s->applyUpdates(ana, "DtsGnNotas", of(empty, {deltas::insert(empty, note(3, "Ajena"))})),
                      refused);

    const QString luis = login(*s, "luis", kLuisPassword).token;
    // Luis writes the note, since Ana cannot, so that there is a real row for her to attack with a
    // well-formed change.
    s->applyUpdates(luis, "DtsGnNotas", of(empty, {deltas::insert(empty, note(3, "De Luis"))}));
    const DataPacket his = s->fetch(luis, "DtsGnNotas", {}, notesOf(kForm, 3));
    ASSERT_EQ(his.rows.size(), 1);
    // Ana sends a row that was fetched in another session, so the refusal must come from the
    // company in the change and not from what she has read.
    EXPECT_THROW_TEXT(s->applyUpdates(ana, "DtsGnNotas", of(his, {deltas::remove(his.rows[0])})), refused);
    EXPECT_THROW_TEXT(
        s->applyUpdates(ana, "DtsGnNotas", of(his, {deltas::modify(his, his.rows[0], {{"TEX_NOTA", "Cambiada"}})})),
        refused);
    // Whole rows are compared, stamps included, so a refused change that touched only the user or
    // time would show as well.
    EXPECT_EQ(s->fetch(luis, "DtsGnNotas", {}, notesOf(kForm, 3)).rows, his.rows);
}
