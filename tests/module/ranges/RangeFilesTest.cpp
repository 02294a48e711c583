/*
 * Checks how the ranges grid goes out to a spreadsheet, how a file comes back through the preview,
 * and how the table of a past day is rebuilt from the history. The file dialogs are answered by a
 * handler given to setRangeFileAnswer, which stays in force until TearDown clears it. The import
 * preview is modal, so its checks run from a timer inside the dialog's own event loop. Results are
 * judged on both sides: the client dataset for the grid, and the recorded requests and the store
 * itself for what the server was asked and kept.
 */
#include "DataSetModel.h"
#include "EditorFixture.h"
#include "RecordedMessages.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "TVDBEdit.h"
#include "TVemoraDBgrid.h"
#include "Database.h"
#include "StoreAdmin.h"
#include "data/DNmPinde.h"
#include "editor/UNmPInde.h"
#include "ranges/RangeFiles.h"
#include "ranges/RangeFinderDialog.h"
#include "ranges/RangeHistoryDialog.h"
#include "ranges/RangeImport.h"
#include "ranges/RangeImportDialog.h"
#include "ranges/RangeSheet.h"
#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// Rows given to sheet() follow this order, so {0.0, 1.0, 10.0, 999.0, 3, "", 1} reads as years 0
// to 1, SMLV 10 to 999, type 3, no name, date rule 1. The export must write the same titles.
const QStringList kTitles = {
    "Año Inicial", "Año Final", "SMLV Inicial", "SMLV Final", "Cod. Rango Indemnización", "Nombre Rango Indemnización",
    "Rango Fecha"};

// Company 2 of the seed: (0–1, 0–10, type 1, rule 1), (1–99, 0–10, type 2,
// rule 2), (1–99, 10–999, type 3, rule 3); types 1 to 3.
class RangeFilesTest : public EditorFixture
{
protected:
    // The export test's handler holds references to local variables, so it must be gone before
    // another test can ask for a file.
    void TearDown() override
    {
        setRangeFileAnswer({});
        EditorFixture::TearDown();
    }

    TFrmNmPInde& open(int company)
    {
        TFrmNmPInde& f = loadAsHost(company);
        f.show();
        f.showRecordView(true);
        QApplication::processEvents();
        return f;
    }

    static QAction* command(TFrmNmPInde& f, const char* name)
    {
        auto* a = f.findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }

    // Answers the open dialog with the file and runs `whilePreview` on the
    // preview once it is up (it must close it).
    void import(TFrmNmPInde& f, const QString& file, const std::function<void(RangeImportDialog&)>& whilePreview)
    {
        setRangeFileAnswer([file](const QString&, const QString&, const QString&, bool save) {
            EXPECT_FALSE(save);
            return file;
        });
        bool shown = false;
        // trigger() does not return while the preview is open, so the checks are queued beforehand
        // and run on the first pass of the modal loop. A failed ASSERT in here leaves only the
        // lambda; `shown` then stays false and the check after trigger() reports it.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<RangeImportDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            shown = true;
            whilePreview(*d);
            // A refused import leaves the preview up, and trigger() would then never come back.
            if (d->isVisible())
                d->reject();
        });
        command(f, "ImportarRangos1")->trigger();
        // Without this, an import that opened no preview would skip its checks and still pass.
        EXPECT_TRUE(shown);
    }

    QString sheet(const QString& name, const QList<QVariantList>& rows)
    {
        const QString file = dir.file(name);
        writeSheet(file, kTitles, rows);
        return file;
    }

    // count covers all the rows that match; user, state and time are the stamp of the row read
    // last, and stay empty or 0 when nothing matches.
    struct Stored
    {
        int count;
        QString user, state;
        double time;
    };
    // Reads the table past the client dataset, so it shows what the server kept even where the
    // grid says otherwise. The lower year bound is matched exactly.
    Stored storedRanges(int company, double infAnos)
    {
        appserver::StoreAdmin admin(store);
        Stored s{0, {}, {}, 0};
        auto& st = admin.db().cached(
            QStringLiteral("SELECT ACT_USUA, ACT_ESTA, ACT_HORA FROM NM_PDIND WHERE COD_EMPR = ? AND INF_ANOS = ?"));
        st.bind(1, company);
        st.bind(2, infAnos);
        while (st.step()) {
            ++s.count;
            s.user = st.value(0, appserver::FieldType::String).toString();
            s.state = st.value(1, appserver::FieldType::String).toString();
            s.time = st.value(2, appserver::FieldType::DateTime).toDouble();
        }
        st.reset();
        return s;
    }
};

}   // namespace

