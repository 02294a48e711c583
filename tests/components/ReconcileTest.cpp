// Two users on one store: PRUEBA edits a parameter record that OTRO changes
// or deletes and posts first. What PRUEBA's dataset does with the refusal,
// with and without a reconcile handler, and the dialog that asks the user.
#include "DataSetFixture.h"
#include "ReconcileDialog.h"
#include "StoreAdmin.h"
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>

using namespace appserver;

namespace {

const QString kConflict = "El registro fue modificado o eliminado por otro usuario.";
constexpr int kCompany = 2;

// Returns null when the conflict has no field of that name. The pointer leads into c.fields, so
// the conflict must outlive it.
const ReconcileField* fieldOf(const ReconcileConflict& c, const QString& name)
{
    for (const ReconcileField& f : c.fields)
        if (f.name == name)
            return &f;
    return nullptr;
}

// Holds one record open in two sessions: mine is PRUEBA's dataset and theirs is OTRO's. Both are
// read before either changes anything, so whichever posts second works from an outdated row and is
// refused. Tests that run several cases call SetUp() again for a fresh store and fresh datasets;
// asked is not emptied by that.
class ReconcileTest : public DataSetTest
{
protected:
    void SetUp() override
    {
        DataSetTest::SetUp();
        {
            // Companies 3 and 5 around company 2's record, so that moves past it can be told apart.
            StoreAdmin admin(file);
            // With company 1's record from the base fixture, PRUEBA sees four in the order 1, 2,
            // 3, 5. Company 2 has a neighbour on each side and one more beyond, which lets a move
            // that goes one row too far be noticed.
            admin.runScript("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) VALUES "
                            "(3, 'TRES', 'Empresa Tres', 1), (5, 'CINCO', 'Empresa Cinco', 1);");
            admin.grantCompanies("PRUEBA", {3, 5});
            admin.grantCompanies("OTRO", {3, 5});
            // Company 2's parameter record, without ranges: the other user may
            // delete it. Written by a third user, ADM.
            admin.runScript("INSERT INTO NM_PINDE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, LIM_SMLV, POR_RETE, "
                            "PRO_REBO, DES_DIAN) VALUES ('ADM', 45000.5, 'A', 2, 100, 10, 0, 'N'), "
                            "('ADM', 45000.5, 'A', 3, 100, 10, 0, 'N'), ('ADM', 45000.5, 'A', 5, 100, 10, 0, 'N');");
        }
        other = otherConnection();

        mine = parameters();
        mine->open();
        ASSERT_TRUE(mine->Locate("COD_EMPR", {kCompany}));
        theirs = parameters();
        theirs->setRemoteServer(other.get());
        theirs->open();
        // Both datasets must stand on company 2 before any edit; a dataset that read the row after
        // the other's post would meet no conflict.
        ASSERT_TRUE(theirs->Locate("COD_EMPR", {kCompany}));
    }

    // PRUEBA's edit, stamped as the record rules stamp it.
    void myEdit()
    {
        // Leaves the edit open. The test decides when to post it, normally after the other user
        // has got in first.
        mine->edit();
        mine->FieldByName("ACT_USUA")->setAsString("PRUEBA");
        mine->FieldByName("LIM_SMLV")->setAsInteger(300);
    }

    // Posts at once and touches only the user and POR_RETE, so LIM_SMLV stays 100 on the server
    // while PRUEBA's pending edit holds 300.
    void theyChange(const QString& user, double porRete)
    {
        theirs->edit();
        theirs->FieldByName("ACT_USUA")->setAsString(user);
        theirs->FieldByName("POR_RETE")->setAsFloat(porRete);
        theirs->post();
    }

    void theyDelete() { theirs->deleteRecord(); }

    // The company's record as the server holds it; empty when there is none.
    Row stored()
    {
        // A new dataset reads the row from the server again; mine could show values that were
        // never written.
        auto check = parameters();
        check->open();
        if (!check->Locate("COD_EMPR", {kCompany}))
            return {};
        Row r;
        for (const char* name : {"ACT_USUA", "LIM_SMLV", "POR_RETE"})
            r << check->FieldByName(name)->Value();
        return r;
    }

    std::unique_ptr<SDCOMConnection> other;
    std::unique_ptr<SClientDataSet> mine, theirs;
    std::vector<ReconcileConflict> asked;

