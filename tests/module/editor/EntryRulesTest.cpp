#include "Application.h"
#include "DataSetModel.h"
#include "DateTime.h"
#include "Dialogs.h"
#include "TVDBEdit.h"
#include "EditorFixture.h"
#include "FormatSettings.h"
#include "HistoryDialog.h"
#include "KeyScript.h"
#include "ParameterSeed.h"
#include "PdfExport.h"
#include "ReportPreview.h"
#include "QbeCriteriaDialog.h"
#include "SDCOMConnection.h"
#include "TVSDBQbe.h"
#include "TVemoraDBgrid.h"
#include "data/DNmPinde.h"
#include "editor/UNmPInde.h"
#include "plugin/ModuleLifecycle.h"
#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QSettings>
#include <QTableWidget>
#include <QToolTip>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

// The editor as a clerk uses it: keys and clicks through the event loop on
// the loaded module and a real store, then the store read back.

void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Records every message box and answers it with the button asked for.
class MessageRecorder
{
public:
    explicit MessageRecorder(MsgButton answer = MsgButton::Ok)
        : previous_(setMessageSink([this](const MessageRequest& r) {
              texts << r.text;
              return answers.isEmpty() ? answer_ : answers.takeFirst();
          })),
          answer_(answer)
    {}
    ~MessageRecorder() { setMessageSink(previous_); }

    QStringList texts;
    QList<MsgButton> answers;   // taken in order before the default answer

private:
    MessageSink previous_;
    MsgButton answer_;
};

class DataEntryTest : public EditorFixture
{
protected:
    TDtmNmPinde& dm() { return *DtmNmPInde; }

    // The editor at its stated size, shown and active, so its keys work; as
    // a host loads it, the record view's controls are made when it is first
    // shown.
    TFrmNmPInde& open(int company)
    {
        TFrmNmPInde& f = loadAsHost(company);
        f.show();
        f.CambiarTamano(725, 469);
        f.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        return f;
    }

    // Presses key on the editor; `whileShown` then works the query dialog
    // with keys and must close it.
    static void queryByKeys(QWidget& editor, const std::function<void(QbeCriteriaDialog&)>& whileShown,
                            Qt::Key key = Qt::Key_F3)
    {
        editor.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&editor));
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QbeCriteriaDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shown = true;
            // The buttons' Alt keys answer in the active window (the
            // offscreen platform has no window manager to activate it).
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }));
            whileShown(*dialog);
            // A button's Alt key clicks it as a mouse would, a moment later.
            if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); })) {
                ADD_FAILURE() << "the query dialog was left open";
                dialog->reject();
            }
        });
        QTest::keyClick(editor.focusWidget() ? editor.focusWidget() : &editor, key);
        EXPECT_TRUE(shown) << "the query dialog did not show";
    }

    // A key pressed in the editor, where its focus is.
    static void press(QWidget& editor, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        editor.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&editor));
        QTest::keyClick(editor.focusWidget() ? editor.focusWidget() : &editor, key, modifiers);
    }

    // A button's Alt key clicks it as a mouse would, a moment later.
    static void waitForClearedCriteria(QbeCriteriaDialog& d)
    {
        const bool cleared = QTest::qWaitFor([&] {
            for (const QbeCriterion& c : d.criteria())
                if (!c.value.isEmpty())
                    return false;
            return true;
        });
        EXPECT_TRUE(cleared) << "Alt+L did not clear the criteria";
    }

    static void typeInto(QbeCriteriaDialog& dialog, const char* field, const QString& text)
    {
        auto* value = dialog.findChild<QLineEdit*>(QStringLiteral("valor_") + QLatin1String(field));
        ASSERT_NE(value, nullptr) << field;
        QTest::mouseClick(value, Qt::LeftButton);
        QTest::keyClicks(value, text);
    }

    QString recordText() { return FrmNmPInde->LblRegistro->text(); }

    // The editor with the record view up, as a clerk finds it.
    TFrmNmPInde& openRecordView(int company)
    {
        TFrmNmPInde& f = open(company);
        f.showRecordView(true);
        settleEvents();
        return f;
    }

    static KeyScript play(TFrmNmPInde& f, const QString& script)
    {
        KeyScript s(script);
        EXPECT_TRUE(s.play(&f)) << s.failure().toStdString() << " in: " << script.toStdString();
        return s;
    }

    // A company's ranges as the server reads them afterwards: "years from-to
    // wages from-to tType".
    QStringList storedRanges(int company)
    {
        const QVector<appserver::Param> params{{QStringLiteral("P_COD_EMPR"), appserver::FieldType::Int16, company}};
        const appserver::DataPacket p =
            FrmNmPInde->DCOMCnction->fetch(QStringLiteral("DtsPNmPdind"), QString(), params);
        QStringList rows;
        for (const appserver::Row& r : p.rows) {
            const auto n = [&](const char* column) { return QString::number(r[p.columnIndex(column)].toDouble()); };
            rows << QStringLiteral("%1-%2 %3-%4 t%5")
                        .arg(n("INF_ANOS"), n("SUP_ANOS"), n("INF_SMLV"), n("SUP_SMLV"), n("COD_RANG"));
        }
        return rows;
    }
};

