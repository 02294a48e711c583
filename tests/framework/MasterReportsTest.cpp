/*
 * Checks what the master form makes of its grid on paper and in files: the listing behind the
 * report and print commands, and the xlsx and csv exports. The fixture fills the store with ranges
 * of predictable values, sets Spanish formats and installs two hooks: one keeps each prepared
 * report and closes the preview, the other answers the export's file question with exportTo. A
 * test creates a form, fires a command and reads the kept report or the written file. Extra rows
 * must be added before the form is created, because that is when its dataset opens. TearDown
 * undoes the hooks and the process-wide settings.
 */
#include "Application.h"
#include "DateTime.h"
#include "Dialogs.h"
#include "FileBytes.h"
#include "RecordedMessages.h"
#include "FormaMaestro.h"
#include "FormatSettings.h"
#include "GridExport.h"
#include "MasterFormFixture.h"
#include "OutputReaders.h"
#include "Printer.h"
#include "ReportPreview.h"
#include "SClientDataSet.h"
#include "SDataSource.h"
#include "StoreAdmin.h"
#include "TVSDBQbe.h"
#include "TVemoraDBgrid.h"
#include "TempDir.h"
#include "Ugnnorma.h"
#include <QAction>
#include <QDir>
#include <QRegularExpression>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace appserver;
using vreport::ReportPreview;

namespace {

const QString kTitle = QStringLiteral("Rangos [prueba] - Rangos de Indemnización");

// Ranges of company 1 numbered 1000 + i for i from first on: a user that
// needs quoting in a CSV for i = 2, one that a spreadsheet would take for a
// formula for i = 3, every stamp at noon of 2024-01-01.
QString rangesScript(int first, int count)
{
    // Here %1 is count and %2 is first. The recursion ends at first + count - 1, so (1, 3) gives
    // rows 1 to 3 and (4, 150) gives rows 4 to 153. Row 1 comes out as number 1001, user U1, years
    // 101 to 102 and a lower limit of 0.5.
    return QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT %2 UNION ALL SELECT i + 1 FROM n WHERE i < %2 + %1 - 1) "
               "INSERT INTO NM_PDIND (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, "
               "SUP_SMLV, COD_RANG, RAN_FECH, RMT_PDIN) "
               "SELECT CASE i WHEN 2 THEN 'A;\"B\"' WHEN 3 THEN '=U3' ELSE 'U' || i END, 45292.5, 'A', 1, 100 + i, 101 + i, "
               "0.5 * i, 0.5 * i + 0.5, 1, 1, 1000 + i FROM n;")
        .arg(count)
        .arg(first);
}

// The condition keeps to the rows rangesScript adds, numbered from 1001 on, and the order makes
// the first lines and cells predictable. INF_ANOS is fetched although kColumns leaves it out, so
// the outputs have to follow the grid's columns and not the dataset's fields.
const QString kRangesQuery =
    QStringLiteral("SELECT RMT_PDIN, ACT_USUA, INF_ANOS, SUP_ANOS, INF_SMLV, ACT_HORA FROM NM_PDIND "
                   "WHERE RMT_PDIN > 1000 ORDER BY RMT_PDIN");

// A read-only window over the added ranges: its grid shows four or five of
// the columns with titles of its own, and "años" after the upper years.
class RangesForm : public TfrmFormaMaestro
{
public:
    explicit RangesForm(QVector<TVemoraGridColumn> columns)
    {
        setWindowTitle(kTitle);
        DCOMCnction->setServerGUID(QStringLiteral("{14B17789-3B55-4642-B671-204E3665E5D5}"));
        DCOMCnction->setServerName(QStringLiteral("VNmPinde.VNmPindeDMR"));
        Qry = new SClientDataSet(this);
        Qry->setProviderName(QStringLiteral("DtsPTemporal"));
        Qry->setRemoteServer(DCOMCnction);
        Qry->setCommandText(kRangesQuery);
        DBGFrm->setColumns(columns);
    }

