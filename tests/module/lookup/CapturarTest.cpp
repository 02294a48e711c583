/*
 * Drives the modal lookup that lets a user pick a row for a field, and checks the rows offered,
 * the values handed back and the messages shown. A test sets up the button, then gives the lookup
 * helper a callable that runs inside the dialog's own event loop and has to close it. Results are
 * read after CapturarCampo returns: collected values from the button's Valores, written ones from
 * the destination dataset, which must be in edit state for a write. The dialog is the global
 * Captura, which the routine uses directly, so it must exist before a lookup and is rebuilt for
 * each test.
 */
#include "lookup/DLLUFORM.h"
#include "DataSetModel.h"
#include "DateTime.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "LookupServerFixture.h"
#include "TextUtils.h"
#include "QbeCriteriaDialog.h"
#include "SClientDataSet.h"
#include "TVPField.h"
#include "TVSDBQbe.h"
#include "TVemoraDBgrid.h"
#include "TVsCmbCodigo.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// No ORDER BY: the lookup appends its clauses to the text, as the editor's
// queries expect. Rows come in code order.
const QStringList kTindeQuery = {"select cod_tind, nom_tind", "from nm_tinde", "where cod_empr = 1"};

// Prepares a button that reads cod_tind from the chosen row and aims it at COD_RANG; the tests
// change just the settings they are about. The base fixture supplies the form, the destination
// dataset and the recorded messages, so it is set up first and taken down last.
class CapturarTest : public LookupServerFixture
{
protected:
    void SetUp() override
    {
        LookupServerFixture::SetUp();
        // Created without a parent, so the fixture owns it and deletes it in TearDown.
        Captura = new TCaptura(nullptr);
        button = new TVPField(form());
        // The name matters: the error box for a wrong LookUpField quotes it.
        button->setObjectName("VPFldCOD_RANG");
        button->SQL().assign(kTindeQuery);
        button->Variables().assign({"cod_tind"});
        button->Destino().assign({"COD_RANG"});
        button->setTitulo(" Lista de Rangos de Indemnización");
    }
    void TearDown() override
    {
        // Deleted while the base fixture still stands, and the global is then cleared so that it
        // does not point to a dead dialog.
        delete Captura;
        Captura = nullptr;
        LookupServerFixture::TearDown();
    }

    // Runs the lookup; `whileShown` acts on the dialog once it is up.
    bool lookup(std::function<void()> whileShown)
    {
        // A zero timer fires when an event loop next runs, which here is the loop of the dialog
        // that CapturarCampo opens. The callable can therefore be queued before the call that
        // blocks.
        QTimer::singleShot(0, whileShown);
        // A test that fails to close the dialog must not hang the run.
        QTimer watchdog;
        // A local object, so leaving the helper by return or by exception also stops the
        // countdown.
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            ADD_FAILURE() << "the lookup dialog was left open";
            // The criteria dialog can stand above the lookup, so the modal dialogs are closed one
            // after another from the top. A modal widget that is no QDialog cannot be ended this
            // way and stops the loop.
            while (QWidget* w = QApplication::activeModalWidget())
                if (auto* d = qobject_cast<QDialog*>(w))
                    d->done(QDialog::Rejected);
                else
                    break;
        });
        watchdog.start(10000);
        return CapturarCampo(button);
    }
    static void accept() { Captura->BitBtnAceptar->click(); }
    static void cancel() { Captura->BitBtn2->click(); }
    // Record numbers start at 1. In the seed's first rows the number equals the code, so row 2
    // gives the value "2".
    static void selectRow(int recNo) { Captura->CdsTmp->setRecNo(recNo); }
    // Reads what the grid really displays, which can differ from the titles set on the button.
    static QStringList headers()
    {
        QStringList h;
        auto* m = Captura->DBGrid1->model();
        for (int c = 0; c < m->columnCount(); ++c)
            h << m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        return h;
    }

    TVPField* button = nullptr;
};

// --- the routine ---------------------------------------------------------