double storedPercent(int company)
{
    const appserver::DataPacket p =
        FrmNmPInde->DCOMCnction->fetch(QStringLiteral("DtsPNmPInde"), QStringLiteral(" SELECT * FROM NM_PINDE "), {});
    for (const appserver::Row& r : p.rows)
        if (r[p.columnIndex("COD_EMPR")].toInt() == company)
            return r[p.columnIndex("POR_RETE")].toDouble();
    return -1;
}

const QStringList kCompany2 = {"0-1 0-10 t1", "1-99 0-10 t2", "1-99 10-999 t3"};

// --- query by example --------------------------------------------------------

TEST_F(DataEntryTest, AQueryThatFindsNothingIsUndoneByEmptyCriteriaOrByQuitarFiltro)
{
    TFrmNmPInde& f = open(1);
    MessageRecorder messages;
    SClientDataSet* records = dm().QryNmPInde;
    const int all = records->recordCount();
    const QString ownQuery = records->CommandText();
    ASSERT_EQ(all, 3);
    EXPECT_FALSE(f.LblFiltro->isVisible());

    // A limit no record has: nothing found, and the status line says why.
    queryByKeys(f, [](QbeCriteriaDialog& d) {
        typeInto(d, "LIM_SMLV", "1");
        QTest::keyClick(&d, Qt::Key_A, Qt::AltModifier);
    });
    EXPECT_EQ(recordText(), "Registro 0 de 0");
    EXPECT_TRUE(f.LblFiltro->isVisible());
    EXPECT_TRUE(f.LblFiltro->text().startsWith("Con filtro de consulta")) << f.LblFiltro->text().toStdString();
    EXPECT_TRUE(f.QuitarFiltro1->isEnabled());

    // F5 runs the same query again: still filtered.
    press(f, Qt::Key_F5);
    EXPECT_EQ(records->recordCount(), 0);
    EXPECT_TRUE(f.LblFiltro->isVisible());

    // Alt+L clears the criteria, Alt+A runs the dataset's own query.
    queryByKeys(f, [](QbeCriteriaDialog& d) {
        QTest::keyClick(&d, Qt::Key_L, Qt::AltModifier);
        waitForClearedCriteria(d);
        for (const QbeCriterion& c : d.criteria())
            EXPECT_EQ(c.value, "") << c.field.toStdString();
        QTest::keyClick(&d, Qt::Key_A, Qt::AltModifier);
    });
    EXPECT_EQ(records->recordCount(), all);
    EXPECT_EQ(records->CommandText(), ownQuery);
    EXPECT_FALSE(f.LblFiltro->isVisible());
    EXPECT_FALSE(f.QuitarFiltro1->isEnabled());

    // A second query replaces the first one's criteria instead of narrowing them.
    queryByKeys(f, [](QbeCriteriaDialog& d) {
        typeInto(d, "COD_EMPR", "2");
        QTest::keyClick(&d, Qt::Key_A, Qt::AltModifier);
    });
    EXPECT_EQ(records->recordCount(), 1);
    queryByKeys(f, [](QbeCriteriaDialog& d) {
        QTest::keyClick(&d, Qt::Key_L, Qt::AltModifier);
        waitForClearedCriteria(d);
        typeInto(d, "COD_EMPR", "3");
        QTest::keyClick(&d, Qt::Key_A, Qt::AltModifier);
    });
    ASSERT_EQ(records->recordCount(), 1);
    EXPECT_EQ(dm().QryNmPIndeCOD_EMPR->AsInteger(), 3);

    // Mayús+F3 removes the filter; the cursor goes back to the company's record.
    press(f, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(records->recordCount(), all);
    EXPECT_EQ(records->CommandText(), ownQuery);
    EXPECT_EQ(dm().QryNmPIndeCOD_EMPR->AsInteger(), 1);
    EXPECT_FALSE(f.LblFiltro->isVisible());

    // Alt+C cancels: nothing runs, a typed letter stayed in its box.
    int opens = 0;
    records->AfterOpen = [&](SClientDataSet&) { ++opens; };
    queryByKeys(f, [](QbeCriteriaDialog& d) {
        typeInto(d, "ACT_USUA", "ac");
        EXPECT_EQ(d.findChild<QLineEdit*>("valor_ACT_USUA")->text(), "ac");
        QTest::keyClick(&d, Qt::Key_C, Qt::AltModifier);
    });
    records->AfterOpen = nullptr;
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(messages.texts, QStringList());
}

TEST_F(DataEntryTest, TheQueryDialogShowsWholeLabelsAndItsValuesInTheWindowsSize)
{
    TFrmNmPInde& f = open(1);
    queryByKeys(f, [&](QbeCriteriaDialog& d) {
        EXPECT_LE(d.width(), 725);
        EXPECT_LE(d.height(), 469);
        auto* scroll = d.findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        const QList<QLabel*> labels = d.findChildren<QLabel*>(QRegularExpression("^etiqueta_"));
        ASSERT_EQ(labels.size(), d.fieldNames().size());
        for (QLabel* l : labels)
            EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
        for (const QString& name : d.fieldNames()) {
            auto* value = d.findChild<QLineEdit*>("valor_" + name);
            const QRect inViewport(value->mapTo(scroll->viewport(), QPoint(0, 0)), value->size());
            EXPECT_LE(inViewport.right(), scroll->viewport()->width()) << name.toStdString();
            EXPECT_GE(value->width(), 150) << name.toStdString();
        }
        for (const char* text : {"&Aceptar", "&Limpiar", "&Cancelar"}) {
            bool found = false;
            for (QPushButton* b : d.findChildren<QPushButton*>())
                found = found || b->text() == text;
            EXPECT_TRUE(found) << text;
        }
        d.reject();
    });
}

// --- what no payroll can use ------------------------------------------------------

TEST_F(DataEntryTest, ImpossibleBoundsAndPercentagesAreRefusedAtThePostNamingFieldsAndValues)
{
    struct Case
    {
        const char* what;
        const char* keys;
        QString message;
    };
    const Case cases[] = {
        {"years upside down", "tab:DBGrid1 Ins '7' Tab '1' Tab '0' Tab '10' Tab '2' Return",
         "El rango no es válido: Año Inicial (7) es mayor que Año Final (1)."},
        {"minimum wages upside down", "tab:DBGrid1 Ins '100' Tab '120' Tab '999' Tab '10' Tab '2' Return",
         "El rango no es válido: SMLV Inicial (999) es mayor que SMLV Final (10)."},
        {"a negative bound", "tab:DBGrid1 Ins '-1' Tab '120' Tab '0' Tab '10' Tab '2' Return",
         "El rango no es válido: Año Inicial (-1) no puede ser negativo."},
        {"a percentage past 100", "tab:DBEdtPOR_RETE '150' Ctrl+G",
         "Porcentaje de Retención Excedido (150) debe estar entre 0 y 100."},
        {"a negative percentage", "tab:DBEdtPOR_RETE '-1' Ctrl+G",
         "Porcentaje de Retención Excedido (-1) debe estar entre 0 y 100."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFrmNmPInde& f = openRecordView(2);
        const KeyScript played = play(f, QString::fromUtf8(c.keys));
        EXPECT_EQ(played.messages(), QStringList{c.message});
        // Nothing stored, nothing lost: the values stay for the clerk to correct.
        EXPECT_EQ(storedRanges(2), kCompany2);
        EXPECT_EQ(storedPercent(2), 20);
        EXPECT_TRUE(dm().QryNmPdind->State() == TDataSetState::dsInsert
                    || dm().QryNmPInde->State() == TDataSetState::dsEdit)
            << "the typed values are still there";
        dm().QryNmPdind->cancel();
        dm().QryNmPInde->cancel();
        unloadModule();
    }
}

// Two ranges of one type over the same years and wages may be meant: the
// clerk is asked, and keeps the range or goes back to correct it.
TEST_F(DataEntryTest, AnOverlappingRangeOfTheSameTypeIsKeptOrCorrectedAsTheClerkAnswers)
{
    const QString question = "El rango Año Inicial 0, Año Final 5, SMLV Inicial 0, SMLV Final 10 se superpone con el "
                             "rango Año Inicial 0, Año Final 1, SMLV Inicial 0, SMLV Final 10 del mismo tipo de "
                             "indemnización (1). ¿Desea guardarlo así?";
    const QString typed = "tab:DBGrid1 Ins '0' Tab '5' Tab '0' Tab '10' Tab '1' Return";
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "Guardar" : "Corregir");
        makeStore(QStringLiteral("overlap-%1.db").arg(int(keep)));
        TFrmNmPInde& f = openRecordView(2);
        const KeyScript played = play(f, (keep ? "?Guardar " : "?No ") + typed);
        EXPECT_EQ(played.questions(), QStringList{question});
        EXPECT_EQ(played.messages(), QStringList{question}) << "no other box";
        if (keep) {
            EXPECT_EQ(storedRanges(2), (QStringList{"0-1 0-10 t1", "0-5 0-10 t1"} + kCompany2.mid(1)));
        } else {
            EXPECT_EQ(storedRanges(2), kCompany2);
            EXPECT_EQ(dm().QryNmPdind->State(), TDataSetState::dsInsert) << "still there to correct";
            EXPECT_EQ(dm().QryNmPdindSUP_ANOS->AsFloat(), 5);
            dm().QryNmPdind->cancel();
        }
        unloadModule();
    }
    // Ranges of another type, or that only meet at a border, ask nothing.
    makeStore(QStringLiteral("no-overlap.db"));
    TFrmNmPInde& f = openRecordView(2);
    const KeyScript played = play(f, "tab:DBGrid1 Ins '1' Tab '5' Tab '0' Tab '10' Tab '1' Return "
                                     "Ins '0' Tab '5' Tab '0' Tab '10' Tab '3' Return");
    EXPECT_EQ(played.messages(), QStringList());
    EXPECT_EQ(storedRanges(2).size(), kCompany2.size() + 2);
}