    void FormCreate() override
    {
        dtsFrm->setDataSet(Qry);
        DBQbe1->SetDataset(Qry);
        TfrmFormaMaestro::FormCreate();
        // Labels and OnGetText are set after the base call because they go on the fields of the
        // dataset which that call opens. refreshTitles then has the grid take up the new labels,
        // which also head the listing and the exports.
        const struct
        {
            const char* field;
            const char* label;
        } labels[] = {{"RMT_PDIN", "Número"},     {"ACT_USUA", "Usuario"},    {"INF_ANOS", "Años desde"},
                      {"SUP_ANOS", "Años hasta"}, {"INF_SMLV", "Desde SMLV"}, {"ACT_HORA", "Hora"}};
        for (const auto& l : labels)
            Qry->FieldByName(QString::fromLatin1(l.field))->setDisplayLabel(QString::fromUtf8(l.label));
        // Makes the shown text differ from the stored value, 102 becoming "102 años", so the tests
        // can tell which of the two an output uses.
        Qry->FieldByName(QStringLiteral("SUP_ANOS"))->OnGetText = [](TField& f, QString& text, bool) {
            text = QStringLiteral("%1 años").arg(f.AsInteger());
        };
        DBGFrm->refreshTitles();
    }

    // Counts before passing on to the base, so a test can tell that the button reached this
    // override.
    void SpdBttnReportesClick() override
    {
        ++reportCommands;
        TfrmFormaMaestro::SpdBttnReportesClick();
    }

    SClientDataSet* Qry;
    int reportCommands = 0;
};

TVemoraGridColumn column(const char* field, int width)
{
    TVemoraGridColumn c;
    c.FieldName = QString::fromLatin1(field);
    c.Width = width;
    return c;
}

const QVector<TVemoraGridColumn> kColumns = {column("RMT_PDIN", 60), column("ACT_USUA", 90), column("SUP_ANOS", 80),
                                             column("INF_SMLV", 80), column("ACT_HORA", 140)};

using Messages = RecordedMessages;

struct Cell
{
    QString type;   // the cell's t attribute ("" for a number)
    QString style;   // its s attribute
    QString value;   // <v> or the inline text
};

