// The notes button and the change history against the real in-process
// server: OTRO (companies 1, 2 and 4) works through the form's connection,
// PRUEBA (companies 1 and 2) through its own.
#include "DataSetFixture.h"
#include "Dialogs.h"
#include "HistoryDialog.h"
#include "NotesDialog.h"
#include "StoreAdmin.h"
#include "TVDatasetLog.h"
#include "TVNotas.h"
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace appserver;

namespace {

const QString kForm = "FrmNmPInde";
const QString kTitle = "Parámetros de Indemnización";

// Two users work on the same server. notas and records go through OTRO's connection, found on the
// form, while connection, inherited from the base class, is PRUEBA's; a test tells by the button
// it uses who is reading or writing.
class NotesHistoryTest : public DataSetTest
{
protected:
    void SetUp() override
    {
        DataSetTest::SetUp();
        {
            StoreAdmin admin(file);
            QFile seed(fixturePath("second_user.sql"));   // company 4 with its parameter record
            ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
            admin.runScript(QString::fromUtf8(seed.readAll()));
            admin.grantCompanies("OTRO", {1, 2, 4});
        }
        form = std::make_unique<QWidget>();
        // Released from its unique_ptr because the form becomes its owner in the next line.
        SDCOMConnection* c = otherConnection().release();
        c->setParent(form.get());
        c->setObjectName("DCOMCnction");

        records = parameters();
        records->setSMainTable("NM_PINDE");
        // Set before opening, so the rows are read and posted as OTRO and company 4 can be
        // reached.
        records->setRemoteServer(c);
        records->open();
        // Each test starts on company 1, which both users may see.
        ASSERT_TRUE(records->Locate("COD_EMPR", {1}));

        notas = new TVNotas(form.get());
        notas->setDataSet(records.get());
        notas->setTituloForma(kTitle);
        notas->setForma(kForm);
        notas->setCampo("LIM_SMLV");
        previousSink = setMessageSink([this](const MessageRequest& m) {
            shown << m.text;
            return MsgButton::Ok;
        });
    }

    void TearDown() override
    {
        setMessageSink(previousSink);
        // The hooks refer to locals of the test body, which are gone by now, so they are cleared
        // rather than left for the next test.
        setNotesDialogHook({});
        setHistoryDialogHook({});
    }

    // The button of another window on the same records, through PRUEBA's session.
    std::unique_ptr<TVNotas> pruebasButton(const QString& campo)
    {
        // Has no parent and so no form to find a connection on; PRUEBA's is given explicitly
        // below. An empty campo stands for the note of the whole record.
        auto b = std::make_unique<TVNotas>();
        b->setDataSet(records.get());
        b->setForma(kForm);
        b->setCampo(campo);
        b->setConexion(connection.get());
        return b;
    }

    int storedNotes(int company)
    {
        // Counts what the server returns for the form and company, whatever the field, instead of
        // trusting a button's own state. It asks as PRUEBA, so the company must be one granted to
        // that user.
        QVector<Param> params{{"P_FORMA", FieldType::String, kForm}, {"P_COD_EMPR", FieldType::Int16, company}};
        return connection->fetch("DtsGnNotas", QString(), params).rows.size();
    }

