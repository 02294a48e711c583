/*
 * Exercises the RTF writer from two sides: readRtf gives the texts back by destination, and
 * searches in the raw bytes check the control words for sections, positions, colours and pictures.
 * A three-page listing covers the flow of pages, headers and footers. Hand-made pages with one
 * band cover exact placement, escaping and picture formats.
 */
#include "FileBytes.h"
#include "ListingReport.h"
#include "OutputReaders.h"
#include "ReportPreparer.h"
#include "RtfExport.h"
#include "TempDir.h"
#include "ToyLink.h"
#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace vreport;

namespace {

// The listing with heavy lines (2 units) and a logo of 30 by 20 pixels.
struct Listing : ListingReport
{
    Listing() : ListingReport(pngBytes(30, 20), 2) {}
};

}   // namespace

TEST(RtfOutput, EveryPageASectionWithItsHeaderFooterAndTexts)
{
    Listing f;
    const PreparedReport report = f.prepare();
    ASSERT_EQ(report.pageCount(), 3);
    TestDir dir;
    const QString file = dir.file("informe.rtf");
    // The file exists beforehand with other content, so the test also shows that the export
    // replaces it and doesn't append.
    ASSERT_TRUE(writeFile(file, "viejo"));

    std::vector<std::pair<int, int>> progress;
    RtfSettings settings;
    settings.creator = QStringLiteral("FastReport");
    writeRtf(report, file, settings, [&](int done, int total) { progress.emplace_back(done, total); });
    // Progress is reported once per page, counting from 1 up to the total.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));

    const QByteArray rtf = readFile(file);
    ASSERT_TRUE(rtf.startsWith("{\\rtf1\\ansi"));
    const RtfTexts texts = readRtf(rtf);
    ASSERT_TRUE(texts.balanced);
    const QString header = texts.byDestination.value("header");
    const QString footer = texts.byDestination.value("footer");
    const QString body = texts.byDestination.value("");
    for (int page = 1; page <= 3; ++page)
        EXPECT_TRUE(header.contains(QStringLiteral("Página: %1\n").arg(page))) << header.toStdString();
    EXPECT_EQ(header.count(QStringLiteral("Compañía Ñandú\n")), 3);
    EXPECT_EQ(footer.count("Halvern\n"), 3);
    EXPECT_FALSE(body.contains("Halvern"));
    // The line end after the number matters: without it Registro1 would also be found in
    // Registro10.
    for (int i = 1; i <= 24; ++i)
        EXPECT_TRUE(body.contains(QStringLiteral("Registro%1\n").arg(i))) << i;
    // The rows of page 2 come after the second section starts.
    const qsizetype secondPage = rtf.indexOf("\\sect\n");
    // Page 1 holds records up to 8, so the first section break must fall between Registro8 and
    // Registro9.
    EXPECT_LT(rtf.indexOf("Registro8\\par"), secondPage);
    EXPECT_GT(rtf.indexOf("Registro9\\par"), secondPage);
    // Breaks stand between sections, so three pages have two.
    EXPECT_EQ(rtf.count("\\sect\n"), 2);
    EXPECT_EQ(rtf.count("{\\header"), 3);
    EXPECT_TRUE(rtf.contains("\\pgwsxn12240\\pghsxn15840"));   // US Letter in twips

    EXPECT_TRUE(rtf.contains("{\\author FastReport}"));
    EXPECT_TRUE(rtf.contains("{\\doccomm FastReport}"));
    // The logo as PNG on every page, readable back at its size.
    EXPECT_EQ(rtf.count("{\\pict\\pngblip"), 3);
    // Skips the rest of the line with the picture's control words, then captures the hex digits,
    // which may run over several lines, up to the closing brace.
    const QRegularExpression pict("\\{\\\\pict\\\\pngblip[^\\n]*\\n([0-9a-f\\n]+)\\}");
    const auto m = pict.match(QString::fromLatin1(rtf));
    ASSERT_TRUE(m.hasMatch());
    const QImage logo = QImage::fromData(QByteArray::fromHex(m.captured(1).remove('\n').toLatin1()), "PNG");
    EXPECT_EQ(logo.size(), QSize(30, 20));
    // The row lines as drawing objects placed on the page.
    EXPECT_EQ(rtf.count("\\dobxpage\\dobypage\\dodhgt0\\dpline"), 24);
}

