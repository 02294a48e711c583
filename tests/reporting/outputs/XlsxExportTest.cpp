#include "Exceptions.h"
#include "FileBytes.h"
#include "FormatSettings.h"
#include "ListingReport.h"
#include "OutputReaders.h"
#include "ReportPreparer.h"
#include "TempDir.h"
#include "ToyLink.h"
#include "XlsxExport.h"
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace vreport;

namespace {

int rowOf(const QString& ref) { return ref.mid(ref.indexOf(QRegularExpression("\\d"))).toInt(); }

QString columnOf(const QString& ref) { return ref.left(ref.indexOf(QRegularExpression("\\d"))); }

// The listing with a title and an amount beside each text ("1001,5",
// decimal comma), its lines of 1.5 points.
struct Listing : ListingReport
{
    QChar savedSeparator = formatSettings().decimalSeparator;

    Listing() : ListingReport(pngBytes(30, 30), 0.53)
    {
        formatSettings().decimalSeparator = QLatin1Char(',');
        for (int i = 0; i < rows.rows.size(); ++i)
            rows.rows[i].insert("VALOR", QStringLiteral("%1,5").arg(1001 + i));
        d.title = QStringLiteral("Parámetros");
        rowBand().elements.push_back(
            Element::textElement("Valor", {110, 2, 30, 5}, "[Datos.\"VALOR\"]", TextFont::px(11)));
    }
    ~Listing() { formatSettings().decimalSeparator = savedSeparator; }
};

// Compares whole cell texts, so "Página: 1" does not count a cell "Página: 10".
int countOf(const XlsxSheet& sheet, const QString& text)
{
    int n = 0;
    for (const XlsxCell& c : sheet.cells)
        n += c.text == text;
    return n;
}

}   // namespace

TEST(XlsxOutput, PagesAsRowsWithTypedNumbersPicturesBreaksHeadersAndFooters)
{
    Listing f;
    const PreparedReport report = f.prepare();
    ASSERT_EQ(report.pageCount(), 3);
    TestDir dir;
    const QString file = dir.file("informe.xlsx");
    ASSERT_TRUE(writeFile(file, "viejo"));   // an existing file is replaced without asking

    std::vector<std::pair<int, int>> progress;
    writeXlsx(report, file, {}, [&](int done, int total) { progress.emplace_back(done, total); });
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));

    const XlsxSheet sheet = readXlsxSheet(file);
    ASSERT_FALSE(sheet.cells.isEmpty()) << "no sheet in the file";

    // Texts are shared strings; amounts are number cells in their own column.
    const QString first = sheet.find("Registro1");
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(sheet.cells[first].type, "s");
    QString amount;
    for (auto it = sheet.cells.begin(); it != sheet.cells.end(); ++it)
        if (rowOf(it.key()) == rowOf(first) && it->type.isEmpty() && !it->text.isEmpty())
            amount = it.key();
    ASSERT_FALSE(amount.isEmpty()) << sheet.xml.toStdString();
    EXPECT_EQ(sheet.cells[amount].text, "1001.5");
    EXPECT_TRUE(sheet.xml.contains(QStringLiteral("<c r=\"%1\" s=\"").arg(amount)));
    // Every amount in one column, every text in another.
    for (int i = 2; i <= 24; ++i) {
        const QString ref = sheet.find(QStringLiteral("Registro%1").arg(i));
        ASSERT_FALSE(ref.isEmpty()) << i;
        EXPECT_EQ(columnOf(ref), columnOf(first));
    }
    const QString last = sheet.find("1024.5");
    EXPECT_EQ(columnOf(last), columnOf(amount));
    EXPECT_EQ(sheet.cells[last].type, "");

    // A page break before pages 2 and 3, each page with its header and footer.
    ASSERT_EQ(sheet.breaks.size(), 2) << sheet.xml.toStdString();
    const int page2 = sheet.breaks[0] + 1;   // first row of page 2, 1-based
    const int page3 = sheet.breaks[1] + 1;
    EXPECT_LT(rowOf(sheet.find(QStringLiteral("Página: 1"))), page2);
    const int header2 = rowOf(sheet.find(QStringLiteral("Página: 2")));
    EXPECT_TRUE(header2 >= page2 && header2 < page3) << header2;
    EXPECT_GE(rowOf(sheet.find(QStringLiteral("Página: 3"))), page3);
    EXPECT_EQ(countOf(sheet, QStringLiteral("Compañía Ñandú")), 3);
    EXPECT_EQ(countOf(sheet, "Halvern"), 3);
    EXPECT_LT(rowOf(sheet.find("Registro8")), page2);
    EXPECT_GE(rowOf(sheet.find("Registro9")), page2);

    // The space between two rows of the listing is an empty row of its own.
    const int below = rowOf(first) + 1;
    bool empty = true;
    for (auto it = sheet.cells.begin(); it != sheet.cells.end(); ++it)
        if (rowOf(it.key()) == below && !it->text.isEmpty())
            empty = false;
    EXPECT_TRUE(empty);
    EXPECT_GT(sheet.rowHeights.value(below), 40.0);   // about 18 mm
    // The line above each row is the top border of its row.
    EXPECT_TRUE(unzipEntry(file, "xl/styles.xml").contains("<top style=\"medium\">"));

    // The logo of every page.
    EXPECT_TRUE(zipEntries(file).contains("xl/media/image1.png"));
    EXPECT_EQ(QString::fromUtf8(unzipEntry(file, "xl/drawings/drawing1.xml")).count("<xdr:pic>"), 3);
    EXPECT_TRUE(unzipEntry(file, "xl/worksheets/sheet1.xml").contains("<pageSetup paperSize=\"1\""));
}

