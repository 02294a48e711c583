/*
 * Checks the files a prepared report can become: a PDF written directly, a PDF painted through a
 * QPrinter, and the saved report that is loaded back. A test prepares a small report, writes it
 * into a TestDir and compares what it reads from the file with the report or with texts worked out
 * by hand. The expected page contents follow from the layout of eight rows to a page. Where pages
 * or bands are compared one by one, their number is asserted first, so a wrong layout ends the
 * test before an index runs past the end.
 */
#include "ExpectThrowText.h"
#include "FileBytes.h"
#include "ListingReport.h"
#include "OutputReaders.h"
#include "PdfExport.h"
#include "PdfTools.h"
#include "ReportPainter.h"
#include "ReportPreparer.h"
#include "TempDir.h"
#include "ToolRun.h"
#include "ToyLink.h"
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace vreport;

namespace {

// The listing with a title, its lines of 1.5 points.
struct Fixture : ListingReport
{
    // The 0.53 is in millimetres: 0.53 / 25.4 * 72 gives the 1.5 points.
    Fixture() : ListingReport(pngBytes(30, 30), 0.53)
    {
        d.name = "Prueba";
        d.title = QStringLiteral("Parámetros de prueba");
    }
};

}   // namespace

TEST(PdfOutput, TextsOnTheirPagesAndTheDocumentInformation)
{
    Fixture f;
    const PreparedReport report = f.prepare();
    ASSERT_EQ(report.pageCount(), 3);   // 224 mm of rows: eight per page
    TestDir dir;
    const QString file = dir.file("informe.pdf");
    ASSERT_TRUE(writeFile(file, "viejo"));   // an existing file is replaced without asking

    std::vector<std::pair<int, int>> progress;
    writePdf(report, file, {"", "FastReport", "FastReport PDF export", "Vemora", 95},
             [&](int done, int total) { progress.emplace_back(done, total); });

    // The callback runs once per page, in page order, with the finished pages counted from 1, so
    // the last call says 3 of 3.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    const QStringList pages = pdfPages(file);
    ASSERT_EQ(pages.size(), 3);
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const QString& text = pages[page - 1];
        EXPECT_TRUE(text.contains(QStringLiteral("Compañía Ñandú"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Página: %1").arg(page)));
        EXPECT_TRUE(text.contains("Halvern"));
        // Pages 1, 2 and 3 must hold records 1, 9 and 17. The newline ends the number, since a
        // bare "Registro1" would also be found in "Registro10".
        EXPECT_TRUE(text.contains(QStringLiteral("Registro%1\n").arg((page - 1) * 8 + 1)));
    }
    // Record 9 opens the second page, so finding it here would mean a ninth row on the first.
    EXPECT_FALSE(pages[0].contains("Registro9\n"));
    EXPECT_TRUE(pages[2].contains("Registro24"));

    // The title is the one the fixture gave the definition: it has to travel through the prepared
    // report into the document.
    const std::pair<const char*, const char*> information[] = {
        {"Author", "FastReport"}, {"Subject", "FastReport PDF export"},
        {"Creator", "Vemora"},    {"Title", "Parámetros de prueba"},
        {"Pages", "3"},           {"Page size", "612 x 792 pts (letter)"},
    };
    for (const auto& [key, value] : information)
        EXPECT_EQ(pdfInfo(file, key).toStdString(), value) << key;
    // The logo is drawn on every page, the last one included.
    const QString images = toolOutput("pdfimages", {"-list", file});
    // In the list pdfimages prints, a line starts with the page number, then the image number and
    // the type. The multiline option lets ^ match at the start of each line, so a line for page 3
    // is found wherever it stands.
    EXPECT_TRUE(images.contains(QRegularExpression("^\\s+3\\s+\\d+\\s+image", QRegularExpression::MultilineOption)))
        << images.toStdString();
}

TEST(PdfOutput, PhotographsAreStoredAtTheAskedJpegQuality)
{
    QImage photo(120, 90, QImage::Format_RGB32);
    // The colours change from pixel to pixel, so that the JPEG quality has an effect on the
    // encoded bytes; a flat picture could come out much the same at several qualities.
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 2, y * 2, (x * y) % 256));
    QByteArray source;
    QBuffer in(&source);
    in.open(QIODevice::WriteOnly);
    // PNG loses nothing, so the writer starts from the same pixels that are encoded again below
    // for the comparison.
    photo.save(&in, "PNG");
    ToyLink pictures({{{"FOTO", source}}});
    ReportDefinition d;
    Band b;
    b.name = "Foto";
    b.kind = BandKind::MasterData;
    b.link = "Fotos";
    b.height = 40;
    b.elements = {Element::pictureElement("Imagen", {0, 0, 40, 30}, "Fotos", "FOTO")};
    d.bands = {b};
    const PreparedReport report = prepareReport(d, {{"Fotos", &pictures}});

    TestDir dir;
    writePdf(report, dir.file("foto.pdf"), {"", "", "", "vreport", 95});
    // With -j, pdfimages copies a JPEG stream out as it is stored and names it .jpg. A picture
    // stored in another way would get another suffix, and opening img-000.jpg would fail.
    const ToolRun extraction = runTool("pdfimages", {"-j", dir.file("foto.pdf"), dir.file("img")});
    ASSERT_EQ(extraction.status, 0) << extraction.err.toStdString();
    QFile extracted(dir.file("img-000.jpg"));
    ASSERT_TRUE(extracted.open(QIODevice::ReadOnly)) << "the photograph is no JPEG";
    QByteArray expected;
    QBuffer out(&expected);
    out.open(QIODevice::WriteOnly);
    // The same encoder at the same quality must give the same bytes. Both the quality of 95 and
    // the RGB888 format count here: a change to either in the writer shows up as a difference.
    photo.convertToFormat(QImage::Format_RGB888).save(&out, "JPEG", 95);
    EXPECT_EQ(extracted.readAll(), expected);
}