// --- the record's company -----------------------------------------------------------

TEST_F(DataEntryTest, TheRecordsCompanyIsShownAndARangeForAnotherCompanysRecordIsRefused)
{
    TFrmNmPInde& f = openRecordView(1);
    EXPECT_EQ(f.EdtEmpresaRegistro->text(), "1 - Comercializadora Andina S.A.S.");
    EXPECT_TRUE(f.EdtEmpresaRegistro->styleSheet().isEmpty()) << "the current company's record is not marked";

    // The next record is company 2's while the selector still says 1.
    KeyScript played = play(f, "Alt+PgDown tab:DBGrid1 Ins");
    EXPECT_EQ(dm().QryNmPIndeCOD_EMPR->AsInteger(), 2);
    EXPECT_EQ(f.EdtEmpresaRegistro->text(), "2 - Cooperativa Cafetera del Sur");
    EXPECT_FALSE(f.EdtEmpresaRegistro->styleSheet().isEmpty()) << "another company's record is marked";
    EXPECT_EQ(played.messages(),
              QStringList{"El registro mostrado es de la empresa 2; cambie la empresa a 2 para agregarle rangos."});
    EXPECT_EQ(dm().QryNmPdind->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(storedRanges(1).size(), kRangesOfCompany1);
    EXPECT_EQ(storedRanges(2), kCompany2);

    // The browse grid says whose each record is.
    f.showRecordView(false);
    settleEvents();
    DataSetModel* rows = f.DBGFrm->dataModel();
    ASSERT_EQ(rows->fieldAt(0)->FieldName(), "COD_EMPR");
    QStringList codes;
    for (int r = 0; r < rows->rowCount(); ++r)
        codes << rows->index(r, 0).data().toString();
    EXPECT_EQ(codes, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(f.EdtEmpresaRegistro->text(), "2 - Cooperativa Cafetera del Sur") << "under the grid as well";

    // With the selector on company 2 the same keys add the range.
    chooseCompany(2);
    settleEvents();
    EXPECT_TRUE(f.EdtEmpresaRegistro->styleSheet().isEmpty());
    f.showRecordView(true);
    settleEvents();
    played = play(f, "tab:DBGrid1 Ins '100' Tab '120' Tab '0' Tab '10' Tab '2' Return");
    EXPECT_EQ(played.messages(), QStringList());
    EXPECT_EQ(storedRanges(2), kCompany2 + QStringList{"100-120 0-10 t2"});
}

// --- the grids' columns -----------------------------------------------------------

// A cell too narrow for its text shows it whole as its tooltip; one that
// shows all of its text has none.
TEST_F(DataEntryTest, ACutCellShowsItsWholeTextAsItsTooltip)
{
    TFrmNmPInde& f = openRecordView(2);
    TVemoraDBgrid* g = f.DBGrid1;
    DataSetModel* m = g->dataModel();
    const int name = m->columnOf(dm().QryNmPdindDtfNmbRang);
    const int years = m->columnOf(dm().QryNmPdindINF_ANOS);
    ASSERT_EQ(g->columnWidth(name), 64) << "the given width";
    const auto tooltipAt = [&](int column) {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        const QPoint at = g->visualRect(m->index(0, column)).center();
        QHelpEvent help(QEvent::ToolTip, at, g->viewport()->mapToGlobal(at));
        QApplication::sendEvent(g->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tooltipAt(name), kType1Name);
    EXPECT_EQ(tooltipAt(years), "");
}

// The widths a clerk drags the titles to are the grid's next time, for that
// clerk; the command puts the given ones back, also for the ranges grid
// when it is given before the record view was first shown.
TEST_F(DataEntryTest, ColumnWidthsAreKeptPerUserUntilTheGivenOnesAreRestored)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.file(QStringLiteral("config")));
    int name = -1;
    const auto nameColumnWidth = [&](TFrmNmPInde& f) {
        name = f.DBGrid1->dataModel()->columnOf(dm().QryNmPdindDtfNmbRang);
        return f.DBGrid1->columnWidth(name);
    };
    const auto openAsHost = [&](const char* keys) -> TFrmNmPInde& {
        TFrmNmPInde& f = open(2);
        play(f, keys);
        EXPECT_TRUE(f.recordViewShown()) << keys;
        EXPECT_TRUE(f.DBGrid1 && f.DBGrid1->isVisible()) << keys;
        return f;
    };
    // Drags the title's right border 150 pixels to the right.
    const auto widenNameColumn = [&](TFrmNmPInde& f) {
        QHeaderView* h = f.DBGrid1->horizontalHeader();
        const QPoint border(h->sectionViewportPosition(name) + h->sectionSize(name) - 1, h->height() / 2);
        QTest::mousePress(h->viewport(), Qt::LeftButton, {}, border);
        QTest::mouseMove(h->viewport(), border + QPoint(75, 0));
        QTest::mouseMove(h->viewport(), border + QPoint(150, 0));
        QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, border + QPoint(150, 0));
    };
    {
        TFrmNmPInde& f = openAsHost("F6");
        ASSERT_EQ(nameColumnWidth(f), 64);
        widenNameColumn(f);
        EXPECT_EQ(nameColumnWidth(f), 214);
        // Moving to another record opens its ranges again: the width stays.
        play(f, "Alt+PgDown");
        EXPECT_EQ(nameColumnWidth(f), 214);
        unloadModule();
    }
    {
        TFrmNmPInde& f = openAsHost("F6");
        EXPECT_EQ(nameColumnWidth(f), 214) << "kept from the last session";
        const QSettings kept(QStringLiteral("Vemora"), QStringLiteral("columnas"));
        EXPECT_TRUE(kept.contains("FrmNmPInde/DBGrid1/DEMO")) << "kept for this user";
        play(f, "menu:Archivo1/RestaurarAnchos1");
        EXPECT_EQ(nameColumnWidth(f), 64);
        unloadModule();
    }
    {
        TFrmNmPInde& f = openAsHost("F6");
        EXPECT_EQ(nameColumnWidth(f), 64);
        widenNameColumn(f);
        EXPECT_EQ(nameColumnWidth(f), 214);
        unloadModule();
    }
    // Restored from the browse grid, before the record view was ever shown.
    {
        TFrmNmPInde& f = openAsHost("menu:Archivo1/RestaurarAnchos1 F6");
        EXPECT_EQ(nameColumnWidth(f), 64);
        unloadModule();
    }
    TFrmNmPInde& f = openAsHost("F6");
    EXPECT_EQ(nameColumnWidth(f), 64);
}