TEST(XlsxOutput, SettingsTurnOffTypesBreaksAndRepeatedHeaders)
{
    Listing f;
    const PreparedReport report = f.prepare();
    TestDir dir;
    XlsxSettings settings;
    settings.typedCells = false;
    settings.pageBreaks = false;
    settings.pageHeadersFooters = false;
    settings.pictures = false;
    writeXlsx(report, dir.file("datos.xlsx"), settings);

    const XlsxSheet sheet = readXlsxSheet(dir.file("datos.xlsx"));
    EXPECT_EQ(sheet.cells[sheet.find("1001,5")].type, "s");
    EXPECT_TRUE(sheet.breaks.isEmpty());
    EXPECT_EQ(countOf(sheet, QStringLiteral("Página: 1")), 1);   // the header once, at the top
    EXPECT_EQ(countOf(sheet, QStringLiteral("Página: 2")), 0);
    EXPECT_EQ(countOf(sheet, "Halvern"), 1);   // the footer once, at the end
    EXPECT_GT(rowOf(sheet.find("Halvern")), rowOf(sheet.find("Registro24")));
    EXPECT_FALSE(zipEntries(dir.file("datos.xlsx")).contains("xl/media/image1.png"));
}

TEST(XlsxOutput, NearEdgesShareAColumnAndAWideTextSpansTheColumnsUnderIt)
{
    // Header and rows of two bands whose columns differ by hundredths of a
    // millimetre, as the parameter report's range header and rows do.
    PreparedReport report;
    PreparedPage page;
    page.size = {612, 792};
    PreparedBand band;
    band.rect = {28, 28, 556, 100};
    const double mm = kPointsPerMm;
    band.items = {textRun(QStringLiteral("Año Inicial"), {28, 28, 21 * mm, 11}, true),
                  textRun(QStringLiteral("Año Final"), {28 + 22.39 * mm, 28, 18 * mm, 11}, true),
                  textRun("1", {28, 45, 21 * mm, 11}),
                  textRun("5,50", {28 + 22.35 * mm, 45, 18 * mm, 11}),
                  textRun("007", {28, 60, 21 * mm, 11}),
                  textRun(QStringLiteral("Descontar días No Trabajados"), {28, 80, 60 * mm, 11})};
    page.bands.push_back(band);
    report.pages.push_back(page);
    const QChar saved = formatSettings().decimalSeparator;
    formatSettings().decimalSeparator = QLatin1Char(',');
    TestDir dir;
    writeXlsx(report, dir.file("rangos.xlsx"));
    formatSettings().decimalSeparator = saved;

    const XlsxSheet sheet = readXlsxSheet(dir.file("rangos.xlsx"));
    EXPECT_EQ(sheet.find(QStringLiteral("Año Inicial")), "A1");
    EXPECT_EQ(sheet.find(QStringLiteral("Año Final")), "B1");
    EXPECT_EQ(sheet.find("1"), "A2");
    EXPECT_EQ(sheet.find("5.5"), "B2");
    EXPECT_EQ(sheet.cells["B2"].type, "");
    EXPECT_EQ(sheet.cells[sheet.find("007")].type, "s");
    const QString wide = sheet.find(QStringLiteral("Descontar días No Trabajados"));
    EXPECT_TRUE(sheet.merges.contains(wide + ":B" + QString::number(rowOf(wide))))
        << sheet.merges.join(' ').toStdString();
    // Two decimals shown as the text had them.
    EXPECT_TRUE(unzipEntry(dir.file("rangos.xlsx"), "xl/styles.xml").contains("formatCode=\"0.00\""));
}

