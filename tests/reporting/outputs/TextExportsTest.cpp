/*
 * Compares the text, CSV and HTML exports of one small two-page report with the exact output
 * expected. The report is built anew for each use, so a test may add items to its own copy. The
 * last test goes through the filter registry instead, and checks the order of the filters and that
 * those other than PDF write their file and report progress.
 */
#include "CsvExport.h"
#include "FileBytes.h"
#include "HtmlExport.h"
#include "OutputFilters.h"
#include "OutputReaders.h"
#include "ReportExportFilter.h"
#include "TempDir.h"
#include "TextExport.h"
#include <gtest/gtest.h>

using namespace vreport;

namespace {

// The band's own rectangle stays at its default, so the positions in these tests come from the
// items' rectangles.
PreparedBand bandOf(BandKind kind, std::vector<Primitive> items)
{
    PreparedBand b;
    b.kind = kind;
    b.items = std::move(items);
    return b;
}

// Two pages: a header band with the title and the page number, a data band
// with a caption row and a value row; the second page holds awkward texts.
PreparedReport twoPages()
{
    PreparedReport r;
    // The angle brackets are there for the HTML title, which must escape them.
    r.title = QStringLiteral("Listado <de> prueba");
    for (int n = 1; n <= 2; ++n) {
        PreparedPage p;
        p.size = {612, 792};
        // The tops differ by one point, 0 and 1, yet both texts are expected on the same row.
        p.bands.push_back(
            bandOf(BandKind::PageHeader, {textRun("Listado", {0, 0, 100, 12}, true),
                                          textRun(QStringLiteral("Página: %1").arg(n), {360, 1, 60, 12})}));
        // The value row has tops 34 and 34.5. They must count as one row, sorted by left edge; by
        // top alone, "2,5" would come before "1".
        if (n == 1) {
            // Placed out of order: the export orders by top, then left.
            p.bands.push_back(
                bandOf(BandKind::MasterData,
                       {textRun("2,5", {72, 34, 40, 12}), textRun("1", {0, 34.5, 40, 12}),
                        textRun(QStringLiteral("Año"), {0, 20, 40, 12}), textRun("Valor", {72, 20, 40, 12})}));
        } else {
            // The long text runs past the left edge of X, which tests overlapping in plain text.
            // The second row has quotes, a semicolon, a line break and a comma, so that each CSV
            // separator meets a field that contains it.
            p.bands.push_back(
                bandOf(BandKind::MasterData, {textRun(QStringLiteral("Texto largo que pisa"), {0, 20, 40, 12}),
                                              textRun("X", {14.4, 20, 20, 12}),
                                              textRun(QStringLiteral("Dijo \"hola\"; adiós"), {0, 40, 100, 12}),
                                              textRun("a\nb", {120, 40, 100, 12}), textRun("c,d", {240, 40, 50, 12})}));
        }
        r.pages.push_back(p);
    }
    return r;
}

}   // namespace

TEST(TextOutput, RowsByTopTextsAtTheColumnsOfTheirLeftEdges)
{
    // A column is 7.2 points wide: left 72 gives column 10 and left 240 gives column 33. A text
    // whose column is already taken goes one space after the previous one, as X does, although
    // 14.4 points would be column 2. A line break inside a text becomes a space, so the row stays
    // on one line, and a form feed separates the pages.
    const QString expected = QStringLiteral("Listado                                           Página: 1\n"
                                            "Año       Valor\n"
                                            "1         2,5\n"
                                            "\f"
                                            "Listado                                           Página: 2\n"
                                            "Texto largo que pisa X\n"
                                            "Dijo \"hola\"; adiós a b           c,d\n");
    EXPECT_EQ(QString::fromUtf8(textDocument(twoPages())).toStdString(), expected.toStdString());
}

TEST(CsvOutput, OneRecordPerBandRowQuotedAsRfc4180)
{
    // Records end in CR LF and nothing marks the change of page. Only fields with the separator, a
    // quote or a line break are quoted, and inner quotes are doubled; with semicolons, "2,5" and
    // "c,d" stay bare. The line break in "a\nb" is kept inside its quotes.
    const QString expected = QStringLiteral("Listado;Página: 1\r\n"
                                            "Año;Valor\r\n"
                                            "1;2,5\r\n"
                                            "Listado;Página: 2\r\n"
                                            "Texto largo que pisa;X\r\n"
                                            "\"Dijo \"\"hola\"\"; adiós\";\"a\nb\";c,d\r\n");
    EXPECT_EQ(QString::fromUtf8(csvDocument(twoPages(), {QLatin1Char(';')})).toStdString(), expected.toStdString());
    // With commas, the comma field is the quoted one.
    const QString commas = QString::fromUtf8(csvDocument(twoPages()));
    EXPECT_TRUE(commas.endsWith(QStringLiteral("\"Dijo \"\"hola\"\"; adiós\",\"a\nb\",\"c,d\"\r\n")))
        << commas.toStdString();
}