    // Installs a handler that gives the same answer each time and keeps a copy of each conflict,
    // so that a test can count the questions and inspect them after the post.
    void answer(ReconcileAction action)
    {
        mine->OnReconcileError = [this, action](SClientDataSet&, const ReconcileConflict& c) {
            asked.push_back(c);
            return action;
        };
    }
};

Row values(const char* user, int lim, double por) { return {QString(user).leftJustified(8), lim, por}; }

TEST_F(ReconcileTest, WithoutAHandlerTheRefusalPropagatesAndTheEditStays)
{
    myEdit();
    theyChange("OTRO", 25);
    EXPECT_THROW_TEXT(mine->post(), kConflict);
    EXPECT_EQ(mine->State(), TDataSetState::dsEdit);
    EXPECT_TRUE(mine->Modified());
    EXPECT_EQ(mine->FieldByName("LIM_SMLV")->AsInteger(), 300);
    // The server has OTRO's 25 and still the old limit of 100: nothing of the refused edit got
    // through.
    EXPECT_EQ(stored(), values("OTRO", 100, 25));
}

TEST_F(ReconcileTest, TheHandlerSeesTheUsersValuesBesideTheServers)
{
    answer(ReconcileAction::Abort);
    myEdit();
    theyChange("OTRO", 25);
    EXPECT_THROW(mine->post(), RecordConflictError);
    ASSERT_EQ(asked.size(), 1u);
    const ReconcileConflict& c = asked.front();
    EXPECT_EQ(c.operation, ReconcileConflict::Operation::Modify);
    EXPECT_FALSE(c.deletedOnServer);
    EXPECT_EQ(c.message, kConflict);
    ASSERT_EQ(c.fields.size(), mine->fieldCount());

    struct Expect
    {
        const char* name;
        QString user, server;
        bool changed, differs;
    };
    const Expect expected[] = {
        {"LIM_SMLV", "300", "100", true, true},
        {"POR_RETE", "10", "25", false, true},
        {"ACT_USUA", "PRUEBA  ", "OTRO    ", true, true},
        {"COD_EMPR", "2", "2", false, false},
        {"PRO_BASE", "", "", false, false},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        const ReconcileField* f = fieldOf(c, e.name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->userText, e.user);
        EXPECT_EQ(f->serverText, e.server);
        EXPECT_EQ(f->changedByUser, e.changed);
        EXPECT_EQ(f->differs, e.differs);
    }
    EXPECT_EQ(fieldOf(c, "LIM_SMLV")->serverValue.toInt(), 100);

    // Abort kept everything: the edit is still there to post again.
    EXPECT_EQ(mine->State(), TDataSetState::dsEdit);
    EXPECT_EQ(mine->FieldByName("LIM_SMLV")->AsInteger(), 300);
    EXPECT_EQ(mine->FieldByName("POR_RETE")->AsFloat(), 10);
    EXPECT_EQ(stored(), values("OTRO", 100, 25));
}

TEST_F(ReconcileTest, RefreshTakesTheServersRowAndEndsTheEdit)
{
    answer(ReconcileAction::Refresh);
    myEdit();
    theyChange("OTRO", 25);
    // Recording starts after the edit, so the events counted below come from the post alone.
    recordEvents(*mine);
    mine->post();
    EXPECT_EQ(mine->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(mine->FieldByName("COD_EMPR")->AsInteger(), kCompany);
    EXPECT_EQ(mine->FieldByName("LIM_SMLV")->AsInteger(), 100);
    EXPECT_EQ(mine->FieldByName("POR_RETE")->AsFloat(), 25);
    EXPECT_EQ(mine->FieldByName("ACT_USUA")->AsString().trimmed(), "OTRO");
    EXPECT_EQ(std::count(events.begin(), events.end(), "AfterPost"), 0);   // nothing of ours was written
    EXPECT_EQ(stored(), values("OTRO", 100, 25));
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(ReconcileTest, MergePutsTheUsersChangesOverTheServersOtherFields)
{
    answer(ReconcileAction::Merge);
    myEdit();
    theyChange("OTRO", 25);
    recordEvents(*mine);
    mine->post();
    EXPECT_EQ(mine->State(), TDataSetState::dsBrowse);
    // The fields PRUEBA edited win, and those left alone take the server's value: user and limit
    // are PRUEBA's with 300, while POR_RETE is OTRO's 25 and not the 10 that PRUEBA had read.
    EXPECT_EQ(stored(), values("PRUEBA", 300, 25));
    EXPECT_EQ(mine->FieldByName("LIM_SMLV")->AsInteger(), 300);
    EXPECT_EQ(mine->FieldByName("POR_RETE")->AsFloat(), 25);
    EXPECT_EQ(std::count(events.begin(), events.end(), "AfterPost"), 1);
}

// Another change lands between the re-read and the second post: the user is
// asked again, against the newest row.
TEST_F(ReconcileTest, MergeRefusedAgainAsksAgainAgainstTheNewestRow)
{
    mine->OnReconcileError = [this](SClientDataSet&, const ReconcileConflict& c) {
        asked.push_back(c);
        // Interferes on the first question only. A new change at each question would have every
        // merge refused and the post would never finish.
        if (asked.size() == 1) {
            // The server writes its session's user, not TERCERO: a field the
            // user edited is what changes under the merge.
            theirs->edit();
            // Left pending here and posted by theyChange() together with POR_RETE, so the server's
            // row moves on in a single step.
            theirs->FieldByName("LIM_SMLV")->setAsInteger(150);
            theyChange("TERCERO", 30);
        }
        return ReconcileAction::Merge;
    };
    myEdit();
    theyChange("OTRO", 25);
    mine->post();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(fieldOf(asked[1], "POR_RETE")->serverText, "30");
    // POR_RETE is 30, not the 25 of the first conflict, which shows that the second merge started
    // from the newest row. The limit is still PRUEBA's 300, over the server's 150.
    EXPECT_EQ(stored(), values("PRUEBA", 300, 30));
}

TEST_F(ReconcileTest, DeletedOnTheServer)
{
    struct Case
    {
        const char* name;
        ReconcileAction action;
        Row server;
        int rowsLeft;
    };
    const Case cases[] = {
        // The row is gone here too; the cursor moves to the next record.
        {"refresh", ReconcileAction::Refresh, {}, 3},
        // The user's whole record goes back.
        {"merge", ReconcileAction::Merge, values("PRUEBA", 300, 10), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        asked.clear();
        answer(c.action);
        myEdit();
        theyDelete();
        events.clear();
        recordEvents(*mine);
        mine->post();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_TRUE(asked[0].deletedOnServer);
        EXPECT_EQ(fieldOf(asked[0], "LIM_SMLV")->userText, "300");
        EXPECT_TRUE(fieldOf(asked[0], "LIM_SMLV")->serverText.isEmpty());
        EXPECT_EQ(mine->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(mine->recordCount(), c.rowsLeft);
        EXPECT_EQ(stored(), c.server);
        if (c.action == ReconcileAction::Refresh) {
            EXPECT_EQ(mine->FieldByName("COD_EMPR")->AsInteger(), 3);
            EXPECT_EQ(events.back(), "AfterScroll");
        } else {
            EXPECT_EQ(mine->FieldByName("COD_EMPR")->AsInteger(), kCompany);
        }
    }
}

// Leaving an edit whose row was deleted on the server: the move lands on
// the record the user asked for, though the rows after the gone one moved up.
TEST_F(ReconcileTest, MovingOnFromAnEditGoneOnTheServerLandsOnTheRecordAsked)
{
    struct Case
    {
        const char* name;
        std::function<void(SClientDataSet&)> move;
    };
    const Case cases[] = {
        {"next", [](SClientDataSet& ds) { ds.next(); }},
        {"the next row of the grid", [](SClientDataSet& ds) { ds.setCurrentRow(ds.currentRow() + 1); }},
        {"record number", [](SClientDataSet& ds) { ds.setRecNo(ds.recNo() + 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_EQ(mine->recordCount(), 4);
        ASSERT_TRUE(mine->Locate("COD_EMPR", {kCompany}));
        answer(ReconcileAction::Refresh);
        myEdit();
        theyDelete();
        c.move(*mine);
        EXPECT_EQ(mine->recordCount(), 3);
        EXPECT_EQ(mine->FieldByName("COD_EMPR")->AsInteger(), 3);
    }
}

TEST_F(ReconcileTest, DeletingARowDeletedOnTheServerEndsDeleted)
{
    answer(ReconcileAction::Merge);
    theyDelete();
    recordEvents(*mine);
    mine->deleteRecord();
    // Even when the handler answers Merge there is nothing left to put back: the row leaves this
    // dataset too and AfterDelete fires as for an ordinary delete.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].operation, ReconcileConflict::Operation::Delete);
    EXPECT_TRUE(asked[0].deletedOnServer);
    EXPECT_EQ(mine->recordCount(), 3);
    EXPECT_NE(std::find(events.begin(), events.end(), "AfterDelete"), events.end());

    // Without a handler the refusal stands and the row stays.
    SetUp();
    // SetUp() has replaced mine, and the handler installed above went with the old dataset.
    theyDelete();
    EXPECT_THROW_TEXT(mine->deleteRecord(), kConflict);
    EXPECT_EQ(mine->recordCount(), 4);
}

// A delete from a stale read is refused as a stale edit is: the user sees
// the other user's values, and the change is not lost unless the delete is
// asked for again as the record now stands.
TEST_F(ReconcileTest, DeletingARowChangedOnTheServerAsksFirst)
{
    theyChange("OTRO", 15.0);
    answer(ReconcileAction::Abort);
    EXPECT_THROW_TEXT(mine->deleteRecord(), kConflict);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].operation, ReconcileConflict::Operation::Delete);
    EXPECT_FALSE(asked[0].deletedOnServer);
    EXPECT_EQ(fieldOf(asked[0], "POR_RETE")->serverValue.toDouble(), 15.0);
    EXPECT_EQ(stored(), values("OTRO", 100, 15.0));
    EXPECT_EQ(mine->recordCount(), 4);

    answer(ReconcileAction::Merge);
    mine->deleteRecord();
    EXPECT_EQ(stored(), Row());
    EXPECT_EQ(mine->recordCount(), 3);
}

// --- the dialog ------------------------------------------------------------------

ReconcileConflict twoFields()
{
    ReconcileConflict c;
    c.message = kConflict;
    // The values run name, label, user's value, server's value, the two as text, then changed and
    // differs. One field agrees and one does not, so each dialog test has both kinds of row.
    ReconcileField same{"COD_EMPR", "Código Empresa", 2, 2, "2", "2", false, false};
    ReconcileField differs{"LIM_SMLV", "Limite UVT Retención", 300, 100, "300", "100", true, true};
    c.fields = {same, differs};
    return c;
}

TEST(ReconcileDialogTest, ListsTheFieldsWithTheDifferingOnesHighlighted)
{
    ReconcileDialog dialog(twoFields());
    QTableWidget* t = dialog.table();
    ASSERT_EQ(t->rowCount(), 2);
    ASSERT_EQ(t->columnCount(), 3);
    EXPECT_EQ(t->horizontalHeaderItem(0)->text(), "Campo");
    EXPECT_EQ(t->horizontalHeaderItem(1)->text(), "Sus valores");
    EXPECT_EQ(t->horizontalHeaderItem(2)->text(), "Valores en el servidor");
    EXPECT_EQ(t->item(1, 0)->text(), "Limite UVT Retención");
    EXPECT_EQ(t->item(1, 1)->text(), "300");
    EXPECT_EQ(t->item(1, 2)->text(), "100");
    // Row 0 is the field on which both sides agree, row 1 the one where 300 stands against 100.
    EXPECT_FALSE(dialog.isHighlighted(0));
    EXPECT_TRUE(dialog.isHighlighted(1));
    EXPECT_EQ(dialog.button(ReconcileAction::Refresh)->text(), "usar los del servidor");
    EXPECT_EQ(dialog.button(ReconcileAction::Merge)->text(), "conservar los míos");
    EXPECT_EQ(dialog.button(ReconcileAction::Abort)->text(), "Cancelar");
    // Enter presses the default button, so an unthinking Enter cancels and neither discards the
    // user's edit nor writes over the server's row.
    EXPECT_TRUE(dialog.button(ReconcileAction::Abort)->isDefault());
    EXPECT_TRUE(dialog.messageLabel()->text().startsWith(kConflict));
}

// The modal run itself, answered by a click or by Escape.
TEST(ReconcileDialogTest, ModalRunAnswersTheButtonPressedOrAbortOnEscape)
{
    struct Case
    {
        const char* name;
        std::function<void(ReconcileDialog&)> press;
        ReconcileAction expected;
    };
    const Case cases[] = {
        {"conservar", [](ReconcileDialog& d) { d.button(ReconcileAction::Merge)->click(); }, ReconcileAction::Merge},
        {"servidor", [](ReconcileDialog& d) { d.button(ReconcileAction::Refresh)->click(); }, ReconcileAction::Refresh},
        {"escape", [](ReconcileDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, ReconcileAction::Abort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTimer::singleShot(0, [&c] {
            auto* d = qobject_cast<ReconcileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            c.press(*d);
        });
        EXPECT_EQ(showReconcileDialog(nullptr, twoFields()), c.expected);
    }
}

TEST(ReconcileDialogTest, TheHookAnswersInsteadOfAPerson)
{
    int rows = -1;
    // The hook is global and refers to the local rows, so the previous one is put back before the
    // test ends. Reading the row count shows that the hook receives a dialog already filled in.
    const ReconcileDialogHook previous = setReconcileDialogHook([&rows](ReconcileDialog& d) {
        rows = d.table()->rowCount();
        return ReconcileAction::Refresh;
    });
    EXPECT_EQ(showReconcileDialog(nullptr, twoFields()), ReconcileAction::Refresh);
    EXPECT_EQ(rows, 2);
    setReconcileDialogHook(previous);
}

}   // namespace