TEST(XlsxOutput, AFolderThatIsNotThereIsAClearError)
{
    PreparedReport report;
    // One empty page is enough, since the failure comes from the folder.
    report.pages.resize(1);
    report.pages[0].size = {612, 792};
    const QString file = QStringLiteral("/no/existe/informe.xlsx");
    try {
        writeXlsx(report, file);
        // Reached only when writeXlsx returns normally. Without it the test would pass although no
        // error was raised.
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        // Only the start is compared, up to the colon; the reason after it is left open.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("No se pudo escribir el archivo \"%1\": ").arg(file)))
            << e.message().toStdString();
    }
}

TEST(XlsxOutput, PagesBeyondTheBreaksOfOneSheetGoOnTheNext)
{
    // A sheet has at most 1023 page breaks: page 1025 starts "Hoja2". An
    // empty page keeps its own row, so no two breaks fall on one row.
    PreparedReport report;
    // 1023 breaks separate 1024 pages, so 1026 pages leave two for the second sheet. Each page
    // holds one line of text and thus takes one row, which makes page numbers and row numbers
    // agree on the first sheet.
    for (int i = 1; i <= 1026; ++i) {
        PreparedPage page;
        page.size = {612, 792};
        if (i != 3) {
            PreparedBand band;
            band.items = {textRun(QStringLiteral("Página %1").arg(i), {28, 28, 100, 12})};
            page.bands.push_back(band);
        }
        report.pages.push_back(page);
    }
    TestDir dir;
    // Follows the progress across both sheets: it must rise by exactly one at each call and not
    // start again with the second sheet.
    int last = 0;
    writeXlsx(report, dir.file("largo.xlsx"), {}, [&](int done, int total) {
        EXPECT_EQ(total, 1026);
        EXPECT_EQ(done, last + 1);
        last = done;
    });
    EXPECT_EQ(last, 1026);
    const XlsxSheet first = readXlsxSheet(dir.file("largo.xlsx"), 1);
    const XlsxSheet second = readXlsxSheet(dir.file("largo.xlsx"), 2);
    EXPECT_EQ(first.breaks.size(), 1023);
    // A set drops duplicates, so an equal size proves that no two breaks share a row.
    EXPECT_EQ(QSet<int>(first.breaks.begin(), first.breaks.end()).size(), 1023);
    EXPECT_EQ(first.find(QStringLiteral("Página 4")), "A4");   // page 3 is row 3, empty
    EXPECT_EQ(first.find(QStringLiteral("Página 1024")), "A1024");
    // Rows start again at 1 on the second sheet.
    EXPECT_EQ(second.find(QStringLiteral("Página 1025")), "A1");
    EXPECT_EQ(second.find(QStringLiteral("Página 1026")), "A2");
    // Two pages need a single break, after row 1. None follows the last page.
    EXPECT_EQ(second.breaks, QList<int>({1}));
    EXPECT_TRUE(unzipEntry(dir.file("largo.xlsx"), "xl/workbook.xml").contains("name=\"Hoja2\""));
}