TEST(RtfOutput, TextsPlacedAndEscaped)
{
    PreparedReport report;
    PreparedPage page;
    page.size = {792, 612};   // landscape
    PreparedBand band;
    band.kind = BandKind::MasterData;
    band.rect = {72, 144, 600, 100};
    // Mixes what needs different escapes: braces and backslashes, which are RTF syntax, a Latin-1
    // letter, a character outside Latin-1, an emoji that takes two UTF-16 units, a tab and a line
    // break.
    const QString tricky = QStringLiteral("Llaves {x} y \\barra\\ ñ € 😀\tfin\nlínea 2");
    TextRun t = textRun(tricky, {72, 144, 100, 20}, true);
    t.alignment = Qt::AlignRight | Qt::AlignTop;
    t.color = QColor(200, 0, 0);
    band.items = {t};
    page.bands.push_back(band);
    report.pages.push_back(page);

    const QByteArray rtf = rtfDocument(report);
    const RtfTexts texts = readRtf(rtf);
    ASSERT_TRUE(texts.balanced);
    // The text must come back unchanged, followed by two line ends that the document adds.
    EXPECT_EQ(texts.byDestination.value("").toStdString(), (tricky + "\n\n").toStdString());
    // Twips are points times 20: left 72 gives 1440, top 144 gives 2880, width 100 gives 2000. The
    // height of 20 gives 400, negative because RTF reads that as an exact height. The band starts
    // at the same point as the text, so the text's rectangle is measured from the page; adding the
    // band's offset would double the position.
    EXPECT_TRUE(rtf.contains("\\pvpg\\phpg\\posx1440\\posy2880\\absw2000\\absh-400")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\qr"));
    // RTF font sizes are in half points, so 9 points are written as 18.
    EXPECT_TRUE(rtf.contains("\\fs18\\b\\cf2 "));
    EXPECT_TRUE(rtf.contains("\\red200\\green0\\blue0;"));
    EXPECT_TRUE(rtf.contains("\\lndscpsxn"));
    // 7-bit: nothing of the text goes out unescaped.
    for (char c : rtf)
        ASSERT_LT(uchar(c), 0x80);
}

TEST(RtfOutput, HeadersAndFootersInTheBodyWhenAsked)
{
    Listing f;
    RtfSettings settings;
    settings.headersFooters = false;
    const QByteArray rtf = rtfDocument(f.prepare(), settings);
    EXPECT_FALSE(rtf.contains("{\\header"));
    EXPECT_FALSE(rtf.contains("{\\footer"));
    EXPECT_FALSE(rtf.contains("{\\author"));   // no creator given
    const QString body = readRtf(rtf).byDestination.value("");
    EXPECT_TRUE(body.contains(QStringLiteral("Página: 2\n")));
    // The footer text moves into the body once for each of the three pages.
    EXPECT_EQ(body.count("Halvern\n"), 3);
}

TEST(RtfOutput, JpegPicturesGoOutAsPngUnlessAskedOtherwise)
{
    QImage photo(8, 6, QImage::Format_RGB32);
    photo.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(photo.save(&buffer, "JPEG"));
    PreparedReport report;
    PreparedPage page;
    page.size = {612, 792};
    PreparedBand band;
    ImageRun image;
    image.rect = {100, 100, 80, 60};
    image.data = jpeg;
    image.format = "JPEG";
    // Same place and declared format as the good picture, but with bytes that can't be decoded. It
    // must be left out without spoiling the rest of the document.
    ImageRun broken = image;
    broken.data = "no es una imagen";
    band.items = {image, broken};
    page.bands.push_back(band);
    report.pages.push_back(page);

    const QByteArray asPng = rtfDocument(report);
    EXPECT_EQ(asPng.count("{\\pict"), 1);   // the unreadable one draws nothing
    // picw and pich are the 8 by 6 pixels; the goal sizes are the rectangle in twips, 80 × 20 =
    // 1600 and 60 × 20 = 1200. The hex that follows is the start of the PNG signature, which
    // proves that the JPEG was converted.
    EXPECT_TRUE(asPng.contains("{\\pict\\pngblip\\picw8\\pich6\\picwgoal1600\\pichgoal1200\n89504e47"));
    RtfSettings keep;
    // Without conversion the data must begin with the same bytes as the JPEG that was put in.
    keep.picturesAsPng = false;
    EXPECT_TRUE(rtfDocument(report, keep)
                    .contains("{\\pict\\jpegblip\\picw8\\pich6\\picwgoal1600\\pichgoal1200\n" + jpeg.left(4).toHex()));
}
