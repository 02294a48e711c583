/*
 * Drives a maintenance window derived from the master frame against a real SQLite store, from
 * login to closing. Each frame test builds a small form whose FormCreate attaches its dataset,
 * logs in with the globals the fixture wrote and opens the table, and then acts on it through the
 * selector, the grid, keys or the dataset. Messages, the history and the reconcile dialog are
 * answered by recorders and hooks, which must be in place before the action that opens them. What
 * was saved is checked through a second form that reads the store again. The last test covers
 * anchors alone, without a store.
 */
#include "Anchors.h"
#include "Application.h"
#include "DateTime.h"
#include "Dialogs.h"
#include "RecordedMessages.h"
#include "ExpectThrowText.h"
#include "HistoryDialog.h"
#include "MasterFormFixture.h"
#include "FormaMaestro.h"
#include "ReconcileDialog.h"
#include "SClientDataSet.h"
#include "SDataSource.h"
#include "TVDBEdit.h"
#include "TVNavegador.h"
#include "TVSDBQbe.h"
#include "TVemoraDBgrid.h"
#include "TVsCmbCodigo.h"
#include "TempDir.h"
#include "Ugnnorma.h"
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace appserver;

namespace {

// A maintenance window over the parameter table, as small as a derived
// form can be: its dataset with a rule of its own, one data edit in the
// record view, and a company change that notes what it found.
class ParameterForm : public TfrmFormaMaestro
{
public:
    // Only wires things up: the dataset stays closed until FormCreate. The edit is bound to dtsFrm
    // and not to Qry, so it has data to show once FormCreate gives that source its dataset.
    ParameterForm()
    {
        DCOMCnction->setServerGUID(QStringLiteral("{14B17789-3B55-4642-B671-204E3665E5D5}"));
        DCOMCnction->setServerName(QStringLiteral("VNmPinde.VNmPindeDMR"));
        Qry = new SClientDataSet(this);
        Qry->setProviderName(QStringLiteral("DtsPNmPInde"));
        Qry->setRemoteServer(DCOMCnction);
        Qry->setCommandText(QStringLiteral("SELECT * FROM NM_PINDE ORDER BY COD_EMPR"));
        Qry->setSMainTable(QStringLiteral("NM_PINDE"));
        // The data module's own rule: the frame must leave it in place.
        Qry->BeforePost = [](SClientDataSet& ds) {
            // Throwing here stops the post, and the frame shows this text to the user. The check
            // comes before the stamps, so a refused record does not get new ACT_ values. Zero
            // passes; -5 is refused.
            if (ds.FieldByName(QStringLiteral("LIM_SMLV"))->AsFloat() < 0)
                throw Exception(QStringLiteral("El límite no puede ser negativo."));
            ds.FieldByName(QStringLiteral("ACT_USUA"))->setAsString(gStCodiUsua);
            ds.FieldByName(QStringLiteral("ACT_HORA"))->setAsDateTime(Now());
            ds.FieldByName(QStringLiteral("ACT_ESTA"))->setAsString(QStringLiteral("A"));
        };
        Limite = new TVDBEdit(ScBFrm->widget());
        Limite->setObjectName(QStringLiteral("Limite"));
        Limite->setGeometry(10, 10, 64, 22);
        Limite->setDataSource(dtsFrm);
        Limite->setDataField(QStringLiteral("LIM_SMLV"));
    }

    // The data source and the query button need the dataset before the base runs, because the base
    // logs in, calls cmbEmpresaChange and opens the table. The exception of a failed login passes
    // through to the caller.
    void FormCreate() override
    {
        dtsFrm->setDataSet(Qry);
        DBQbe1->SetDataset(Qry);
        TfrmFormaMaestro::FormCreate();
    }

    // The base runs first, so the note shows what a derived handler finds after it: Tag already
    // holds the new company, and the table is closed during creation but open on a later change.
    void cmbEmpresaChange() override
    {
        TfrmFormaMaestro::cmbEmpresaChange();
        changes
            << QStringLiteral("Tag %1, tabla %2").arg(Application().Tag()).arg(Qry->active() ? "abierta" : "cerrada");
    }