// --- the keys as the README names them --------------------------------------------

TEST_F(DataEntryTest, EveryMenuKeyReadsInTheMenuAsInTheReadmesKeyTable)
{
    TFrmNmPInde& f = open(1);
    QFile readme(QStringLiteral(VEMORA_README));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const QString table = text.mid(text.indexOf("| keys | what they do |"));
    int keyed = 0;
    for (QMenu* menu : {f.Archivo1, f.Registro1})
        for (QAction* a : menu->actions()) {
            if (a->shortcut().isEmpty())
                continue;
            ++keyed;
            const QString shown = a->text().section(QLatin1Char('\t'), 1);
            EXPECT_FALSE(shown.isEmpty()) << a->objectName().toStdString();
            const QRegularExpression inTable("\\|[^|\\n]*(^|[ ,(])" + QRegularExpression::escape(shown)
                                                 + "([ ,)]|$)[^|\\n]*\\|",
                                             QRegularExpression::MultilineOption);
            EXPECT_TRUE(inTable.match(table).hasMatch())
                << a->objectName().toStdString() << ": " << shown.toStdString();
        }
    EXPECT_GE(keyed, 15);
    EXPECT_EQ(f.Cancelar1->text().section(QLatin1Char('\t'), 1), "Ctrl+Mayús+Retroceso");
}