// The cells of the first sheet of a workbook, by reference ("B2").
std::map<QString, Cell> sheetCells(const QString& file)
{
    // The values stay raw XML text with entities undecoded, so an expected value containing an
    // ampersand would have to be written in its escaped form.
    const QString xml = QString::fromUtf8(unzipEntry(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    std::map<QString, Cell> cells;
    static const QRegularExpression cellRe(QStringLiteral("<c r=\"([A-Z]+[0-9]+)\"([^>]*)>(.*?)</c>"));
    static const QRegularExpression attrRe(QStringLiteral("(\\w+)=\"([^\"]*)\""));
    static const QRegularExpression valueRe(QStringLiteral("<(?:v|t[^>]*)>([^<]*)</"));
    for (auto it = cellRe.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        Cell c;
        // The t attribute goes to type and s to style. Any other attribute lands in value, which
        // does no harm because the statement after the loop overwrites it.
        for (auto a = attrRe.globalMatch(m.captured(2)); a.hasNext();) {
            const auto am = a.next();
            (am.captured(1) == "t" ? c.type : am.captured(1) == "s" ? c.style : c.value) = am.captured(2);
        }
        c.value = valueRe.match(m.captured(3)).captured(1);
        cells[m.captured(1)] = c;
    }
    return cells;
}

class MasterReportsTest : public MasterFormTest
{
protected:
    void SetUp() override
    {
        MasterFormTest::SetUp();
        // Needs the store the base has just created. These are ranges 1001 to 1003, and they
        // belong to company 1, hence the login below.
        StoreAdmin(store).runScript(rangesScript(1, 3));
        login("ana", kPassword, "1");

        // The user's regional settings: Spanish numbers and dates.
        savedFormats = formatSettings();
        // These settings are shared by the whole process, so the copy saved above goes back in
        // TearDown; otherwise later tests would run with Spanish formats.
        formatSettings().decimalSeparator = QLatin1Char(',');
        formatSettings().dateSeparator = QLatin1Char('/');
        formatSettings().timeSeparator = QLatin1Char(':');
        formatSettings().shortDateFormat = QStringLiteral("dd/mm/yyyy");
        formatSettings().longTimeFormat = QStringLiteral("hh:nn:ss");
        savedOrientation = Printer().orientation();
        Printer().setOrientation(QPageLayout::Portrait);

        // Keeps a copy of the report, which outlives the preview, and then rejects the dialog so
        // that the command returns without a user.
        ReportPreview::setShowHook([this](ReportPreview& p) {
            shown.push_back(p.report());
            p.reject();
        });
        // Captures the fixture and not a path, so the answer is whatever exportTo holds when the
        // export asks.
        TfrmFormaMaestro::setExportFileAnswer(
            [this](const QString&, const QString&, const QString&) { return exportTo; });
    }
    void TearDown() override
    {
        // The hooks point to this fixture object, which is destroyed after the test, so they must
        // not stay installed.
        ReportPreview::setShowHook({});
        TfrmFormaMaestro::setExportFileAnswer({});
        Printer().setSetupAnswer({});
        Printer().setOrientation(savedOrientation);
        formatSettings() = savedFormats;
        MasterFormTest::TearDown();
    }

    std::unique_ptr<RangesForm> created(const QVector<TVemoraGridColumn>& columns = kColumns)
    {
        auto form = std::make_unique<RangesForm>(columns);
        form->FormCreate();
        return form;
    }

    // Numbering goes on from 4, after the three rows of SetUp, so 150 more make 153. Call it
    // before created(), which opens the dataset.
    void addRanges(int count) { StoreAdmin(store).runScript(rangesScript(4, count)); }

    QByteArray exported(RangesForm& form, const QString& name)
    {
        // The path has to be set before the action runs, because the hook reads it during the
        // trigger.
        exportTo = out.file(name);
        form.Exportar->trigger();
        return readFile(exportTo);
    }

    TestDir out;   // where the exports go
    QString exportTo;
    std::vector<vreport::PreparedReport> shown;
    FormatSettings savedFormats;
    QPageLayout::Orientation savedOrientation = QPageLayout::Portrait;
};

// Compares the whole text of a run and gives the first match in band order, or null. The pointer
// leads into page, so it is valid only as long as that page.
const vreport::TextRun* textRun(const vreport::PreparedPage& page, const QString& text)
{
    for (const auto& band : page.bands)
        for (const auto& item : band.items)
            if (const auto* t = std::get_if<vreport::TextRun>(&item); t && t->text == text)
                return t;
    return nullptr;
}

}   // namespace

TEST_F(MasterReportsTest, TheReportsButtonListsTheGridOnEveryPageAndPutsTheCursorBack)
{
    addRanges(150);
    auto form = created();
    // Record 5 is neither the first nor the last, so a cursor left at either end by the listing
    // would be noticed.
    form->Qry->setRecNo(5);

    form->SpdBttnReportes->click();

    EXPECT_EQ(form->reportCommands, 1) << "the button runs the form's own version of the command";
    ASSERT_EQ(shown.size(), 1u);
    const vreport::PreparedReport& report = shown.front();
    ASSERT_GT(report.pageCount(), 1);
    const QString today = FormatDateTime(QStringLiteral("dd/mm/yyyy"), Date());
    for (int i = 0; i < report.pageCount(); ++i) {
        SCOPED_TRACE(i);
        const QString texts = report.pageText(i);
        for (const QString& expected :
             {kTitle, QStringLiteral("Industrias Andinas S.A.S."), "Fecha: " + today, QStringLiteral("Número"),
              QStringLiteral("Usuario"), QStringLiteral("Años hasta"), QStringLiteral("Desde SMLV"),
              QStringLiteral("Hora"), QStringLiteral("Página %1 de %2").arg(i + 1).arg(report.pageCount())})
            EXPECT_TRUE(texts.contains(expected)) << expected.toStdString() << "\n" << texts.toStdString();
        EXPECT_LT(report.pages[size_t(i)].size.width(), report.pages[size_t(i)].size.height()) << "portrait";
    }
    // The first row as the grid shows it: numbers to the right, texts to the left.
    const vreport::PreparedPage& first = report.pages.front();
    const QStringList lines = report.pageText(0).split('\n');
    // Each text of the page is a line of its own, so the five lines from 1001 on are the cells of
    // the first row. The limit reads 0,5 because of the decimal comma set in SetUp.
    const auto at = lines.indexOf("1001");
    ASSERT_GE(at, 0) << report.pageText(0).toStdString();
    EXPECT_EQ(lines.mid(at, 5), QStringList({"1001", "U1", "102 años", "0,5", "01/01/2024 12:00:00"}));
    ASSERT_TRUE(textRun(first, "1001"));
    EXPECT_TRUE(textRun(first, "1001")->alignment & Qt::AlignRight);
    EXPECT_TRUE(textRun(first, "U1")->alignment & Qt::AlignLeft);
    EXPECT_TRUE(report.pageText(report.pageCount() - 1).contains("Registros: 153"));
    // The cursor walked every record and came back.
    EXPECT_EQ(form->Qry->recNo(), 5);
}

TEST_F(MasterReportsTest, ColumnsShareTheWidthInProportionAndTurnTheSheetWhenTheyDoNotFit)
{
    // The columns are w, 2w and w wide: 100 makes 400 in all, which fits the upright sheet, and
    // 300 makes 1200, which does not.
    const struct
    {
        int width;
        bool landscape;
    } cases[] = {{100, false}, {300, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        shown.clear();
        auto form =
            created({column("RMT_PDIN", c.width), column("ACT_USUA", 2 * c.width), column("INF_SMLV", c.width)});
        form->SpdBttnReportes->click();
        ASSERT_EQ(shown.size(), 1u);
        const vreport::PreparedPage& page = shown.front().pages.front();
        EXPECT_EQ(page.size.width() > page.size.height(), c.landscape);
        const vreport::TextRun* titles[] = {textRun(page, "Número"), textRun(page, "Usuario"),
                                            textRun(page, "Desde SMLV")};
        for (const auto* t : titles)
            ASSERT_TRUE(t);
        // Each title is set in from its column by the same padding, which cancels out here, so
        // these differences are the widths of the first two columns.
        const double first = titles[1]->rect.left() - titles[0]->rect.left();
        const double second = titles[2]->rect.left() - titles[1]->rect.left();
        EXPECT_NEAR(second, 2 * first, 0.5);
        // The first column begins at the 10 mm margin, so the rest of the title's offset is the
        // padding inside a cell. Adding it outside both end titles gives the full table width,
        // which must equal the page less its two margins.
        const double padding = titles[0]->rect.left() - 10 * vreport::kPointsPerMm;
        EXPECT_NEAR(titles[2]->rect.right() + padding - titles[0]->rect.left() + padding,
                    page.size.width() - 20 * vreport::kPointsPerMm, 0.5)
            << "the columns fill the printable width";
    }
}

TEST_F(MasterReportsTest, PrintCommandsListUnlessTheDerivedFormHandlesThem)
{
    auto form = created();
    int printerSetups = 0;
    Printer().setSetupAnswer([&](QPrinter&) {
        ++printerSetups;
        return false;
    });
    const struct
    {
        const char* what;
        QObject* sender;
        std::function<void()> trigger;
        bool setup;
    } cases[] = {
        {"spbReporte", form->spbReporte, [&] { form->spbReporte->click(); }, false},
        {"spbPreview", form->spbPreview, [&] { form->spbPreview->click(); }, false},
        {"Imprimir1", form->Imprimir1, [&] { form->Imprimir1->trigger(); }, false},
        {"Imprimir3", form->Imprimir3, [&] { form->Imprimir3->trigger(); }, false},
        {"PrepararPgina1", form->PrepararPgina1, [&] { form->PrepararPgina1->trigger(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Widgets and actions share no base below QObject, but both have an enabled property, so
        // one table can hold both.
        EXPECT_TRUE(c.sender->property("enabled").toBool());
        shown.clear();
        printerSetups = 0;
        c.trigger();
        EXPECT_EQ(shown.size(), c.setup ? 0u : 1u) << "the frame's own answer";
        EXPECT_EQ(printerSetups, c.setup ? 1 : 0);

        // A derived form that connects its own handler takes the command over.
        int own = 0;
        // The cast gives null for an action, and so decides between clicked and triggered.
        const bool button = qobject_cast<QToolButton*>(c.sender);
        const auto connection =
            button ? QObject::connect(static_cast<QToolButton*>(c.sender), &QToolButton::clicked, form.get(),
                                      [&] { ++own; })
                   : QObject::connect(static_cast<QAction*>(c.sender), &QAction::triggered, form.get(), [&] { ++own; });
        shown.clear();
        printerSetups = 0;
        c.trigger();
        EXPECT_EQ(own, 1);
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(printerSetups, 0);
        // The handler refers to own, which ends with this pass of the loop.
        QObject::disconnect(connection);
    }
}

TEST_F(MasterReportsTest, APendingEditIsSettledBeforeTheListingWalksTheRecords)
{
    Messages messages;
    auto form = created();
    form->Qry->edit();
    form->Qry->FieldByName(QStringLiteral("ACT_USUA"))->setAsString(QStringLiteral("OTRO"));
    // The listing has to move the cursor off the edited record, so the save question comes first,
    // and Cancel must stop the listing altogether.
    messages.answers = {MsgButton::Cancel};

    form->SpdBttnReportes->click();

    EXPECT_EQ(messages.shown, QStringList({"¿Desea guardar los cambios?"}));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(form->Qry->State(), TDataSetState::dsEdit) << "the user stays with the edit";
}

TEST_F(MasterReportsTest, TheSpreadsheetHasTheTitlesAndTypedCells)
{
    auto form = created();
    ASSERT_TRUE(writeFile(out.file("rangos.xlsx"), "viejo"));

    EXPECT_FALSE(exported(*form, "rangos.xlsx").startsWith("viejo")) << "replaced without asking";

    const auto cells = sheetCells(exportTo);
    // Range i is in sheet row i + 1, below the titles. Numbers carry no type and use a decimal
    // point whatever the user's separator is, so D4 is 0.5 * 3 = 1.5. Column C is text because
    // OnGetText adds a word, and the time stays the number 45292.5, shown as a date by its style.
    const struct
    {
        const char* ref;
        const char* type;
        const char* value;
    } expected[] = {
        {"A1", "inlineStr", "Número"},
        {"B1", "inlineStr", "Usuario"},
        {"C1", "inlineStr", "Años hasta"},
        {"D1", "inlineStr", "Desde SMLV"},
        {"E1", "inlineStr", "Hora"},
        {"A2", "", "1001"},
        {"B2", "inlineStr", "U1"},
        {"C2", "inlineStr", "102 años"},
        {"D2", "", "0.5"},
        {"E2", "", "45292.5"},
        {"B3", "inlineStr", "A;\"B\""},
        {"D4", "", "1.5"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.ref);
        ASSERT_TRUE(cells.count(e.ref));
        EXPECT_EQ(cells.at(e.ref).type, e.type);
        EXPECT_EQ(cells.at(e.ref).value, QString::fromUtf8(e.value));
    }
    EXPECT_FALSE(cells.count("A5")) << "three rows";
    // The date cell shows the process's short date and long time.
    const QString styles = QString::fromUtf8(unzipEntry(exportTo, "xl/styles.xml"));
    // Minutes are nn in the user's pattern but mm in the workbook's, and the slash is escaped so
    // that it stays literal.
    EXPECT_TRUE(styles.contains(R"(formatCode="dd\/mm\/yyyy hh:mm:ss")")) << styles.toStdString();
    EXPECT_FALSE(cells.at("E2").style.isEmpty());
}

TEST_F(MasterReportsTest, DateCellsShowTheProcessDateAndTimeFormats)
{
    auto form = created();
    // The third case depends on this: its long format is just t, which takes the short time, so
    // hh:nn comes out as hh:mm.
    formatSettings().shortTimeFormat = QStringLiteral("hh:nn");
    // In the first case the slashes give way to the date separator, turning d/m/yy into d-m-yy,
    // and AMPM becomes AM/PM. In the second the dots are escaped as literals. In the third the
    // quotes go and each letter of the quoted word is escaped instead.
    const struct
    {
        const char* date;
        const char* time;
        char separator;
        const char* code;
    } cases[] = {
        {"d/m/yy", "h:nn AMPM", '-', "d-m-yy h:mm AM/PM"},
        {"yyyy/mm/dd", "hh.nn.ss", '/', R"(yyyy\/mm\/dd hh\.mm\.ss)"},
        {"dd 'de' mmmm 'de' yyyy", "t", '/', R"(dd \d\e mmmm \d\e yyyy hh:mm)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        formatSettings().shortDateFormat = QString::fromUtf8(c.date);
        formatSettings().longTimeFormat = QString::fromUtf8(c.time);
        formatSettings().dateSeparator = QLatin1Char(c.separator);
        exported(*form, "fechas.xlsx");
        const QString styles = QString::fromUtf8(unzipEntry(exportTo, "xl/styles.xml"));
        EXPECT_TRUE(styles.contains(QStringLiteral("formatCode=\"%1\"").arg(c.code))) << styles.toStdString();
        EXPECT_EQ(sheetCells(exportTo).at("E2").value, "45292.5") << "a date cell";
    }
}

TEST_F(MasterReportsTest, TheCsvHasTheGridsTextsSeparatedForSpanishSpreadsheets)
{
    auto form = created();
    // Starts with the UTF-8 byte order mark, separates with semicolons because the comma is the
    // decimal sign, and ends lines with CR LF. A text holding a semicolon or quotes is quoted with
    // its inner quotes doubled, and =U3 gets a leading apostrophe so that a spreadsheet reads it
    // as text.
    const QByteArray expected = "\xEF\xBB\xBF"
                                "N\xC3\xBAmero;Usuario;A\xC3\xB1os hasta;Desde SMLV;Hora\r\n"
                                "1001;U1;102 a\xC3\xB1os;0,5;01/01/2024 12:00:00\r\n"
                                "1002;\"A;\"\"B\"\"\";103 a\xC3\xB1os;1;01/01/2024 12:00:00\r\n"
                                "1003;'=U3;104 a\xC3\xB1os;1,5;01/01/2024 12:00:00\r\n";
    EXPECT_EQ(exported(*form, "rangos.csv"), expected);
}

TEST_F(MasterReportsTest, AFileThatCannotBeWrittenGivesTheReasonAndLeavesNothing)
{
    Messages messages;
    auto form = created();
    // Takes the target name of the third case with a folder, so that its export fails although the
    // parent folder exists.
    ASSERT_TRUE(QDir(out.path()).mkdir("carpeta.xlsx"));
    const QString missing = QDir::toNativeSeparators(out.file("no-existe"));
    const struct
    {
        QString file;
        QString reason;
    } cases[] = {
        {"no-existe/rangos.xlsx", "la carpeta \"" + missing + "\" no existe"},
        {"no-existe/rangos.csv", "la carpeta \"" + missing + "\" no existe"},
        {"carpeta.xlsx", QStringLiteral("ya hay una carpeta con ese nombre")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        messages.shown.clear();
        exported(*form, c.file);
        EXPECT_EQ(messages.shown, QStringList({QStringLiteral("No se pudo exportar la grilla a \"%1\": %2.")
                                                   .arg(QDir::toNativeSeparators(exportTo), c.reason)}));
    }
    // Lists files only, so the folder made above does not count, and includes hidden ones, so a
    // leftover temporary file would show up.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(MasterReportsTest, AStoppedExportLeavesAnExistingFileAsItWas)
{
    auto form = created();
    for (const auto format : {GridFileFormat::Xlsx, GridFileFormat::Csv}) {
        const QString file = out.file(format == GridFileFormat::Xlsx ? "viejo.xlsx" : "viejo.csv");
        ASSERT_TRUE(writeFile(file, "viejo"));
        int calls = 0;
        // Calls the writer directly to pass a progress callback of its own. The one call comes
        // with done equal to total, so returning false stops the export at its last moment, and
        // the old file must still be untouched by then.
        EXPECT_FALSE(
            writeGridFile(*form->Qry, visibleGridColumns(*form->DBGFrm), file, format, [&](int done, int total) {
                ++calls;
                EXPECT_EQ(done, total);
                return false;
            }));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(readFile(file), "viejo");
    }
    // The listing is sorted by name, so the csv comes first although it was written second.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"viejo.csv", "viejo.xlsx"}));
}