    // Reads the current record with its unsaved values: with 500 typed and pending it gives 500.
    // Use storedLimit to learn what reached the store.
    double limite() const { return Qry->FieldByName(QStringLiteral("LIM_SMLV"))->AsFloat(); }
    int empresa() const { return Qry->FieldByName(QStringLiteral("COD_EMPR"))->AsInteger(); }

    SClientDataSet* Qry;
    TVDBEdit* Limite;
    QStringList changes;
};

using Messages = RecordedMessages;

class FormaMaestroTest : public MasterFormTest
{
protected:
    void SetUp() override
    {
        MasterFormTest::SetUp();
        login("ana", kPassword, "2");
    }

    std::unique_ptr<ParameterForm> created()
    {
        auto form = std::make_unique<ParameterForm>();
        form->FormCreate();
        return form;
    }

    // On screen and active: keys reach the focus widget and the commands.
    static void showActive(QWidget* w)
    {
        w->show();
        w->activateWindow();
        // The window system grants activation some time after the request, so keys and focus
        // checks have to wait for it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    }

    // A form on screen with the record view and a typed limit pending.
    std::unique_ptr<ParameterForm> withPendingLimit(const QString& typed)
    {
        auto form = created();
        showActive(form.get());
        form->showRecordView(true);
        form->Limite->setFocus();
        // Selecting everything makes the typed text replace the stored limit instead of being
        // inserted into it. The typing is what takes the dataset into dsEdit.
        form->Limite->selectAll();
        QTest::keyClicks(form->Limite, typed);
        EXPECT_EQ(form->Qry->State(), TDataSetState::dsEdit);
        return form;
    }

    // Opens a second form, so the value comes from the store and not from the records the tested
    // form holds in memory. That form logs in as well and sets Tag to the login company again, so
    // check Tag before calling this.
    double storedLimit(int company)
    {
        auto check = created();
        EXPECT_TRUE(check->Qry->Locate(QStringLiteral("COD_EMPR"), {company}));
        return check->limite();
    }

    const QString question = QStringLiteral("¿Desea guardar los cambios?");
};

}   // namespace

// The user is given in lower case, and the globals end up with the stored code ANA. Company 2 sits
// at index 1 of the selector, while the record label counts from 1, hence 2 de 2.
TEST_F(FormaMaestroTest, ARealLoginSetsTheUserGlobalsTheCompanyAndTheSelector)
{
    auto form = created();
    EXPECT_EQ(gStCodiUsua, "ANA");
    EXPECT_EQ(gStPassUsua, kPassword);
    EXPECT_EQ(gStCodiEmpr, "2");
    EXPECT_EQ(gStTipoUsuario, "A");
    EXPECT_EQ(Application().Tag(), 2);

    EXPECT_EQ(form->cmbEmpresa->Codigos(), QStringList({"1", "2"}));
    ASSERT_EQ(form->cmbEmpresa->count(), 2);
    EXPECT_TRUE(form->cmbEmpresa->itemText(0).startsWith("1 - ")) << form->cmbEmpresa->itemText(0).toStdString();
    EXPECT_EQ(form->cmbEmpresa->ItemIndex(), 1);
    // The derived form's handler ran once, before its dataset opened; then
    // the dataset shows the login company's record.
    EXPECT_EQ(form->changes, QStringList({"Tag 2, tabla cerrada"}));
    ASSERT_TRUE(form->Qry->active());
    EXPECT_EQ(form->empresa(), 2);
    EXPECT_EQ(form->LblEstado->text(), "Consultando");
    EXPECT_EQ(form->LblRegistro->text(), "Registro 2 de 2");
}

// A failed login must leave no trace: no user in the globals, Tag still at the fixture's 0 and the
// table closed. A company the user lacks and one that is not a number get the same message, with
// the text as given.
TEST_F(FormaMaestroTest, AFailedLoginFailsTheCreationWithTheReason)
{
    const struct
    {
        const char* user;
        const char* password;
        const char* company;
        bool missingStore;
        std::string error;
    } cases[] = {
        {"ana", kPassword, "1", true, "No existe la base de datos '%1'."},
        {"ana", "otra clave", "1", false, "Usuario o contraseña no válidos."},
        {"NADIE", kPassword, "1", false, "Usuario o contraseña no válidos."},
        {"ana", kPassword, "3", false, "El usuario ANA no tiene acceso a la empresa 3."},
        {"ana", kPassword, "tres", false, "El usuario ANA no tiene acceso a la empresa tres."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password + std::string(" ") + c.company);
        login(c.user, c.password, c.company);
        // Has to follow login, which has just pointed the alias at the existing store.
        if (c.missingStore)
            gStAliasCnx = dir.file("no-existe.sqlite");
        gStCodiUsua = QString();
        ParameterForm form;
        EXPECT_THROW_TEXT(form.FormCreate(), QString::fromStdString(c.error).replace("%1", gStAliasCnx));
        EXPECT_TRUE(gStCodiUsua.isEmpty());
        EXPECT_EQ(Application().Tag(), 0);
        EXPECT_FALSE(form.Qry->active());
    }
}

TEST_F(FormaMaestroTest, AChosenCompanySetsTagThenRunsTheDerivedHandlerAndShowsItsRecord)
{
    auto form = created();
    form->changes.clear();
    form->cmbEmpresa->setItemIndex(0);
    // Qt keeps activated for a user's choice and does not raise it when code sets the index, so
    // the test emits it. The table is already open here, unlike during creation.
    emit form->cmbEmpresa->activated(0);
    EXPECT_EQ(Application().Tag(), 1);
    EXPECT_EQ(form->changes, QStringList({"Tag 1, tabla abierta"}));
    EXPECT_EQ(form->empresa(), 1);
    // Picking the same company again changes nothing.
    emit form->cmbEmpresa->activated(0);
    EXPECT_EQ(form->changes.size(), 1);
}

// The cases build on one store: Yes writes 300, so No with 400 and Cancel with 500 must both still
// find 300 there. Cancel also has to put the selector back on company 2, since the test has
// already moved it to index 0.
TEST_F(FormaMaestroTest, APendingEditIsSavedDiscardedOrKeptWhenTheCompanyChanges)
{
    // One after the other on the same store.
    const struct
    {
        MsgButton answer;
        const char* typed;
        double stored;
        int company;
        TDataSetState state;
    } cases[] = {
        {MsgButton::Yes, "300", 300, 1, TDataSetState::dsBrowse},
        {MsgButton::No, "400", 300, 1, TDataSetState::dsBrowse},
        {MsgButton::Cancel, "500", 300, 2, TDataSetState::dsEdit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.answer));
        auto form = withPendingLimit(c.typed);
        form->changes.clear();
        Messages messages;
        messages.answers << c.answer;
        form->cmbEmpresa->setItemIndex(0);
        emit form->cmbEmpresa->activated(0);
        EXPECT_EQ(messages.shown, QStringList({question}));
        EXPECT_EQ(form->Qry->State(), c.state);
        EXPECT_EQ(Application().Tag(), c.company);
        EXPECT_EQ(form->cmbEmpresa->codigoActual(), QString::number(c.company));
        EXPECT_EQ(form->changes.size(), c.company == 1 ? 1 : 0);
        if (c.answer == MsgButton::Cancel) {
            EXPECT_EQ(form->empresa(), 2);
            EXPECT_EQ(form->limite(), 500);
            form->Qry->cancel();
        }
        EXPECT_EQ(storedLimit(2), c.stored);
    }
}