TEST_F(CapturarTest, WhereScanChoosesTheEmptyResultClause)
{
    // The tag tells which clause was chosen: 0 for WHERE and 1 for AND. The first open is compared
    // just when a text is given for it.
    struct Case
    {
        QStringList sql;
        int tag;
        QString firstOpen;
        bool fails;
    };
    // The scan looks for the letters in either case and at any place. A plain select without them
    // gets " WHERE 1=0" on a new line and tag 0; one with a where line gets " AND 1=0" and tag 1.
    // Both conditions are false for each row, so the first open brings the columns and no data.
    const Case cases[] = {
        {{"select cod_tind from nm_tinde"}, 0, "select cod_tind from nm_tinde\r\n WHERE 1=0", false},
        {{"select cod_tind from nm_tinde", "where cod_empr = 1"},
         1,
         "select cod_tind from nm_tinde\r\nwhere cod_empr = 1\r\n AND 1=0",
         false},
        {{"select cod_tind from nm_tinde", "WhErE cod_empr = 1"}, 1, "", false},
        {{"select cod_tind from nm_tinde t", "where exists (select 1 from nm_tprot p where p.cod_empr = t.cod_empr)"},
         1,
         "",
         false},
        // Five letters inside a longer word count too: the appended AND breaks the query.
        {{"select cod_tind as somewhere from nm_tinde"}, 1, "", true},
        // No lines: the clause is the whole command text.
        {{}, 0, " WHERE 1=0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql.join(" | ").toStdString());
        button->SQL().assign(c.sql);
        QStringList opens;
        // Notes the command text at each open, in order. The first is the empty-result one; the
        // handler refers to a local list, which is why it is removed at the end of each case.
        Captura->CdsTmp->BeforeOpen = [&](SClientDataSet& ds) { opens << ds.CommandText(); };
        bool threw = false;
        try {
            lookup(cancel);
        } catch (const Exception&) {
            threw = true;
        }
        EXPECT_EQ(threw, c.fails);
        EXPECT_EQ(Captura->VSDBQbe1->Tag(), c.tag);
        // The failing cases must get this far too: their error comes from running the query and
        // not from building it.
        ASSERT_FALSE(opens.isEmpty());
        if (!c.firstOpen.isEmpty()) {
            EXPECT_EQ(opens.first(), c.firstOpen);
        }
        Captura->CdsTmp->BeforeOpen = nullptr;
    }
}

// The query fails before the dialog can appear. By then the routine has already copied the
// button's lists into the dialog, while the earlier values of the button are left alone.
TEST_F(CapturarTest, AQueryErrorPropagatesBeforeTheDialogWithListsRefilledAndValuesKept)
{
    button->Valores().assign({"antes"});
    button->SQL().assign({"select nada from tabla_inexistente"});
    bool shown = false;
    // Queued by hand instead of through the helper, since here the callable must also cope with a
    // dialog that was not shown.
    QTimer::singleShot(0, [&] {
        shown = Captura->isVisible();
        if (shown)
            cancel();
    });
    EXPECT_THROW(CapturarCampo(button), Exception);
    // With no dialog there was no event loop, so the timer is still waiting. It has to run now,
    // while the local it writes to exists.
    QApplication::processEvents();
    EXPECT_FALSE(shown);
    // Still in the button's lower case: the change to upper case comes with an accept, which was
    // not reached.
    EXPECT_EQ(Captura->FVariables->lines(), QStringList{"cod_tind"});
    EXPECT_EQ(button->Valores().lines(), QStringList{"antes"});
}

// The short date format is shared by the process, so the lookup's correction lasts after the
// dialog and the test must restore the old one itself.
TEST_F(CapturarTest, BlankShortDateFormatBecomesTheDefaultForTheWholeProcess)
{
    const QString saved = formatSettings().shortDateFormat;
    struct Case
    {
        QString before;
        QString after;
    };
    // The last case ends in a blank and stays as it is: a format is replaced when nothing but
    // blanks is in it, and is not trimmed otherwise.
    for (const Case& c : {Case{"", "dd/MM/yyyy"}, Case{"   ", "dd/MM/yyyy"}, Case{"d-M-yy ", "d-M-yy "}}) {
        formatSettings().shortDateFormat = c.before;
        lookup(cancel);
        EXPECT_EQ(formatSettings().shortDateFormat, c.after);
        EXPECT_EQ(Captura->VSDBQbe1->FormatoFecha(), c.after);
    }
    formatSettings().shortDateFormat = saved;
}

// A tag other than zero puts the criteria dialog in front of the lookup. Behind it the query has
// been opened with its empty-result clause, hence 0 rows before the criteria and 1 after asking
// for code 2.
TEST_F(CapturarTest, TagZeroFetchesAllRowsOtherTagsAskForCriteriaFirst)
{
    int rows = -1;
    button->setTag(0);
    lookup([&] {
        rows = Captura->CdsTmp->recordCount();
        cancel();
    });
    EXPECT_EQ(rows, tindeCount());

    button->setTag(7);
    bool criteriaFirst = false;
    int rowsBefore = -1, rowsAfter = -1;
    // Here the callable runs inside the criteria dialog's loop, the innermost one, so the active
    // modal widget is that dialog and not the lookup.
    lookup([&] {
        auto* dlg = qobject_cast<QbeCriteriaDialog*>(QApplication::activeModalWidget());
        criteriaFirst = dlg != nullptr;
        rowsBefore = Captura->CdsTmp->recordCount();
        if (dlg) {
            dlg->setCriterion("cod_tind", QbeOperator::Igual, "2");
            dlg->accept();
        }
        // Queued after the accept, to run in the lookup's loop once the criteria dialog has ended
        // and the filtered rows are there.
        QTimer::singleShot(0, [&] {
            rowsAfter = Captura->CdsTmp->recordCount();
            cancel();
        });
    });
    EXPECT_TRUE(criteriaFirst);
    EXPECT_EQ(rowsBefore, 0);
    EXPECT_EQ(rowsAfter, 1);
}

// The dataset is a place to write to and not a condition for choosing: without one the value still
// reaches Valores and the call returns true.
TEST_F(CapturarTest, WithoutDataSetValuesAreOnlyCollected)
{
    button->setDataSet(nullptr);
    const bool chosen = lookup([] {
        selectRow(2);
        accept();
    });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(button->Valores().lines(), QStringList{"2"});
}

// A cancel must leave Valores alone although the cursor had moved to another row in the meantime.
TEST_F(CapturarTest, CancelAfterAnAcceptedLookupKeepsTheEarlierValues)
{
    ASSERT_TRUE(lookup([] {
        selectRow(3);
        accept();
    }));
    EXPECT_EQ(button->Valores().lines(), QStringList{"3"});
    EXPECT_FALSE(lookup([] {
        selectRow(1);
        cancel();
    }));
    EXPECT_EQ(button->Valores().lines(), QStringList{"3"});
}

// The lines are handled one after another, so the first has been collected and written when the
// blank second one stops the work. The true result means that the user accepted, not that all the
// lines went well.
TEST_F(CapturarTest, ConfigurationErrorOnTheSecondLineStillReturnsTrueWithOneValue)
{
    button->setDataSet(destination());
    // Without the edit state the accept would collect the value and write nothing.
    destination()->edit();
    button->Variables().assign({"cod_tind", "   "});
    button->Destino().assign({"COD_RANG", "NOM_RANG"});
    EXPECT_TRUE(lookup([] {
        selectRow(2);
        accept();
    }));
    EXPECT_EQ(button->Valores().lines(), QStringList{"2"});
    EXPECT_EQ(messages(), QStringList{"[Error en VARIABLES][Linea (2) vacia ]"});
    EXPECT_EQ(destination()->FieldByName("COD_RANG")->AsString(), "2");
}

// --- the dialog ------------------------------------------------------------

TEST_F(CapturarTest, TitlesOfEqualZeroAndGreaterLength)
{
    // Expected grid headers, entries of the field chooser and number of messages for one list of
    // titles.
    struct Case
    {
        QStringList titles;
        QStringList headers;
        QStringList chooser;
        int messages;
    };
    // The query has two columns. The grid takes the titles when there are exactly two, while the
    // chooser uses them by position as far as they go: one title gives "Código" and then the field
    // name nom_tind. An empty list counts as no titles wanted and brings no message.
    const Case cases[] = {
        {{"Código", "Nombre"}, {"Código", "Nombre"}, {"Código", "Nombre"}, 0},
        {{}, {"cod_tind", "nom_tind"}, {"cod_tind", "nom_tind"}, 0},
        // The message comes at both opens: the empty-result one and the fetch.
        {{"Código", "Nombre", "Extra"}, {"cod_tind", "nom_tind"}, {"Código", "Nombre"}, 2},
        {{"Código"}, {"cod_tind", "nom_tind"}, {"Código", "nom_tind"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titles.join(",").toStdString());
        clearMessages();
        button->Titulos().assign(c.titles);
        QStringList h, chooser;
        lookup([&] {
            h = headers();
            chooser = Captura->CmbCampos->Items();
            cancel();
        });
        // Compared in upper case, so the letter case in which the dataset reports its field names
        // does not matter.
        EXPECT_EQ(h.join(",").toUpper(), c.headers.join(",").toUpper());
        EXPECT_EQ(chooser.join(",").toUpper(), c.chooser.join(",").toUpper());
        EXPECT_EQ(messages().size(), c.messages);
        for (const QString& m : messages())
            EXPECT_EQ(m, "[Error en TITULOS][Falta definicion de titulos]");
    }
}

// On a numeric column each keystroke must leave a number. "3" finds row 3; the letter would make
// it "3a", so the box returns to "3", the row stays and no message appears.
TEST_F(CapturarTest, IncrementalSearchLocatesAndALetterOnANumericColumnIsUndoneSilently)
{
    int afterDigit = 0, afterLetter = 0;
    QString textAfterLetter, valueAfterLetter = "x";
    lookup([&] {
        Captura->CmbCampos->setItemIndex(0);   // cod_tind
        Captura->edtValor->setText("algo");
        QTest::keyClicks(Captura->edtBusqueda, "3");
        afterDigit = Captura->CdsTmp->recNo();
        QTest::keyClicks(Captura->edtBusqueda, "a");
        afterLetter = Captura->CdsTmp->recNo();
        textAfterLetter = Captura->edtBusqueda->text();
        valueAfterLetter = Captura->edtValor->text();
        cancel();
    });
    EXPECT_EQ(afterDigit, 3);
    EXPECT_EQ(afterLetter, 3);
    EXPECT_EQ(textAfterLetter, "3");
    EXPECT_EQ(valueAfterLetter, "");
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(CapturarTest, TextSearchIsPartialAndIgnoresLetterCase)
{
    int found = 0, notFound = 0;
    lookup([&] {
        // "conv" in lower case finds the name in row 2, and the miss with "zzz" leaves the cursor
        // there instead of moving it to the first row.
        Captura->CmbCampos->setItemIndex(1);   // nom_tind
        QTest::keyClicks(Captura->edtBusqueda, "conv");
        found = Captura->CdsTmp->recNo();
        // Set in one step and not typed, so the partial texts "z" and "zz" are not searched on the
        // way.
        Captura->edtBusqueda->setText("zzz");
        notFound = Captura->CdsTmp->recNo();
        cancel();
    });
    EXPECT_EQ(found, 2);
    EXPECT_EQ(notFound, 2);
}

TEST_F(CapturarTest, ChoosingAnotherFieldEmptiesBothBoxes)
{
    QString busqueda = "x", valor = "x";
    lookup([&] {
        Captura->edtBusqueda->setText("1");
        Captura->edtValor->setText("2");
        Captura->CmbCampos->setItemIndex(1);
        // Qt sends activated for a choice made by the user and not for one made in code, so the
        // test emits it itself.
        emit Captura->CmbCampos->activated(1);
        busqueda = Captura->edtBusqueda->text();
        valor = Captura->edtValor->text();
        cancel();
    });
    EXPECT_EQ(busqueda, "");
    EXPECT_EQ(valor, "");
}

// The incremental search and the search by value share a remembered text. After "CONV" was
// searched, asking for the same value does nothing and the cursor stays on row 1; "ESP" differs,
// so the search runs and reaches row 3.
TEST_F(CapturarTest, SearchByValueRunsOnlyWhenTheTextChanges)
{
    int sameText = 0, otherText = 0;
    lookup([&] {
        Captura->CmbCampos->setItemIndex(1);
        Captura->edtBusqueda->setText("CONV");
        // Moves the cursor away from the match, so that a repeated search would be noticed.
        Captura->CdsTmp->first();
        Captura->edtValor->setText("CONV");
        Captura->SpeedButton1->click();
        sameText = Captura->CdsTmp->recNo();
        Captura->edtValor->setText("ESP");
        Captura->SpeedButton1->click();
        otherText = Captura->CdsTmp->recNo();
        cancel();
    });
    EXPECT_EQ(sameText, 1);
    EXPECT_EQ(otherText, 3);
    // The search by value for "ESP" has left the remembered text as the incremental search had set
    // it.
    EXPECT_EQ(gStBusqueda, "CONV");

    // The state ends with the dialog, as at the module's unload.
    delete Captura;
    // Takes the place of the deleted dialog, so that TearDown does not delete the old pointer a
    // second time.
    Captura = new TCaptura(nullptr);
    EXPECT_EQ(gStBusqueda, "");
    EXPECT_EQ(gCampoLupa, nullptr);
    EXPECT_EQ(gSlTitulos, nullptr);
}

// A double click accepts through the flag gBoDobleClick, not through the dialog's result, which
// stays at mrCancel. CapturarCampo returns true all the same, so code that wants to know the
// outcome must not look at the result alone.
TEST_F(CapturarTest, DoubleClickOnARowAcceptsItAndOnAnEmptyGridDoesNothing)
{
    auto dblClickRow = [] {
        auto* grid = Captura->DBGrid1;
        // Model rows start at 0, so index 1 is the second record and the value expected is "2".
        const QRect cell = grid->visualRect(grid->model()->index(1, 0));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    };
    EXPECT_TRUE(lookup(dblClickRow));
    EXPECT_TRUE(gBoDobleClick);
    EXPECT_EQ(Captura->result(), TCaptura::mrCancel);
    EXPECT_EQ(button->Valores().lines(), QStringList{"2"});

    button->SQL().assign({"select cod_tind, nom_tind from nm_tinde", "where cod_empr = 99"});
    bool stillShown = false;
    EXPECT_FALSE(lookup([&] {
        // An empty grid has no cell to aim at, so a fixed point inside the viewport is used.
        QTest::mouseDClick(Captura->DBGrid1->viewport(), Qt::LeftButton, {}, QPoint(20, 30));
        stillShown = Captura->isVisible();
        cancel();
    }));
    EXPECT_TRUE(stillShown);
    // The flag was true after the lookup before, so this also shows that a new lookup resets it.
    EXPECT_FALSE(gBoDobleClick);
}

TEST_F(CapturarTest, AcceptIsEnabledOnlyWithRowsAndEnterAcceptsEscapeCancels)
{
    bool enabled = false;
    EXPECT_TRUE(lookup([&] {
        enabled = Captura->BitBtnAceptar->isEnabled();
        // Sent to the dialog itself and not to a button, to test the form's own handling of the
        // key.
        QTest::keyClick(Captura, Qt::Key_Return);
    }));
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(lookup([] { QTest::keyClick(Captura, Qt::Key_Escape); }));
    button->SQL().assign({"select cod_tind, nom_tind from nm_tinde", "where cod_empr = 99"});
    lookup([&] {
        enabled = Captura->BitBtnAceptar->isEnabled();
        cancel();
    });
    EXPECT_FALSE(enabled);
}

// The destination is open but not being edited. The choice is accepted and collected, and the
// field keeps its value without an error.
TEST_F(CapturarTest, AcceptInBrowseStateCollectsAndWritesNothing)
{
    button->setDataSet(destination());
    const QString before = destination()->FieldByName("COD_RANG")->AsString();
    EXPECT_TRUE(lookup([] {
        selectRow(3);
        accept();
    }));
    EXPECT_EQ(button->Valores().lines(), QStringList{"3"});
    EXPECT_EQ(destination()->FieldByName("COD_RANG")->AsString(), before);
}

// While the routine writes a field it adds 1000 to the field's Tag, so a handler of the change can
// tell the write from a user's typing: 5 reads as 1005. The old Tag has to return on both ways
// out, the normal one and the failed one.
TEST_F(CapturarTest, FieldTagIsRaisedDuringTheWriteAndRestoredAlsoWhenItFails)
{
    button->setDataSet(destination());
    destination()->edit();
    TField* target = destination()->FieldByName("COD_RANG");
    target->setTag(5);
    int tagWhileWriting = -1;
    // The signal arrives in the middle of the write, which is the moment when the raised Tag can
    // be seen.
    QObject::connect(destination(), &SClientDataSet::dataChanged, [&](TField* f) {
        if (f == target)
            tagWhileWriting = target->Tag();
    });
    EXPECT_TRUE(lookup([] {
        selectRow(2);
        accept();
    }));
    EXPECT_EQ(tagWhileWriting, 1005);
    EXPECT_EQ(target->Tag(), 5);

    // A text into the numeric field: the error is shown and the Tag is back.
    button->Variables().assign({"nom_tind"});
    EXPECT_TRUE(lookup([] {
        selectRow(2);
        accept();
    }));
    EXPECT_EQ(target->Tag(), 5);
    ASSERT_EQ(messageKinds().size(), 1);
    EXPECT_EQ(messageKinds().first(), MsgKind::Error);
}

// On accept the names are trimmed and put in upper case in the dialog's copies, FVariables and
// FDestino. The button's own lists are its configuration and must not be changed by a lookup.
TEST_F(CapturarTest, NamesWithBlanksAndLowerCaseWorkAndTheButtonsListsStayAsTheyWere)
{
    button->setDataSet(destination());
    destination()->edit();
    button->Variables().assign({"  Cod_Tind "});
    button->Destino().assign({" cod_rang  "});
    EXPECT_TRUE(lookup([] {
        selectRow(3);
        accept();
    }));
    EXPECT_EQ(destination()->FieldByName("COD_RANG")->AsString(), "3");
    EXPECT_EQ(button->Variables().lines(), QStringList{"  Cod_Tind "});
    EXPECT_EQ(button->Destino().lines(), QStringList{" cod_rang  "});
    EXPECT_EQ(Captura->FVariables->lines(), QStringList{"COD_TIND"});
    EXPECT_EQ(Captura->FDestino->lines(), QStringList{"COD_RANG"});
}

// Each message ends the collection at its line but not the accept. The number of values shows how
// far it came.
TEST_F(CapturarTest, AcceptMessagesStopTheCollection)
{
    button->setDataSet(destination());
    destination()->edit();
    struct Case
    {
        QStringList vars;
        QStringList dest;
        QString message;
        int values;
    };
    const Case cases[] = {
        {{"cod_tind", "no_hay"},
         {"COD_RANG", "COD_RANG"},
         "[Error en VARIABLES][no existe variable <NO_HAY> en Query ]",
         1},
        {{"cod_tind", "nom_tind"}, {"COD_RANG", " "}, "[Error en DESTINO][Linea (2) vacia ]", 2},
        // A variable line without its destination line reads as an empty one.
        {{"cod_tind", "nom_tind"}, {"COD_RANG"}, "[Error en DESTINO][Linea (2) vacia ]", 2},
        {{}, {}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        clearMessages();
        // Emptied so that values of the case before cannot make up the expected count.
        button->Valores().clear();
        button->Variables().assign(c.vars);
        button->Destino().assign(c.dest);
        EXPECT_TRUE(lookup([] {
            selectRow(1);
            accept();
        }));
        EXPECT_EQ(button->Valores().count(), c.values);
        EXPECT_EQ(messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // These messages are plain ones, unlike the error boxes for a failed write or a wrong
        // LookUpField.
        for (MsgKind k : messageKinds())
            EXPECT_EQ(k, MsgKind::Plain);
    }
}

// The extra field is looked up once for each line written. Two lines aimed at the same field thus
// give two identical boxes when its name is wrong.
TEST_F(CapturarTest, LookUpFieldGivesTheValueOrAnErrorBoxOncePerWrittenLine)
{
    button->setDataSet(destination());
    destination()->edit();
    button->Variables().assign({"cod_tind", "cod_tind"});
    button->Destino().assign({"COD_RANG", "COD_RANG"});
    // Blanks around the name are ignored in the search, but the error box quotes the name as it
    // was set, as the trailing blank in "[nom_falta ]" shows.
    button->setLookUpField(" nom_tind ");
    EXPECT_TRUE(lookup([] {
        selectRow(2);
        accept();
    }));
    EXPECT_TRUE(Trim(button->LookUpValue()).startsWith("CONV"));
    EXPECT_TRUE(messages().isEmpty());

    button->setLookUpField("nom_falta ");
    EXPECT_TRUE(lookup([] {
        selectRow(1);
        accept();
    }));
    const QString box = " Error de parametrización de componente [VPFldCOD_RANG] campo LookUpField "
                        "[nom_falta ] no encontrado en query de consulta ";
    EXPECT_EQ(messages(), (QStringList{box, box}));
    EXPECT_EQ(messageKinds(), (QList<MsgKind>{MsgKind::Error, MsgKind::Error}));
    // The failed search keeps the value of the lookup before, and the field itself is still
    // written.
    EXPECT_TRUE(Trim(button->LookUpValue()).startsWith("CONV"));
    EXPECT_EQ(destination()->FieldByName("COD_RANG")->AsString(), "1");

    button->setLookUpField("");
    EXPECT_TRUE(lookup([] { accept(); }));
    EXPECT_EQ(button->LookUpValue(), "");
}

TEST_F(CapturarTest, DialogLayoutCaptionAndVersionLabel)
{
    QString caption, version;
    lookup([&] {
        caption = Captura->windowTitle();
        version = Captura->LblVersion->text();
        cancel();
    });
    EXPECT_EQ(caption, " Lista de Rangos de Indemnización");
    const TDateTime today = Date();
    // Both parts come from today's date: in 2026 the label would read "Versión 26.0 2026". It is
    // built at run time, so no fixed text can be expected.
    EXPECT_EQ(version, "Versión " + FormatDateTime("yy", today) + ".0 " + FormatDateTime("yyyy", today));
    EXPECT_EQ(Captura->size(), QSize(721, 409));
    EXPECT_EQ(Captura->DBGrid1->geometry(), QRect(13, 50, 546, 327));
    EXPECT_EQ(Captura->BitBtnAceptar->text(), "Aceptar");
    EXPECT_EQ(Captura->VSDBQbe1->text(), "Query     ");
    // The title bar offers neither a close button nor a system menu, so the dialog is left through
    // its own buttons and keys.
    EXPECT_FALSE(Captura->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(Captura->windowFlags() & Qt::WindowSystemMenuHint);
    // Whatever font stands in for the form's, no caption is cut.
    for (const QLabel* l : Captura->findChildren<QLabel*>()) {
        // A label that holds a picture has no caption to cut and is skipped.
        if (l->pixmap().isNull()) {
            EXPECT_GE(l->width(), l->sizeHint().width()) << l->objectName().toStdString();
        }
    }
    EXPECT_EQ(Captura->Label3->pos(), QPoint(13, 7));
}

// The focus starts on the list so that the keyboard works there at once, and the list comes last
// in the Tab order. On an empty list the focus goes to Cancel, as Accept is disabled then.
TEST_F(CapturarTest, FocusStartsOnTheListAndTabFollowsTheFormsOrder)
{
    QString first;
    QStringList chain;
    lookup([&] {
        first = Captura->focusWidget() ? Captura->focusWidget()->objectName() : QString();
        QWidget* w = Captura->BitBtnAceptar;
        // Qt's focus chain is a ring, so the walk ends when it is back at the button it started
        // from.
        do {
            // Tests the Tab bit and not equality, since the stronger focus policies contain it
            // too.
            if (w->focusPolicy() & Qt::TabFocus)
                chain << w->objectName();
            w = w->nextInFocusChain();
        } while (w != Captura->BitBtnAceptar);
        cancel();
    });
    EXPECT_EQ(first, "DBGrid1");
    EXPECT_EQ(chain, (QStringList{"BitBtnAceptar", "BitBtn2", "BitBtn3", "VSDBQbe1", "CmbCampos", "edtBusqueda",
                                  "edtValor", "DBGrid1"}));

    // The arrows move in the list, never onto a button; Enter picks the row.
    QString afterDown;
    EXPECT_TRUE(lookup([&] {
        // From row 1 two steps down lead to row 3, which is the value Enter then hands back.
        QTest::keyClick(Captura->DBGrid1, Qt::Key_Down);
        QTest::keyClick(Captura->DBGrid1, Qt::Key_Down);
        afterDown = Captura->focusWidget()->objectName();
        QTest::keyClick(Captura->DBGrid1, Qt::Key_Return);
    }));
    EXPECT_EQ(afterDown, "DBGrid1");
    EXPECT_EQ(button->Valores().lines(), QStringList{"3"});

    // Tab moves between the grid's cells; Ctrl+Tab leaves the grid.
    QString afterCtrlTab;
    lookup([&] {
        Captura->DBGrid1->setFocus();
        // The grid is the last stop of the Tab order, so leaving it forwards wraps round to
        // BitBtnAceptar.
        QTest::keyClick(Captura->DBGrid1, Qt::Key_Tab, Qt::ControlModifier);
        afterCtrlTab = Captura->focusWidget()->objectName();
        cancel();
    });
    EXPECT_EQ(afterCtrlTab, "BitBtnAceptar");

    // Nothing to accept: Cancel has the focus.
    button->SQL().assign({"select cod_tind, nom_tind from nm_tinde", "where cod_empr = 99"});
    lookup([&] {
        first = Captura->focusWidget()->objectName();
        cancel();
    });
    EXPECT_EQ(first, "BitBtn2");
}

// Criteria typed by the user become part of the SQL text, so each value must stay a single
// literal. Quotes inside it are doubled: x' OR '1'='1 is sent as 'x'' OR ''1''=''1', which equals
// no name and gives 0 rows.
TEST_F(CapturarTest, HostileCriteriaReachTheServerAsLiteralTextOnly)
{
    button->setTag(1);
    const QString hostile[] = {"x' OR '1'='1", "a'; DROP TABLE nm_tinde; --", "--", "' OR 1=1 --"};
    for (const QString& value : hostile) {
        SCOPED_TRACE(value.toStdString());
        int rows = -1;
        QString sent;
        lookup([&] {
            auto* dlg = qobject_cast<QbeCriteriaDialog*>(QApplication::activeModalWidget());
            // A failed ASSERT leaves just this lambda and not the test; the dialog would then stay
            // open until the watchdog closes it.
            ASSERT_NE(dlg, nullptr);
            dlg->setCriterion("nom_tind", QbeOperator::Igual, value);
            dlg->accept();
            QTimer::singleShot(0, [&] {
                rows = Captura->CdsTmp->recordCount();
                sent = Captura->CdsTmp->CommandText();
                cancel();
            });
        });
        EXPECT_EQ(rows, 0);
        // The criterion is joined with AND because the button's query already has a where, and
        // both sides are put in upper case so that letter case does not count.
        EXPECT_TRUE(sent.endsWith(" AND UPPER(NOM_TIND) = UPPER(" + QuotedStr(value) + ")")) << sent.toStdString();
    }
    // A quote in a real value is found as text, and the table is intact.
    int rows = -1;
    lookup([&] {
        auto* dlg = qobject_cast<QbeCriteriaDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->setCriterion("nom_tind", QbeOperator::EmpiezaPor, "d'ang");
        dlg->accept();
        QTimer::singleShot(0, [&] {
            rows = Captura->CdsTmp->recordCount();
            cancel();
        });
    });
    EXPECT_EQ(rows, 1);
    // Back to a lookup without criteria, whose full row count shows that the table still has all
    // its rows.
    button->setTag(0);
    lookup([&] {
        rows = Captura->CdsTmp->recordCount();
        cancel();
    });
    EXPECT_EQ(rows, tindeCount());
}

// The column is numeric, so its criterion has to be a whole number. The text is refused with a
// message before it gets into a query, and the user can correct it because the criteria dialog
// stays.
TEST_F(CapturarTest, AnInvalidNumberInTheCriteriaIsReportedAndTheDialogStaysOpen)
{
    button->setTag(1);
    bool stillOpen = false;
    lookup([&] {
        auto* dlg = qobject_cast<QbeCriteriaDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->setCriterion("cod_tind", QbeOperator::Igual, "1 OR 1=1");
        dlg->accept();
        // Read right after the refused accept and before the reject, which closes the dialog
        // anyway.
        stillOpen = dlg->isVisible();
        dlg->reject();
        // Rejecting the criteria leaves the lookup itself open, so a second step is queued to
        // cancel it.
        QTimer::singleShot(0, [] { cancel(); });
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(messages(), QStringList{"'1 OR 1=1' no es un valor entero válido"});
}

}   // namespace