// The preview's export proposes the report's title and company, not the
// name of the report in the code.
TEST_F(DataEntryTest, TheReportsExportProposesItsTitleAndCompany)
{
    TFrmNmPInde& f = openRecordView(2);
    QStringList proposed;
    const auto answerWas =
        vreport::ReportPreview::setFileAnswer([&](const QString&, const QString&, const QString& file, bool) {
            proposed << QFileInfo(file).fileName();
            return QString();   // the clerk cancels the file dialog
        });
    const auto hookWas = vreport::ReportPreview::setShowHook([&](vreport::ReportPreview& p) {
        p.exportWith(dm().frxPDFExport1->name());
        p.saveReport();
        p.reject();
    });
    const KeyScript played = play(f, "Ctrl+P");
    vreport::ReportPreview::setShowHook(hookWas);
    vreport::ReportPreview::setFileAnswer(answerWas);
    EXPECT_EQ(played.messages(), QStringList());
    EXPECT_EQ(proposed, (QStringList{"Parámetros de Indemnización - Cooperativa Cafetera del Sur.pdf",
                                     "Parámetros de Indemnización - Cooperativa Cafetera del Sur.vrp"}));
}

// --- the record's history -----------------------------------------------------------

// The history names the fields by their labels and writes dates as the form
// does, one format for the stamp and the values alike.
TEST_F(DataEntryTest, TheHistoryShowsLabelsAndTheFormsDateFormat)
{
    TFrmNmPInde& f = openRecordView(2);
    QStringList rows;
    const HistoryDialogHook was = setHistoryDialogHook([&](HistoryDialog& d) {
        for (int r = 0; r < d.table()->rowCount(); ++r) {
            QStringList cells;
            for (int c = 1; c < 6; ++c)
                cells << d.table()->item(r, c)->text();
            rows << cells.join(" | ");
        }
    });
    const KeyScript played = play(f, "tab:DBEdtLIM_SMLV Ctrl+A '300' tab:DBEdtFEC_UNO1 '15/02/2025' Ctrl+G Ctrl+H");
    setHistoryDialogHook(was);
    EXPECT_EQ(played.messages(), QStringList());
    const QString stamp = FormatDateTime(formatSettings().shortDateFormat, Now());   // today's date
    const QStringList expected = {"Modificación | Limite UVT Retención | 204 | 300",
                                  "Modificación | Fecha Rango 1 | 01/01/2024 | 15/02/2025"};
    for (const QString& e : expected) {
        bool found = false;
        for (const QString& r : rows)
            found = found || (r.startsWith(stamp) && r.endsWith(e));
        EXPECT_TRUE(found) << e.toStdString() << " in:\n" << rows.join("\n").toStdString();
    }
    for (const QString& r : rows)
        EXPECT_FALSE(r.contains(QRegularExpression("\\b[A-Z]{3}_[A-Z0-9]{4}\\b")))
            << "a column name: " << r.toStdString();
}