// The limit -5 breaks the BeforePost rule, so Yes brings two messages, the question and the
// reason, and the grid returns to row 1, the record still in edit. Answering No the second time
// drops the edit and lets the move to row 0 go ahead, and the store keeps the demo's 204.
TEST_F(FormaMaestroTest, LeavingTheRecordInTheGridAsksAndARefusedSaveStays)
{
    auto form = withPendingLimit("-5");
    form->showRecordView(false);
    Messages messages;
    messages.answers << MsgButton::Yes;   // the rule refuses the post
    form->DBGFrm->setCurrentIndex(form->DBGFrm->model()->index(0, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.shown, QStringList({question, "El límite no puede ser negativo."}));
    EXPECT_EQ(form->Qry->State(), TDataSetState::dsEdit);
    EXPECT_EQ(form->empresa(), 2);
    EXPECT_EQ(form->DBGFrm->currentIndex().row(), 1);

    messages.shown.clear();
    messages.answers << MsgButton::No;
    form->DBGFrm->setCurrentIndex(form->DBGFrm->model()->index(0, 0));
    EXPECT_EQ(messages.shown, QStringList({question}));
    EXPECT_EQ(form->Qry->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(form->empresa(), 1);
    EXPECT_EQ(storedLimit(2), 204);
}

TEST_F(FormaMaestroTest, ClosingWithAPendingEditAsks)
{
    {
        // Text the field refuses: reported, and the window stays with it.
        auto form = withPendingLimit("12a");
        Messages messages;
        // The text cannot become a number, so the one message is the field's refusal and the save
        // question does not come up.
        EXPECT_FALSE(form->close());
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_NE(messages.shown.first(), question);
        EXPECT_EQ(form->Limite->text(), "12a");
        EXPECT_EQ(form->Qry->State(), TDataSetState::dsEdit);
        form->Qry->cancel();
    }
    {
        auto form = withPendingLimit("250");
        Messages messages;
        messages.answers << MsgButton::Cancel;
        EXPECT_FALSE(form->close());
        EXPECT_TRUE(form->isVisible());
        messages.answers << MsgButton::Yes;
        QTest::keyClick(form.get(), Qt::Key_Q, Qt::ControlModifier);   // Salir
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(messages.shown, QStringList({question, question}));
    }
    EXPECT_EQ(storedLimit(2), 250);

    // Embedded in a host's window, closing that window asks the same.
    QWidget host;
    auto* form = new ParameterForm;
    form->FormCreate();
    form->setParent(&host);
    form->show();
    host.show();
    form->Qry->edit();
    form->Qry->FieldByName(QStringLiteral("LIM_SMLV"))->setAsFloat(260);
    Messages messages;
    // One answer for each close of the host: Cancel must stop the outer window too, and No drops
    // the 260, so the store still holds the 250 saved earlier.
    messages.answers << MsgButton::Cancel << MsgButton::No;
    EXPECT_FALSE(host.close());
    EXPECT_TRUE(host.close());
    EXPECT_EQ(messages.shown, QStringList({question, question}));
    EXPECT_EQ(storedLimit(2), 250);
}

TEST_F(FormaMaestroTest, KeysSwitchTheViewsAndMoveThroughTheRecords)
{
    auto form = created();
    showActive(form.get());
    EXPECT_EQ(QApplication::focusWidget(), form->DBGFrm);
    QTest::keyClick(form->DBGFrm, Qt::Key_Return);
    EXPECT_TRUE(form->recordViewShown());
    EXPECT_EQ(QApplication::focusWidget(), form->Limite);
    QTest::keyClick(form->Limite, Qt::Key_Escape);
    EXPECT_FALSE(form->recordViewShown());
    QTest::keyClick(form->DBGFrm, Qt::Key_F6);
    EXPECT_TRUE(form->recordViewShown());
    EXPECT_TRUE(form->TBtnVista->isChecked());

    QTest::keyClick(form->Limite, Qt::Key_Home, Qt::AltModifier);
    EXPECT_EQ(form->empresa(), 1);
    EXPECT_EQ(form->LblRegistro->text(), "Registro 1 de 2");
    // A typed change, then a move by key: asked, and saved.
    form->Limite->selectAll();
    QTest::keyClicks(form->Limite, "310");
    EXPECT_EQ(form->LblEstado->text(), "Modificando");
    Messages messages;
    messages.answers << MsgButton::Yes;
    QTest::keyClick(form->Limite, Qt::Key_PageDown, Qt::AltModifier);
    EXPECT_EQ(messages.shown, QStringList({question}));
    EXPECT_EQ(form->empresa(), 2);
    EXPECT_EQ(storedLimit(1), 310);
    // Ctrl+G saves without asking.
    form->Limite->selectAll();
    QTest::keyClicks(form->Limite, "320");
    // The query button would re-run the dataset under the edit.
    EXPECT_FALSE(form->DBQbe1->isEnabled());
    QTest::keyClick(form->Limite, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(form->Qry->State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(form->DBQbe1->isEnabled());
    // The record's history, newest first: the change just saved on top.
    QStringList history;
    // The dialog opens within the key click, so the hook is set before it. It is removed
    // afterwards because it refers to a local of this test.
    setHistoryDialogHook([&](HistoryDialog& dialog) {
        QTableWidget* t = dialog.table();
        if (t->rowCount() > 0)
            history << t->item(0, 3)->text() << t->item(0, 4)->text() << t->item(0, 5)->text();
    });
    QTest::keyClick(form->Limite, Qt::Key_H, Qt::ControlModifier);
    setHistoryDialogHook({});
    // Columns 3 to 5 give the field, the old value and the new one. The old value is the demo's
    // 204 because the 310 typed earlier went to company 1.
    EXPECT_EQ(history, QStringList({"LIM_SMLV", "204", "320"})) << messages.shown.join("; ").toStdString();
    // A new record, then its cancel, by key.
    QTest::keyClick(form->Limite, Qt::Key_Insert, Qt::AltModifier);
    EXPECT_EQ(form->LblEstado->text(), "Insertando");
    EXPECT_EQ(form->LblRegistro->text(), "Registro nuevo");
    // Cancelling an untouched new record asks nothing and goes back to the record that was current
    // before it.
    QTest::keyClick(form->Limite, Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->LblEstado->text(), "Consultando");
    EXPECT_EQ(form->LblRegistro->text(), "Registro 2 de 2");
    EXPECT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(storedLimit(2), 320);
}

TEST_F(FormaMaestroTest, TheFrameHasItsDesignGeometryAndGrowsWithTheWindow)
{
    auto form = created();
    form->show();
    QCoreApplication::processEvents();
    // Positions are relative to each parent and add up to a window of 725 by 469. Downwards that
    // is 65 + 404, and across the top 538, a gap of 1 and 186. Inside Panel2, 323 + 36 + 39 plus 2
    // at each edge make its height of 402.
    const struct
    {
        const char* name;
        QRect geometry;
    } parts[] = {
        {"GridPanel1", {0, 0, 725, 65}},      {"PnlMenu", {0, 0, 538, 65}},     {"PnlVemora", {539, 0, 186, 65}},
        {"PnlFrmPrncpal", {0, 65, 725, 404}}, {"Panel2", {1, 1, 723, 402}},     {"PnlGrdFrm", {2, 2, 719, 323}},
        {"pnlAuditor", {2, 325, 719, 36}},    {"PnlStatus", {2, 361, 719, 39}},
    };
    for (const auto& p : parts) {
        auto* w = form->findChild<QWidget*>(p.name);
        ASSERT_TRUE(w) << p.name;
        EXPECT_EQ(w->geometry(), p.geometry) << p.name;
    }
    EXPECT_EQ(form->ImgVemora->height(), 61);
    EXPECT_FALSE(form->ImgVemora->pixmap().isNull());
    EXPECT_EQ(form->DBGFrm->size(), QSize(707, 311));
    form->showRecordView(true);
    EXPECT_EQ(form->ScBFrm->size(), QSize(707, 311));
    EXPECT_TRUE(form->MMnFrm->isVisible());
    EXPECT_EQ(form->MMnFrm->parentWidget(), form->PnlMenu);
    EXPECT_EQ(form->Archivo1->title(), "&Archivo");
    for (QAction* a : {form->Imprimir1, form->Imprimir3, form->PrepararPgina1})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

    // A child anchored on all sides grows with the record view.
    auto* wide = new QWidget(form->ScBFrm->widget());
    wide->setGeometry(16, 90, 674, 161);
    setAnchors(wide, Anchor::Left | Anchor::Top | Anchor::Right | Anchor::Bottom);
    // This is 200 wider and 100 taller than the design, so the views go from 707 by 311 to 907 by
    // 411, the anchored child from 674 by 161 to 874 by 261, and PnlVemora moves from 539 to 739.
    form->CambiarTamano(925, 569);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->ScBFrm->size(), QSize(907, 411));
    EXPECT_EQ(wide->geometry(), QRect(16, 90, 874, 261));
    form->showRecordView(false);
    EXPECT_EQ(form->DBGFrm->size(), QSize(907, 411));
    form->showRecordView(true);
    EXPECT_EQ(form->findChild<QWidget*>("PnlVemora")->geometry().left(), 739);

    // Smaller than designed, the record view scrolls and the child keeps
    // its design size.
    form->CambiarTamano(625, 419);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->size(), QSize(625, 419));
    EXPECT_GT(form->ScBFrm->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(form->ScBFrm->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(wide->geometry(), QRect(16, 90, 674, 161));
    form->CambiarAltura(469);
    EXPECT_EQ(form->size(), QSize(625, 469));
}

// The order makes the conflict: late reads 204, first saves 300, and late then posts 250 over a
// record that has changed. Refresh gives up late's value and shows 300; Merge keeps 250 and stores
// it.
TEST_F(FormaMaestroTest, AChangeAnotherUserMadeFirstIsSettledInTheReconcileDialog)
{
    const struct
    {
        ReconcileAction action;
        double shown;
        double stored;
    } cases[] = {
        {ReconcileAction::Refresh, 300, 300},
        {ReconcileAction::Merge, 250, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.action));
        auto late = created();   // read before the other user's change
        {
            auto first = created();
            first->Qry->edit();
            first->Qry->FieldByName(QStringLiteral("LIM_SMLV"))->setAsFloat(300);
            first->Qry->post();
        }
        QStringList compared;
        setReconcileDialogHook([&](ReconcileDialog& dialog) {
            // Collects the highlighted rows as field, own value and stored value. Other fields may
            // differ too, such as the stamps both posts write, so the check below looks for the
            // limit among them.
            for (int row = 0; row < dialog.table()->rowCount(); ++row)
                if (dialog.isHighlighted(row))
                    compared << dialog.table()->item(row, 0)->text() + ": " + dialog.table()->item(row, 1)->text()
                                    + " / " + dialog.table()->item(row, 2)->text();
            return c.action;
        });
        late->Qry->edit();
        late->Qry->FieldByName(QStringLiteral("LIM_SMLV"))->setAsFloat(250);
        late->Qry->post();
        setReconcileDialogHook({});
        EXPECT_TRUE(compared.contains("LIM_SMLV: 250 / 300")) << compared.join("; ").toStdString();
        EXPECT_EQ(late->Qry->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(late->limite(), c.shown);
        late.reset();
        EXPECT_EQ(storedLimit(2), c.stored);
        auto reset = created();   // the next case starts from the demo's limit
        reset->Qry->edit();
        reset->Qry->FieldByName(QStringLiteral("LIM_SMLV"))->setAsFloat(204);
        reset->Qry->post();
    }
}

// The parent grows by 100 and 30. Anchored left and right, the child widens from 100 to 200;
// anchored top and bottom, it grows from 50 to 80. With only right and bottom it keeps its size
// and moves from 10, 20 to 110, 50. Shrinking the parent again must bring back the first geometry
// exactly.
TEST(AnchorsTest, AnchoredControlsGrowOrMoveWithTheirParent)
{
    const Anchors all = Anchor::Left | Anchor::Top | Anchor::Right | Anchor::Bottom;
    const struct
    {
        Anchors anchors;
        QRect grown;
    } cases[] = {
        {Anchor::Left | Anchor::Top, {10, 20, 100, 50}},
        {all, {10, 20, 200, 80}},
        {Anchor::Left | Anchor::Top | Anchor::Right, {10, 20, 200, 50}},
        {Anchor::Right | Anchor::Bottom, {110, 50, 100, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.anchors));
        QWidget parent;
        parent.setMinimumSize(300, 200);
        parent.resize(300, 200);
        auto* child = new QWidget(&parent);
        child->setGeometry(10, 20, 100, 50);
        setAnchors(child, c.anchors);
        parent.resize(400, 230);
        QCoreApplication::sendPostedEvents();
        // Qt holds back the resize event of a hidden widget until it is shown, so the child's
        // geometry is checked after this call.
        parent.show();
        EXPECT_EQ(child->geometry(), c.grown);
        parent.resize(300, 200);
        parent.show();
        EXPECT_EQ(child->geometry(), QRect(10, 20, 100, 50));
    }
}