TEST(HtmlOutput, PagesOfPlacedEscapedTextsLinesAndPictures)
{
    PreparedReport r = twoPages();
    TextRun markup = textRun("<b>&", {10, 100, 50, 12});
    markup.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    // Band 1 is the data band, because twoPages adds the header band first.
    r.pages[0].bands[1].items.push_back(markup);
    LineRun line;
    line.from = {0, 15};
    line.to = {540, 15};
    line.width = 1.5;
    ImageRun image;
    image.rect = {400, 300, 40, 30};
    // The same bytes are encoded again in the expected img tag below, so the picture must be
    // embedded unchanged.
    image.data = pngBytes(4, 3);
    image.format = "PNG";
    r.pages[0].bands[0].items.push_back(line);
    r.pages[0].bands[0].items.push_back(image);

    const QString html = QString::fromUtf8(htmlDocument(r));
    EXPECT_TRUE(html.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(html.contains("<meta charset=\"utf-8\">"));
    EXPECT_TRUE(html.contains("<title>Listado &lt;de&gt; prueba</title>"));
    // Page sizes go out in points, as they are in the report, with no conversion to pixels.
    EXPECT_EQ(html.count("<div class=\"page\" style=\"width:612pt;height:792pt\">"), 2);
    EXPECT_TRUE(html.contains("<div class=\"t\" style=\"left:0pt;top:0pt;width:100pt;height:12pt;font-family:'Arial';"
                              "font-size:9pt;font-weight:bold;color:#000000\">Listado</div>"))
        << html.toStdString();
    // The horizontal alignment becomes text-align and the vertical one justify-content. The texts
    // with default alignment, above and below, must have neither property.
    EXPECT_TRUE(
        html.contains("<div class=\"t\" style=\"left:10pt;top:100pt;width:50pt;height:12pt;font-family:'Arial';"
                      "font-size:9pt;color:#000000;text-align:center;justify-content:center\">&lt;b&gt;&amp;</div>"));
    // The line break goes out as it is, not as a br tag.
    EXPECT_TRUE(html.contains("<div class=\"t\" style=\"left:120pt;top:40pt;width:100pt;height:12pt;"
                              "font-family:'Arial';font-size:9pt;color:#000000\">a\nb</div>"));
    EXPECT_TRUE(
        html.contains("<line x1=\"0\" y1=\"15\" x2=\"540\" y2=\"15\" stroke=\"#000000\" stroke-width=\"1.5\"/>"));
    EXPECT_TRUE(html.contains("<img alt=\"\" style=\"position:absolute;left:400pt;top:300pt;width:40pt;height:30pt\" "
                              "src=\"data:image/png;base64,"
                              + QString::fromLatin1(image.data.toBase64()) + "\">"));
    EXPECT_EQ(html.count("<svg"), 1);   // page 2 has no lines
}

TEST(OutputFilters, EveryPreviewOffersThemAfterPdfAndTheyWriteTheirFiles)
{
    QStringList names;
    for (const auto& f : ReportExportRegistry::instance().filters())
        names << f->name();
    // The order counts here, not just the presence: the names are joined in the order in which the
    // registry returns them.
    EXPECT_EQ(names.join('|').toStdString(), QStringLiteral("PDF|Hoja de cálculo|RTF|Texto|HTML|CSV").toStdString());

    const PreparedReport report = twoPages();
    TestDir dir;
    // PDF is in the list of names above but is not written here.
    for (const QString& name : QStringList{"Hoja de cálculo", "RTF", "Texto", "HTML", "CSV"}) {
        SCOPED_TRACE(name.toStdString());
        const auto filter = ReportExportRegistry::instance().find(name);
        // Stops the test when a name is not registered, before the filter is dereferenced.
        ASSERT_TRUE(filter);
        const QString file = dir.file("informe." + filter->suffix());
        ASSERT_TRUE(writeFile(file, "viejo"));
        EXPECT_TRUE(filter->fileFilter().contains("*." + filter->suffix()));
        std::vector<std::pair<int, int>> progress;
        filter->write(report, file, [&](int done, int total) { progress.emplace_back(done, total); });
        // Each of these filters must report both pages, one call per page, with the count starting
        // at 1.
        EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
        // Shows only that the old content was replaced; the tests of each format compare what is
        // written.
        EXPECT_NE(readFile(file), QByteArray("viejo"));
    }
}