// A text a field of the record view refuses names the field, as the
// grid's cells do.
TEST_F(DataEntryTest, ARefusedTextInTheRecordViewNamesItsField)
{
    TFrmNmPInde& f = openRecordView(2);
    const KeyScript played = play(f, "tab:DBEdtPOR_RETE Ctrl+A 'abc' Ctrl+G");
    ASSERT_FALSE(played.messages().isEmpty());
    EXPECT_EQ(played.messages().first(),
              "Porcentaje de Retención Excedido: 'abc' no es un valor de punto flotante válido.");
    EXPECT_EQ(storedPercent(2), 20);
    dm().QryNmPInde->cancel();
}

// --- the locale ------------------------------------------------------------------

TEST_F(DataEntryTest, UnderAColombianLocaleDatesHaveFourDigitYearsAndTheCommaStaysDecimal)
{
    formatSettings() = formatSettingsOf(QLocale(QStringLiteral("es_CO")));
    TFrmNmPInde& f = openRecordView(2);
    EXPECT_EQ(f.DBEdtFEC_UNO1->text(), "01/01/2024");
    EXPECT_EQ(f.DBEHora->text(), "01/01/2024 12:00:00");
    DataSetModel* rows = f.DBGFrm->dataModel();
    const int fecUno = rows->columnOf(dm().QryNmPIndeFEC_UNO1);
    EXPECT_EQ(rows->index(rows->currentRow(), fecUno).data().toString(), "01/01/2024");

    const KeyScript played = play(f, "tab:DBEdtPOR_RETE '20,5' tab:DBEdtFEC_UNO1 '15/02/2025' Ctrl+G");
    EXPECT_EQ(played.messages(), QStringList());
    EXPECT_EQ(storedPercent(2), 20.5);
    EXPECT_EQ(f.DBEdtFEC_UNO1->text(), "15/02/2025");
    EXPECT_EQ(dm().QryNmPIndeFEC_UNO1->AsDateTime().value, double(EncodeDate(2025, 2, 15)));
    resetFormatSettingsFromLocale();
}

}   // namespace