TEST(RangeSheet, ReadsWhatSpreadsheetsWrite)
{
    TestDir dir;
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QStringList firstRow;
    };
    // One case for each separator: semicolon with a byte-order mark and CRLF, comma with a quoted
    // comma inside a field, and tab in a single-byte encoding, where \xf1 is ñ but no valid UTF-8.
    // The semicolon in "Año;x" must not split the tab-separated field. The byte-order mark is a
    // literal of its own because A is a hex digit: joined to the title, \xBFA would be read as one
    // escape.
    const QList<Case> cases = {
        {"utf8.csv",
         "\xEF\xBB\xBF"
         "Año Inicial;Año Final\r\n0,5;\"1\"\r\n",
         {"0,5", "1"}},
        {"comma.csv", "A,B\n\"dos, tres\",4\n", {"dos, tres", "4"}},
        {"windows.csv", "A\tB\nA\xf1o;x\t2\n", {QString::fromUtf8("Año;x"), "2"}},
    };
    for (const Case& c : cases) {
        QFile f(dir.file(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closed before reading, so that no bytes are still in the buffer when readSheet opens the
        // file by name.
        f.close();
        const SheetTable t = readSheet(f.fileName());
        ASSERT_EQ(t.rows.size(), 1) << c.name;
        EXPECT_EQ(t.rows[0], c.firstRow) << c.name;
    }
    // What this module writes, it reads back, in both formats.
    for (const char* name : {"back.xlsx", "back.csv"}) {
        writeSheet(dir.file(name), kTitles,
                   {{0.0, 1.5, 0.0, 10.0, 2, "Año uno", 1}, {1.0, 99.0, QVariant(), 10.0, 3, "", QVariant()}});
        const SheetTable t = readSheet(dir.file(name));
        EXPECT_EQ(t.titles, kTitles) << name;
        ASSERT_EQ(t.rows.size(), 2) << name;
        double v = 0;
        // Compared as a number, so the test does not depend on the decimal sign that was written.
        ASSERT_TRUE(parseClerkNumber(t.rows[0][1], &v));
        EXPECT_EQ(v, 1.5) << name;
        EXPECT_EQ(t.rows[0][5], "Año uno") << name;
        // The empty cell stands between 99 and 10. A reader that skipped it would move the 10 into
        // this place and shift the rest of the row.
        EXPECT_TRUE(t.rows[1].value(2).isEmpty()) << name;
    }
    QFile junk(dir.file("junk.xlsx"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a zip");
    junk.close();
    try {
        readSheet(junk.fileName());
        ADD_FAILURE() << "a file that is no workbook is read";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(),
                  "No se pudo leer el archivo junk.xlsx: no es un libro .xlsx (no se puede abrir como zip).");
    }
}

TEST_F(RangeFilesTest, ExportWritesTheGridWithItsTitlesUnderAProposedName)
{
    TFrmNmPInde& f = open(2);
    QString proposed;
    const QString file = dir.file("exportados.xlsx");
    setRangeFileAnswer([&](const QString&, const QString&, const QString& p, bool save) {
        EXPECT_TRUE(save);
        proposed = p;
        return file;
    });
    command(f, "ExportarRangos1")->trigger();
    EXPECT_EQ(QFileInfo(proposed).fileName(), "Rangos de indemnización - Cooperativa Cafetera del Sur.xlsx");
    const SheetTable t = readSheet(file);
    EXPECT_EQ(t.titles, kTitles);
    ASSERT_EQ(t.rows.size(), 3);
    EXPECT_EQ(t.rows[2], (QStringList{"1", "99", "10", "999", "3", "Primer año, 10 SMLV o más", "3"}));
}

TEST_F(RangeFilesTest, AnImportWithARefusedRowIsRefusedWholeWithEveryReason)
{
    TFrmNmPInde& f = open(2);
    const QString file = sheet("mezcla.xlsx", {
                                                  {0.0, 1.0, 10.0, 999.0, 3, "", 1},   // fills the gap
                                                  {1.0, 99.0, 0.0, 10.0, 2, "", 2},   // the second range again
                                                  {5.0, 2.0, 0.0, 10.0, 9, "", 4},   // three faults
                                              });
    const int before = DtmNmPInde->QryNmPdind->recordCount();
    recordRequests();
    import(f, file, [&](RangeImportDialog& d) {
        const ImportPreview& p = d.preview();
    ASSERT_EQ(p.rows.size(), 3);
    EXPECT_EQ(p.rows[0].status, ImportRow::Status::Add);
    EXPECT_EQ(p.rows[1].status, ImportRow::Status::Duplicate);
    EXPECT_EQ(p.rows[1].reason, "Ya existe un rango con la misma clave (fila 2 de la grilla: años 1 a 99, SMLV 0 a "
                                "10, tipo 2).");
    EXPECT_EQ(p.rows[2].status, ImportRow::Status::Invalid);
    // The row's bounds, 5 over 2, are not part of this text. The second file shows their message
    // alone, since its type 1 and date rule 1 are both valid.
    EXPECT_EQ(p.rows[2].reason, "El tipo de indemnización 9 no existe en la empresa; «Rango Fecha» debe ser 1, 2 o "
                                "3: «4».");
    EXPECT_EQ(d.rows()->item(2, 8)->text(), p.rows[2].reason);
    EXPECT_FALSE(d.applyButton()->isEnabled());
    // The table as it would stand: the gap closed.
    bool gap = false;
    // The coverage counts the acceptable rows even though the file is refused: the first row,
    // years 0 to 1 by SMLV 10 to 999, is exactly the gap of the seed.
    for (const auto& finding : p.coverage)
        gap = gap || finding.kind == ranges::CoverageFinding::Kind::Gap;
    EXPECT_FALSE(gap);
    // The button is disabled, so the click must do nothing; the checks after the import confirm
    // that no request went out.
    QTest::mouseClick(d.applyButton(), Qt::LeftButton);
});
EXPECT_EQ(DtmNmPInde->QryNmPdind->recordCount(), before);
EXPECT_FALSE(recorder->requests.contains("apply DtsPNmPdind"));
EXPECT_EQ(storedRanges(2, 0).count, 1) << "nothing of the file is stored";

// Inverted bounds are refused with the values.
const QString inverted = sheet("invertido.csv", {{5.0, 2.0, 0.0, 10.0, 1, "", 1}});
    import(f, inverted, [&](RangeImportDialog& d) {
        ASSERT_EQ(d.preview().rows.size(), 1);
    EXPECT_EQ(d.preview().rows[0].reason, "Límites invertidos: «Año Inicial» 5 es mayor que «Año Final» 2.");
    });
    }

    TEST_F(RangeFilesTest, ACleanImportIsOneChangeStampedLikeAnyNewRange)
    {
        TFrmNmPInde& f = open(2);
        const QString file =
            sheet("limpio.csv", {{0.0, 1.0, 10.0, 500.0, 3, "", 1}, {0.0, 1.0, 500.0, 999.0, 3, "", 1}});
        recordRequests();
    import(f, file, [&](RangeImportDialog& d) {
        EXPECT_TRUE(d.applyButton()->isEnabled());
    QTest::mouseClick(d.applyButton(), Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(recorder->requests.count("apply DtsPNmPdind"), 1) << recorder->requests.join('\n').toStdString();
    EXPECT_EQ(recorder->requests.count("call BuscarFechaServidor"), 2) << "each row stamped by the record rules";
    EXPECT_EQ(DtmNmPInde->QryNmPdind->recordCount(), 5);
    const Stored s = storedRanges(2, 0);
    // The seed's one range from year 0 and the two imported ones.
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(s.user, "DEMO");
    EXPECT_EQ(s.state, "A");
    // Times are counted in days, so 1.0 / 86400 allows one second between the stored stamp and the
    // server's answer.
    EXPECT_NEAR(s.time, recorder->answers.value("BuscarFechaServidor").toDouble(), 1.0 / 86400);

    // All or nothing: a row the server refuses (another clerk stored its
    // key meanwhile) takes the whole file back out of the grid.
    const QString second =
        sheet("segundo.csv", {{99.0, 100.0, 0.0, 10.0, 1, "", 1}, {99.0, 100.0, 10.0, 20.0, 1, "", 1}});
    RecordedMessages messages;
    import(f, second, [&](RangeImportDialog& d) {
        // Stored while the preview is already up, so the preview's own search for duplicates has
        // passed and only the server can refuse. The key equals that of the file's second row; the
        // first row is acceptable by itself, which is what shows that it is taken back too.
        appserver::StoreAdmin(store).runScript(
            "INSERT INTO NM_PDIND (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, "
            "COD_RANG, RAN_FECH, RMT_PDIN) VALUES ('OTRO', 45292.5, 'A', 2, 99, 100, 10, 20, 1, 1, 900);");
    QTest::mouseClick(d.applyButton(), Qt::LeftButton);
    EXPECT_TRUE(d.isVisible()) << "the refusal leaves the preview up";
    });
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0],
              "Ya existe un rango con Año Inicial 99, Año Final 100, SMLV Inicial 10, SMLV Final 20 y rango 1.");
    EXPECT_EQ(DtmNmPInde->QryNmPdind->recordCount(), 5);
    EXPECT_EQ(storedRanges(2, 99).count, 1) << "only the other clerk's range";
    }

    // The table at a date is rebuilt from the history that real edits wrote:
    // a bound typed in the grid and a new withholding limit ten days ago, then
    // today a range imported and another deleted.
    TEST_F(RangeFilesTest, TheTableAtADateIsTodaysWithTheLaterChangesUndone)
    {
        TFrmNmPInde& f = open(2);
        SClientDataSet* ranges = DtmNmPInde->QryNmPdind;
        TVemoraDBgrid* g = f.DBGrid1;
        ranges->first();
        g->setFocus();
        g->setCurrentIndex(g->dataModel()->index(0, g->dataModel()->columnOf(ranges->FieldByName("SUP_SMLV"))));
        // F2 opens the cell's editor, the first Return hands its text to the record, and the
        // second, sent to the grid, posts the row. The dsBrowse check confirms the post.
        QTest::keyClick(g, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(g->indexWidget(g->currentIndex()));
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, "12");
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        QTest::keyClick(g, Qt::Key_Return);
        ASSERT_EQ(ranges->State(), TDataSetState::dsBrowse);
        f.DBEdtLIM_SMLV->setFocus();
        f.DBEdtLIM_SMLV->selectAll();
        QTest::keyClicks(f.DBEdtLIM_SMLV, "300");
        DtmNmPInde->QryNmPInde->post();
        // Moves every history entry written so far ten days back, so both edits must be posted by
        // now. The import and the deletion come after it and keep today's date.
        appserver::StoreAdmin(store).runScript("UPDATE GN_HISTO SET ACT_HORA = ACT_HORA - 10;");

    import(f, sheet("hoy.csv", {{0.0, 1.0, 12.0, 999.0, 3, "", 1}}),
           [](RangeImportDialog& d) { QTest::mouseClick(d.applyButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(ranges->Locate("INF_ANOS;INF_SMLV", {1.0, 10.0}));
    ranges->deleteRecord();
    ASSERT_EQ(ranges->recordCount(), 3);

    command(f, "RangosFecha1")->trigger();
    // This dialog is not modal: trigger() returns with it open, and it is found among the form's
    // children.
    auto* d = f.findChild<RangeHistoryDialog*>();
    ASSERT_NE(d, nullptr);
    using Mark = RangeHistoryDialog::Mark;
    const auto column = [](const QTableWidget* t, int row, int c) { return t->item(row, c)->text(); };
    struct Case
    {
        int daysBack;
        QStringList firstRangeThen;   // bounds and type of the dated table's first range
        int rangesThen;
        QString limitThen;
        QList<Mark> marksThen;
    };
    // Twenty days back nothing had happened: the first range still ends at 10 SMLV (Changed, now
    // 12), the second is untouched, and the third has since been deleted (Gone). Five days back
    // the edits were made, so the first range equals today's. Today the imported range stands in
    // for the deleted one, which is why the count is 3 each time.
    const QList<Case> cases = {
        {20, {"0", "1", "0", "10", "1"}, 3, "204", {Mark::Changed, Mark::None, Mark::Gone}},
        {5, {"0", "1", "0", "12", "1"}, 3, "300", {Mark::None, Mark::None, Mark::Gone}},
        {0, {"0", "1", "0", "12", "1"}, 3, "300", {Mark::None, Mark::None, Mark::None}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.daysBack);
        d->date()->setDate(QDate::currentDate().addDays(-c.daysBack));
        QApplication::processEvents();
        const QTableWidget* then = d->rangesThen();
        ASSERT_EQ(then->rowCount(), c.rangesThen);
        QStringList first;
        for (int col = 0; col < 5; ++col)
            first << column(then, 0, col);
        EXPECT_EQ(first, c.firstRangeThen);
        for (int row = 0; row < c.marksThen.size(); ++row)
            EXPECT_EQ(RangeHistoryDialog::markOf(then, row), c.marksThen[row]) << "row " << row;
        EXPECT_EQ(column(d->record(), 0, 1), c.limitThen);
        EXPECT_EQ(column(d->record(), 0, 2), "300");
        // Dates read as the record view shows them.
        EXPECT_EQ(column(d->record(), 2, 2), DtmNmPInde->QryNmPIndeFEC_UNO1->DisplayText());
    }
    // Today's side marks the range imported since ten days ago.
    d->date()->setDate(QDate::currentDate().addDays(-5));
    bool added = false;
    for (int row = 0; row < d->rangesNow()->rowCount(); ++row)
        added = added || RangeHistoryDialog::markOf(d->rangesNow(), row) == Mark::Added;
    EXPECT_TRUE(added);

    // The finder answers for that day: 11 SMLV in the first year fell in the
    // first range ten days ago, in none before.
    for (int daysBack : {5, 20}) {
        d->date()->setDate(QDate::currentDate().addDays(-daysBack));
        d->findAtDate();
        auto finders = d->findChildren<RangeFinderDialog*>();
        ASSERT_FALSE(finders.isEmpty());
        // The finder of the first pass may still be a child after close(), so the one opened last
        // is taken.
        RangeFinderDialog* finder = finders.last();
        finder->years()->setText("0,5");
        finder->smlv()->setText("11");
        QTest::keyClick(finder->smlv(), Qt::Key_Return);
        // Five days back the first range ends at 12 SMLV and holds 11; twenty days back it ends at
        // 10, and 11 falls in the gap above it. The answer's second line must name row 1 in the
        // first case only.
        EXPECT_EQ(finder->answer().value(1).startsWith("Se aplica la fila 1"), daysBack == 5)
            << finder->answer().join('\n').toStdString();
        finder->close();
    }
    }