TEST(PdfOutput, PrinterPathDrawsTheSamePages)
{
    Fixture f;
    const PreparedReport report = f.prepare();
    TestDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.file("impreso.pdf"));
    printer.setPageSize(QPageSize(QPageSize::Letter));
    // The range counts from 1 and includes both ends: 2 to 3 prints two pages, and the first sheet
    // is the report's page 2, with record 9 on it.
    ReportPainter::print(report, printer, 2, 3);
    EXPECT_EQ(pdfInfo(dir.file("impreso.pdf"), "Pages").toStdString(), "2");
    // value(0) gives an empty text if no page could be read, so the checks below fail instead of
    // indexing an empty list.
    const QString text = pdfPages(dir.file("impreso.pdf")).value(0);
    EXPECT_TRUE(text.contains(QStringLiteral("Página: 2")));
    EXPECT_TRUE(text.contains("Registro9"));
}

TEST(PreparedReportFile, RoundTripKeepsEveryPrimitive)
{
    Fixture f;
    Band shapes;
    shapes.name = "Formas";
    shapes.kind = BandKind::Summary;
    shapes.height = 20;
    // The listing has no shape of its own to rely on, so a summary band adds an ellipse and brings
    // a ShapeRun into the comparison.
    shapes.elements = {Element::shapeElement("Marco", {0, 0, 50, 10}, ShapeKind::Ellipse, 2)};
    f.d.bands.push_back(shapes);
    f.rows.rows.resize(3);
    // A numeric field is what can give a text run a typed value, which is compared below along
    // with its text.
    f.rows.rows[2]["N"] = 42;
    const PreparedReport report = f.prepare();
    TestDir dir;
    savePreparedReport(report, dir.file("informe.vrp"));
    const PreparedReport back = loadPreparedReport(dir.file("informe.vrp"));

    EXPECT_EQ(back.name, report.name);
    EXPECT_EQ(back.title, report.title);
    EXPECT_EQ(back.preparedAt, report.preparedAt);
    ASSERT_EQ(back.pageCount(), report.pageCount());
    const PreparedPage& a = report.pages[0];
    const PreparedPage& b = back.pages[0];
    EXPECT_EQ(b.size, a.size);
    ASSERT_EQ(b.bands.size(), a.bands.size());
    for (size_t i = 0; i < a.bands.size(); ++i) {
        EXPECT_EQ(b.bands[i].name, a.bands[i].name);
        EXPECT_EQ(b.bands[i].kind, a.bands[i].kind);
        EXPECT_EQ(b.bands[i].rect, a.bands[i].rect);
        ASSERT_EQ(b.bands[i].items.size(), a.bands[i].items.size());
        for (size_t j = 0; j < a.bands[i].items.size(); ++j) {
            const Primitive& x = a.bands[i].items[j];
            const Primitive& y = b.bands[i].items[j];
            // Both primitives must hold the same alternative before std::get is used on the loaded
            // one, as std::get throws on a mismatch.
            ASSERT_EQ(x.index(), y.index());
            if (const auto* t = std::get_if<TextRun>(&x)) {
                const auto& u = std::get<TextRun>(y);
                EXPECT_EQ(u.text, t->text);
                EXPECT_EQ(u.rect, t->rect);
                EXPECT_EQ(u.font, t->font);
                EXPECT_EQ(u.alignment, t->alignment);
                EXPECT_EQ(u.value, t->value);
            } else if (const auto* im = std::get_if<ImageRun>(&x)) {
                EXPECT_EQ(std::get<ImageRun>(y).data, im->data);
                EXPECT_EQ(std::get<ImageRun>(y).rect, im->rect);
            } else if (const auto* s = std::get_if<ShapeRun>(&x)) {
                EXPECT_EQ(std::get<ShapeRun>(y).shape, s->shape);
                EXPECT_EQ(std::get<ShapeRun>(y).penWidth, s->penWidth);
            } else if (const auto* l = std::get_if<LineRun>(&x)) {
                EXPECT_EQ(std::get<LineRun>(y).to, l->to);
                EXPECT_EQ(std::get<LineRun>(y).width, l->width);
            }
        }
    }
    EXPECT_EQ(back.pageText(0), report.pageText(0));
}

TEST(PreparedReportFile, RefusesWhatIsNoPreparedReport)
{
    TestDir dir;
    Fixture f;
    savePreparedReport(f.prepare(), dir.file("entero.vrp"));
    QFile whole(dir.file("entero.vrp"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // The bytes of a valid file are the source for the truncated case: its beginning is right and
    // only the end is lacking.
    const QByteArray bytes = whole.readAll();

    const struct
    {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"texto.vrp", "esto no es un informe"},
        {"cortado.vrp", bytes.left(bytes.size() / 2)},
        {"vacio.vrp", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile out(dir.file(c.name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.content);
        // Closing writes out what QFile still holds in its buffer; the loader opens the file by
        // name and must find all of it.
        out.close();
        EXPECT_THROW_TEXT(loadPreparedReport(dir.file(c.name)),
                          QStringLiteral("\"%1\" no es un informe preparado o está dañado.").arg(dir.file(c.name)));
    }
    // A file that cannot be opened gets a message of its own, with the system's reason at the end,
    // and is not reported as damaged.
    EXPECT_THROW_TEXT(
        loadPreparedReport(dir.file("no-existe.vrp")),
        QStringLiteral("No se pudo abrir el archivo \"%1\": No such file or directory").arg(dir.file("no-existe.vrp")));
}
