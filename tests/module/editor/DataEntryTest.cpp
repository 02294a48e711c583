// Data entry as a clerk does it: key and mouse scripts played on the loaded
// editor through the host's event loop, then the store read back. Each
// script names the rows the store must hold afterwards and the messages
// the clerk must have seen.
#include "Application.h"
#include "DataSetModel.h"
#include "EditorFixture.h"
#include "KeyScript.h"
#include "ParameterSeed.h"
#include "RecordedMessages.h"
#include "SClientDataSet.h"
#include "TVemoraDBgrid.h"
#include "data/DNmPinde.h"
#include "editor/UNmPInde.h"
#include "plugin/ModuleLifecycle.h"
#include <QApplication>
#include <QLineEdit>
#include <QRandomGenerator>
#include <sqlite3.h>

void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The ranges of a company as the store holds them, in key order:
// "years from-to, minimum wages from-to, type, date rule".
QStringList storedRanges(const QString& store, int company)
{
    sqlite3* db = nullptr;
    QStringList rows;
    if (sqlite3_open_v2(store.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("(no store)")};
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG, RAN_FECH FROM NM_PDIND "
                       "WHERE COD_EMPR = ? ORDER BY INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG",
                       -1, &st, nullptr);
    sqlite3_bind_int(st, 1, company);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto n = [st](int c) {
            return sqlite3_column_type(st, c) == SQLITE_NULL ? QStringLiteral("-")
                                                             : QString::number(sqlite3_column_double(st, c));
        };
        rows << QStringLiteral("%1-%2 %3-%4 t%5 f%6").arg(n(0), n(1), n(2), n(3), n(4), n(5));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// The parameter records as the store holds them: "company limit percentage".
QStringList storedParameters(const QString& store)
{
    sqlite3* db = nullptr;
    QStringList rows;
    if (sqlite3_open_v2(store.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT COD_EMPR, LIM_SMLV, POR_RETE FROM NM_PINDE ORDER BY COD_EMPR", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            rows << QStringLiteral("%1 %2 %3")
                        .arg(sqlite3_column_int(st, 0))
                        .arg(sqlite3_column_double(st, 1))
                        .arg(sqlite3_column_double(st, 2));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

const QStringList kCompany2 = {"0-1 0-10 t1 f1", "1-99 0-10 t2 f2", "1-99 10-999 t3 f3"};

class DataEntryTest : public EditorFixture
{
protected:
    // The editor shown as a host shows it, the record view up and the
    // focus in its first control, as a clerk finds it.
    TFrmNmPInde& open(int company)
    {
        TFrmNmPInde& f = loadAsHost(company);
        f.show();
        f.CambiarTamano(725, 469);
        f.showRecordView(true);
        settleEvents();
        return f;
    }

    // Plays the script; its failure is the test's.
    KeyScript play(TFrmNmPInde& f, const QString& script)
    {
        KeyScript s(script);
        EXPECT_TRUE(s.play(&f)) << s.failure().toStdString() << " in: " << script.toStdString();
        return s;
    }

    SClientDataSet* ranges() { return DtmNmPInde->QryNmPdind; }
};

std::string joined(const QStringList& l) { return l.join(QStringLiteral(" | ")).toStdString(); }

// Each expected message is the start of the one shown.
void expectMessages(const QStringList& shown, const QStringList& expected)
{
    EXPECT_EQ(shown.size(), expected.size()) << joined(shown);
    for (int i = 0; i < qMin(shown.size(), expected.size()); ++i)
        EXPECT_TRUE(shown[i].startsWith(expected[i])) << "shown: " << joined(shown);
}

// --- what is typed lands where it was typed, and is not lost -----------------------

struct RangeScript
{
    const char* what;
    const char* keys;
    QStringList rows;   // company 2's ranges afterwards
    QStringList messages;   // every box the clerk saw, in order (their beginnings)
    bool windowOpen = true;   // the window is still there afterwards
};

// A range typed into the grid and not posted: the last value is still in
// its cell editor.
// (It overlaps no range of its type, so that no warning about that comes.)
const QString kTyped = QStringLiteral("tab:DBGrid1 Ins '100' Tab '120' Tab '0' Tab '10' Tab '2' ");
const QStringList kWithTyped = kCompany2 + QStringList{"100-120 0-10 t2 f-"};
const QString kSave = QStringLiteral("¿Desea guardar los cambios?");

TEST_F(DataEntryTest, TypedRangesLandInTheirRowAndAreNotLostWithoutAQuestion)
{
    const QString required = QStringLiteral("El campo 'Año Final' debe tener un valor.");
    const RangeScript scripts[] = {
        {"Insert, 7, Tab, Enter, Enter: the new row is refused, the neighbour untouched",
         "tab:DBGrid1 Ins '7' Tab Return Return",
         kCompany2,
         {required, required}},
        {"the grid's Insert, a whole range, Enter", "Return", kWithTyped, {}},
        {"the navigator's insert, then typing",
         "tab:DBGrid1 click:VNavegador1/nbInsert '100' Tab '120' Tab '0' Tab '10' Tab '2' Return",
         kWithTyped,
         {}},
        {"Ctrl+Q, Guardar", "?Guardar Ctrl+Q", kWithTyped, {kSave}, false},
        {"Ctrl+Q, Descartar", "?Descartar Ctrl+Q", kCompany2, {kSave}, false},
        {"Ctrl+Q, Cancelar, then Ctrl+G", "?Cancelar Ctrl+Q Ctrl+G", kWithTyped, {kSave}},
        {"the window's close button, Guardar", "?Guardar close", kWithTyped, {kSave}, false},
        {"another company, Guardar", "?Guardar Alt+E Down", kWithTyped, {kSave}},
        {"the next record by its key, Descartar", "?Descartar Alt+PgDown", kCompany2, {kSave}},
        {"the next record by the navigator, Guardar", "?Guardar click:VNvgdrFrm/nbNext", kWithTyped, {kSave}},
        {"another row of the browse grid, Guardar", "F6 ?Guardar click:DBGFrm@2,0", kWithTyped, {kSave}},
        {"Escape drops the new range", "Esc", kCompany2, {}},
        {"Ctrl+Mayús+Retroceso cancels it", "Ctrl+Shift+Backspace", kCompany2, {}},
        {"a new record, Guardar", "?Guardar Alt+Ins", kWithTyped, {kSave}},
        {"a stored range's cell typed and not left, Ctrl+Q, Guardar",
         "tab:DBGrid1 Tab '5' ?Guardar Ctrl+Q",
         {"0-5 0-10 t1 f1", "1-99 0-10 t2 f2", "1-99 10-999 t3 f3"},
         {kSave},
         false},
    };
    int run = 0;
    for (const RangeScript& s : scripts) {
        SCOPED_TRACE(s.what);
        makeStore(QStringLiteral("script-%1.db").arg(++run));
        TFrmNmPInde& f = open(2);
        const QString keys = QString::fromUtf8(s.keys);
        const KeyScript played = play(f, keys.startsWith(QLatin1String("tab:")) ? keys : kTyped + keys);
        EXPECT_EQ(storedRanges(store, 2), s.rows) << joined(storedRanges(store, 2));
        expectMessages(played.messages(), s.messages);
        EXPECT_EQ(f.isVisible(), s.windowOpen);
        ranges()->cancel();
        unloadModule();
    }
}

// The host unloads the module with a range typed and not posted: the
// same question, and Guardar saves it.
TEST_F(DataEntryTest, UnloadingWithAPendingRangeAsksToo)
{
    for (const MsgButton answer : {MsgButton::Yes, MsgButton::No}) {
        SCOPED_TRACE(int(answer));
        makeStore(QStringLiteral("unload-%1.db").arg(int(answer)));
        TFrmNmPInde& f = open(2);
        play(f, kTyped);
        RecordedMessages messages;
        messages.answers = {answer};
        unloadModule();
        EXPECT_EQ(messages.shown, QStringList{kSave});
        EXPECT_EQ(storedRanges(store, 2), answer == MsgButton::Yes ? kWithTyped : kCompany2);
    }
}

// After each way of moving, the grid's current row is the dataset's, so
// what is typed next lands there.
TEST_F(DataEntryTest, TheGridsCurrentRowFollowsEveryMoveOfTheRanges)
{
    TFrmNmPInde& f = open(2);
    TVemoraDBgrid* g = f.DBGrid1;
    struct Move
    {
        const char* keys;
        int row;
    };
    const Move moves[] = {
        {"tab:DBGrid1", 0},
        {"click:VNavegador1/nbLast", 2},
        {"click:VNavegador1/nbPrior", 1},
        {"Ins", 1},   // the new row takes the current one's place
        {"Esc", 1},   // and gives it back
        {"click:VNavegador1/nbFirst", 0},
        {"click:VNavegador1/nbNext", 1},
        {"F5", 0},
        {"click:VNavegador1/nbLast ?Guardar Ctrl+Del", 1},
    };
    QStringList messages;
    for (const Move& m : moves) {
        SCOPED_TRACE(m.keys);
        messages << play(f, QString::fromLatin1(m.keys)).messages();
        EXPECT_EQ(ranges()->currentRow(), m.row);
        EXPECT_EQ(g->currentIndex().row(), m.row);
        EXPECT_EQ(g->dataModel()->currentRow(), m.row);
    }
    EXPECT_EQ(messages, QStringList{"¿Borrar el registro?"});
    EXPECT_EQ(storedRanges(store, 2), kCompany2.mid(0, 2)) << "the last range deleted";
}

// A new parameter record from the browse grid by each of its triggers: the
// grid's current row is the new record's, and what is typed in the record
// view then is the new record's.
TEST_F(DataEntryTest, ANewRecordFromTheBrowseGridIsTheOneTyped)
{
    const char* triggers[] = {"Alt+Ins", "menu:Registro1/Nuevo1", "click:VNvgdrFrm/nbInsert", "Ins"};
    int run = 0;
    for (const char* trigger : triggers) {
        SCOPED_TRACE(trigger);
        makeStore(QStringLiteral("record-%1.db").arg(++run));
        TFrmNmPInde& f = open(kCompanyWithoutParameters);
        play(f, QStringLiteral("F6 ") + QString::fromLatin1(trigger));
        SClientDataSet* records = DtmNmPInde->QryNmPInde;
        ASSERT_EQ(records->State(), TDataSetState::dsInsert);
        EXPECT_EQ(f.DBGFrm->currentIndex().row(), records->currentRow());
        EXPECT_EQ(f.DBGFrm->currentIndex().column(), 0);

        const KeyScript typed = play(f, QStringLiteral("Return '300' Tab Tab '15' Ctrl+G"));   // past the notes button
        EXPECT_TRUE(typed.messages().isEmpty()) << joined(typed.messages());
        EXPECT_EQ(storedParameters(store), (QStringList{"1 204 20", "2 204 20", "3 204 20", "4 300 15"}));
        unloadModule();
    }
}

// --- the keyboard in the ranges grid ------------------------------------------------

TEST_F(DataEntryTest, TabWrapsBetweenRowsCtrlTabLeavesAndEscapeUndoesBeforeItLeaves)
{
    TFrmNmPInde& f = open(2);
    TVemoraDBgrid* g = f.DBGrid1;
    const auto cell = [g] { return QPoint(g->currentIndex().row(), g->currentIndex().column()); };
    const auto focused = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };

    play(f, QStringLiteral("tab:DBGrid1 Tab Tab Tab Tab Tab Tab"));
    EXPECT_EQ(cell(), QPoint(0, 6)) << "the last cell of the first row";
    play(f, QStringLiteral("Tab"));
    EXPECT_EQ(cell(), QPoint(1, 0)) << "Tab on the last cell: the next row";
    EXPECT_EQ(ranges()->currentRow(), 1);
    play(f, QStringLiteral("Shift+Tab"));
    EXPECT_EQ(cell(), QPoint(0, 6)) << "and Shift+Tab back";
    EXPECT_EQ(ranges()->currentRow(), 0);

    play(f, QStringLiteral("Ctrl+Tab"));
    EXPECT_EQ(focused(), "DBCheckBox1") << "Ctrl+Tab leaves the grid";
    play(f, QStringLiteral("Shift+Tab"));
    EXPECT_TRUE(g->isAncestorOf(QApplication::focusWidget())) << focused().toStdString();
    play(f, QStringLiteral("Ctrl+Shift+Tab"));
    EXPECT_EQ(focused(), "DBEdtFEC_DOS2") << "Ctrl+Shift+Tab leaves it backwards";

    // A value typed, then Escape: the change goes and the record view stays;
    // a second Escape leaves it.
    play(f, QStringLiteral("click:DBGrid1@0,0 '9' Tab '8'"));
    EXPECT_EQ(ranges()->State(), TDataSetState::dsEdit);
    play(f, QStringLiteral("Esc"));
    EXPECT_EQ(ranges()->State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(f.recordViewShown());
    play(f, QStringLiteral("Esc"));
    EXPECT_FALSE(f.recordViewShown());
    EXPECT_EQ(storedRanges(store, 2), kCompany2);
}

// Keys in any order: after each one the grid's current row is still the
// dataset's, at most one cell editor is open, and no error got through
// Qt (the scripts above cover the orders a clerk uses; this covers the
// ones nobody thought of). Questions are answered as the script says, or
// Cancelar.
TEST_F(DataEntryTest, RandomKeysKeepTheGridAndItsDataSetTogether)
{
    const QStringList keys = {"Ins",
                              "Tab",
                              "Shift+Tab",
                              "Return",
                              "Esc",
                              "Up",
                              "Down",
                              "'1'",
                              "'25'",
                              "'x'",
                              "Backspace",
                              "Ctrl+Del",
                              "Ctrl+G",
                              "F2",
                              "PgDown",
                              "Home",
                              "Alt+PgDown",
                              "Alt+PgUp",
                              "F5",
                              "click:VNavegador1/nbInsert",
                              "click:VNavegador1/nbNext",
                              "click:DBGrid1@1,2",
                              "?Guardar",
                              "?Descartar"};
    TFrmNmPInde& f = open(2);
    TVemoraDBgrid* g = f.DBGrid1;
    play(f, QStringLiteral("tab:DBGrid1"));
    // VEMORA_KEYS_SEED plays another order (CI plays this one).
    const bool seeded = qEnvironmentVariableIsSet("VEMORA_KEYS_SEED");
    QRandomGenerator random(seeded ? quint32(qEnvironmentVariableIntValue("VEMORA_KEYS_SEED")) : 20270103u);
    QStringList done;
    for (int step = 0; step < 150; ++step) {
        const QString key = keys[int(random.bounded(qsizetype(keys.size())))];
        done << key;
        KeyScript(key).play(&f);   // a click on a row the record has not is no step at all
        // A second Escape leaves the record view, Tab out of an empty grid
        // leaves the grid: the clerk comes back to it.
        if (!f.recordViewShown())
            f.showRecordView(true);
        if (!g->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != g) {
            g->setFocus();
            settleEvents();
        }
        SCOPED_TRACE(done.join(' ').toStdString());
        ASSERT_EQ(VApplication::escapedErrors(), 0);
        if (ranges()->active() && ranges()->rowCount() > 0) {
            ASSERT_EQ(g->currentIndex().row(), ranges()->currentRow());
        }
        int editors = 0;
        for (const QWidget* w : g->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            editors += w->isVisible() ? 1 : 0;
        ASSERT_LE(editors, 1);
        ASSERT_EQ(DtmNmPInde->QryNmPInde->State(), TDataSetState::dsBrowse) << "keys of the grid edit the ranges only";
    }
    ranges()->cancel();
    DtmNmPInde->QryNmPInde->cancel();
}

// --- refusals stop at Qt's boundary ----------------------------------------------

// What the record rules and the buttons refuse is shown where the clerk
// acted, and no error travels through Qt's event delivery (the test main
// counts those).
TEST_F(DataEntryTest, RefusalsOfButtonsAndKeysAreShownWhereTheClerkActed)
{
    struct Case
    {
        const char* keys;
        const char* message;
    };
    const Case cases[] = {
        {"Alt+Ins click:VNotas1", "Guarde el registro antes de escribir su nota."},
        {"?Guardar click:VNvgdrFrm/nbDelete", "¿Borrar el registro?"},
        {"tab:DBGrid1 Ins Ctrl+G", "El campo 'Año Inicial' debe tener un valor."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        TFrmNmPInde& f = open(2);
        const KeyScript played = play(f, QString::fromLatin1(c.keys));
        ASSERT_FALSE(played.messages().isEmpty());
        EXPECT_TRUE(played.messages()[0].startsWith(QString::fromUtf8(c.message))) << joined(played.messages());
        ranges()->cancel();
        DtmNmPInde->QryNmPInde->cancel();
        unloadModule();
    }
    EXPECT_EQ(storedRanges(store, 2), kCompany2);
}

// --- a refused value --------------------------------------------------------------

// The editor of the refused cell stays open, alone, with the text
// selected; the next value typed is taken and posted.
TEST_F(DataEntryTest, ARefusedValueKeepsItsEditorAndTheNextValueIsTaken)
{
    struct Case
    {
        const char* leave;
    };
    const Case cases[] = {{"Return"}, {"Tab"}, {"Down"}, {"click:DBGrid1@1,0"}, {"Ctrl+G"}, {"Ins"}};
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leave);
        makeStore(QStringLiteral("refused-%1.db").arg(++run));
        TFrmNmPInde& f = open(2);
        TVemoraDBgrid* g = f.DBGrid1;
        KeyScript refused = play(f, QStringLiteral("tab:DBGrid1 Tab 'abc' ") + QString::fromLatin1(c.leave));
        expectMessages(refused.messages(), {QStringLiteral("Año Final: 'abc' no es un valor")});
        QList<QLineEdit*> open;
        for (QLineEdit* e : g->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                open << e;
        ASSERT_EQ(open.size(), 1) << "one editor, in the refused cell";
        EXPECT_EQ(g->indexWidget(g->currentIndex()), open[0]);
        EXPECT_EQ(g->currentIndex().column(), 1);
        EXPECT_EQ(open[0]->text(), "abc");
        EXPECT_EQ(open[0]->selectedText(), "abc");
        EXPECT_TRUE(open[0]->hasFocus());

        KeyScript next = play(f, QStringLiteral("'5' Return"));
        EXPECT_TRUE(next.messages().isEmpty()) << joined(next.messages());
        EXPECT_EQ(storedRanges(store, 2).value(0), "0-5 0-10 t1 f1");
        unloadModule();
    }
}

}   // namespace