    // Declared before records and therefore destroyed after it: the dataset's connection belongs
    // to this form.
    std::unique_ptr<QWidget> form;
    std::unique_ptr<SClientDataSet> records;
    TVNotas* notas = nullptr;
    QStringList shown;
    MessageSink previousSink;
};

TEST_F(NotesHistoryTest, ANoteRoundTripsStampedWithTheSessionsUser)
{
    EXPECT_EQ(notas->Conexion()->objectName(), "DCOMCnction");
    // The key is made of field name and value of the current record, which SetUp left on company
    // 1.
    EXPECT_EQ(notas->llave(), "COD_EMPR=1");
    EXPECT_EQ(notas->empresa(), 1);
    EXPECT_EQ(notas->leerNota(), "");
    EXPECT_FALSE(notas->nota().existe);

    // The line break has to survive the round trip unchanged.
    notas->guardarNota("Revisar el límite\ncon nómina");
    EXPECT_TRUE(notas->tieneNota());
    const TVNotas::Nota n = notas->nota();
    EXPECT_TRUE(n.existe);
    EXPECT_EQ(n.texto, "Revisar el límite\ncon nómina");
    EXPECT_EQ(n.usuario, "OTRO");
    EXPECT_FALSE(n.hora.isEmpty());

    // Another user reads it with the author the server stamped; the note of
    // the whole record is another one.
    EXPECT_EQ(pruebasButton("LIM_SMLV")->nota().usuario, "OTRO");
    EXPECT_EQ(pruebasButton("")->leerNota(), "");
    pruebasButton("")->guardarNota("Del registro");
    EXPECT_EQ(pruebasButton("")->nota().usuario, "PRUEBA");
    // The note on LIM_SMLV and the note on the record are kept apart, though form and company are
    // the same.
    EXPECT_EQ(storedNotes(1), 2);

    // Saving over an existing note replaces its text, and the other user's button reads the new
    // one.
    notas->guardarNota("Revisado");
    EXPECT_EQ(pruebasButton("LIM_SMLV")->leerNota(), "Revisado");

    // An empty text removes the note.
    notas->guardarNota("  ");
    // Two spaces count as empty. One of the two stored notes is left, PRUEBA's on the whole
    // record.
    EXPECT_FALSE(notas->tieneNota());
    EXPECT_EQ(notas->leerNota(), "");
    EXPECT_EQ(storedNotes(1), 1);
}

TEST_F(NotesHistoryTest, TheButtonFollowsTheCurrentRecordAfterTheMovesSettle)
{
    notas->guardarNota("Solo la empresa 1");
    ASSERT_TRUE(records->Locate("COD_EMPR", {4}));
    // The indicator is brought up to date from the event loop after a move, so events are run
    // before it is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(notas->tieneNota());
    ASSERT_TRUE(records->Locate("COD_EMPR", {1}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(notas->tieneNota());
    EXPECT_TRUE(notas->toolTip().contains("tiene una nota"));
}

TEST_F(NotesHistoryTest, NotesOfACompanyNotGrantedAreRefused)
{
    // The record is reached through OTRO's dataset. PRUEBA's button therefore stands on company 4
    // but asks through a session that is refused it.
    ASSERT_TRUE(records->Locate("COD_EMPR", {4}));
    const QString refused = "El usuario PRUEBA no tiene acceso a la empresa 4.";
    auto prueba = pruebasButton("LIM_SMLV");
    EXPECT_EQ(prueba->empresa(), 4);
    EXPECT_THROW_TEXT(prueba->leerNota(), refused);
    EXPECT_THROW_TEXT(prueba->guardarNota("Ajena"), refused);
    // Reading and saving throw the refusal, but refreshing the indicator does not: it shows no
    // note and puts the reason in the tooltip.
    prueba->actualizarIndicador();
    EXPECT_FALSE(prueba->tieneNota());
    EXPECT_TRUE(prueba->toolTip().contains(refused));
    EXPECT_EQ(notas->leerNota(), "") << "OTRO is granted company 4";
}

TEST_F(NotesHistoryTest, TheDialogShowsTheNoteAndSavesWhatWasTyped)
{
    notas->guardarNota("Primera");
    QStringList titles, stamps;
    // The hook answers for the user: true saves and false cancels. The title is added first, so
    // titles.size() is 1 during the first dialog and 2 during the second.
    setNotesDialogHook([&](NotesDialog& d) {
        titles << d.windowTitle();
        stamps << d.stampLabel()->text();
        EXPECT_EQ(d.saveButton()->text(), "Guardar");
        EXPECT_EQ(d.cancelButton()->text(), "Cancelar");
        EXPECT_EQ(d.texto(), titles.size() == 1 ? "Primera" : "Segunda");
        d.editor()->setPlainText(titles.size() == 1 ? "Segunda" : "Tercera");
        return titles.size() == 1;   // saved once, cancelled the second time
    });
    notas->Click();
    EXPECT_EQ(notas->leerNota(), "Segunda");
    // Opens with "Segunda", the text saved before; "Tercera" is typed and then dropped by the
    // cancel.
    notas->Click();
    EXPECT_EQ(notas->leerNota(), "Segunda") << "a cancelled dialog changes nothing";
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles[0], "Notas - " + kTitle);
    EXPECT_TRUE(stamps[0].contains("OTRO")) << stamps[0].toStdString();
}

// A note the server cannot keep is reported, and the dialog comes back with
// the text as typed.
TEST_F(NotesHistoryTest, ANoteThatCannotBeSavedIsOfferedAgainAsTyped)
{
    // One character over the 4000 the server keeps.
    const QString tooLong(4001, QChar('x'));
    QStringList offered;
    // A single Click() calls this twice. The first answer saves the long text and fails, so the
    // dialog returns with it; the second answers false, which ends the round.
    setNotesDialogHook([&](NotesDialog& d) {
        offered << d.texto();
        if (offered.size() == 1)
            d.setTexto(tooLong);
        return offered.size() == 1;
    });
    notas->Click();
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[1], tooLong);
    EXPECT_EQ(shown, QStringList{"La nota es demasiado larga: se guardan hasta 4000 caracteres."});
    EXPECT_EQ(storedNotes(1), 0);
}

TEST_F(NotesHistoryTest, HistoryOfAnEditNewestFirst)
{
    records->edit();
    records->FieldByName("LIM_SMLV")->setAsInteger(300);
    records->post();
    auto theirs = parameters();   // PRUEBA, after OTRO
    // Opened after OTRO's post, so PRUEBA edits the row as it then stands, with LIM_SMLV already
    // 300.
    theirs->open();
    ASSERT_TRUE(theirs->Locate("COD_EMPR", {1}));
    theirs->edit();
    theirs->FieldByName("POR_RETE")->setAsFloat(25);
    theirs->post();

    TVDatasetLog log;
    log.setDataSet(records.get());
    const QVector<TVDatasetLog::Entry> h = log.historial();
    // Each post changed one field and gives one entry. PRUEBA's came last and is therefore h[0].
    ASSERT_EQ(h.size(), 2);
    EXPECT_EQ(h[0].user, "PRUEBA");
    EXPECT_EQ(h[0].operation, "M");
    EXPECT_EQ(h[0].field, "POR_RETE");
    EXPECT_EQ(h[0].oldValue, "20");
    EXPECT_EQ(h[0].newValue, "25");
    EXPECT_EQ(h[1].user, "OTRO");
    EXPECT_EQ(h[1].field, "LIM_SMLV");
    EXPECT_EQ(h[1].oldValue, "204");
    EXPECT_EQ(h[1].newValue, "300");
    EXPECT_GT(h[0].number, h[1].number);
    // Two posts may carry the same time, so equality is allowed here; the entry number has to
    // differ and settles the order.
    EXPECT_GE(h[0].time, h[1].time);

    // Another record's history is its own: company 4's has none.
    ASSERT_TRUE(records->Locate("COD_EMPR", {4}));
    EXPECT_TRUE(log.historial().isEmpty());
}

TEST_F(NotesHistoryTest, TheHistoryWindowListsTheEntriesAndClosesWithEscape)
{
    records->edit();
    records->FieldByName("LIM_SMLV")->setAsInteger(300);
    records->post();
    TVDatasetLog log;
    log.setDataSet(records.get());

    QStringList row, headers;
    // Queued before mostrarHistorial(), which waits until the window closes. The cells are copied
    // out here because the table is gone afterwards, and Escape then lets the call return.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<HistoryDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        QTableWidget* t = d->table();
        for (int c = 0; c < t->columnCount(); ++c) {
            headers << t->horizontalHeaderItem(c)->text();
            row << t->item(0, c)->text();
        }
        EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    log.mostrarHistorial(form.get());
    EXPECT_EQ(headers, QStringList({"Usuario", "Fecha", "Operación", "Campo", "Valor anterior", "Valor nuevo"}));
    ASSERT_EQ(row.size(), 6);
    EXPECT_EQ(row[0], "OTRO");
    // The date differs on each run, so it is just required to be filled in. The other five cells
    // are compared exactly.
    EXPECT_FALSE(row[1].isEmpty());
    EXPECT_EQ(row.mid(2), QStringList({"Modificación", "LIM_SMLV", "204", "300"}));
}

TEST(HistoryDialogTest, OperationsReadAsWords)
{
    EXPECT_EQ(HistoryDialog::operationText("I"), "Inserción");
    EXPECT_EQ(HistoryDialog::operationText("M"), "Modificación");
    EXPECT_EQ(HistoryDialog::operationText("E"), "Eliminación");
    HistoryDialog empty({});
    // The dialog is not shown, so isVisible() would be false either way. isHidden() tells whether
    // the label itself was hidden, which it must not be when there are no entries.
    EXPECT_FALSE(empty.emptyLabel()->isHidden());
}

}   // namespace
