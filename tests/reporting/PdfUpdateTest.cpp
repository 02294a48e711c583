// A PDF without pictures is completed without a PDF library: its document
// information is an update appended to the file Qt's writer painted. A
// program of its own, so that no other test has loaded the library before.
#include "PdfDocumentEditLibrary.h"
#include "PdfExport.h"
#include "PdfInfoUpdate.h"
#include "PdfTools.h"
#include "ReportPreparer.h"
#include "TempDir.h"
#include "ToyLink.h"
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vreport;

namespace {

QByteArray mappedLibraries()
{
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray("<no maps>");
}

// 24 rows on three Letter pages under a title, no picture.
PreparedReport threePages()
{
    ToyLink rows;
    for (int i = 1; i <= 24; ++i)
        rows.rows.push_back({{"N", QStringLiteral("Registro%1").arg(i)}});
    ReportDefinition d;
    d.name = "Prueba";
    d.title = QStringLiteral("Parámetros de prueba");
    d.page.paper = PaperSize::Letter;
    Band line;
    line.name = "Filas";
    line.kind = BandKind::MasterData;
    line.link = "Datos";
    line.height = 28;
    line.elements = {Element::lineElement("Linea", {0, 0, 195.9, 0}, 0.53),
                     Element::textElement("Texto", {0, 2, 80, 5}, "[Datos.\"N\"]", TextFont::px(11))};
    d.bands = {line};
    return prepareReport(d, {{"Datos", &rows}});
}

// The cross-reference section that starts at `offset`: its first object
// number, the offset of that object, and the trailer that follows it.
struct CrossReference
{
    int object = -1;
    long long at = -1;
    QByteArray trailer;
};

CrossReference crossReferenceAt(const QByteArray& pdf, long long offset)
{
    CrossReference x;
    if (!pdf.mid(offset, 5).startsWith("xref"))
        return x;
    const QList<QByteArray> lines = pdf.mid(offset, 200).split('\n');
    if (lines.size() < 3)
        return x;
    x.object = lines[1].trimmed().split(' ').value(0).toInt();
    // The first entry of a whole table is the free object 0.
    const int skip = x.object == 0 ? 1 : 0;
    x.object += skip;
    x.at = lines[2 + skip].left(10).toLongLong();
    const qsizetype t = pdf.indexOf("trailer", offset);
    x.trailer = pdf.mid(t, pdf.indexOf(">>", t) - t + 2);
    return x;
}

long long lastStartXref(const QByteArray& pdf)
{
    const qsizetype at = pdf.lastIndexOf("startxref");
    return at < 0 ? -1 : pdf.mid(at + 9, 24).trimmed().split('\n').value(0).toLongLong();
}

QByteArray trailerValue(const QByteArray& trailer, const char* key)
{
    const QRegularExpression value(QStringLiteral("/%1\\s+(\\d+ \\d+ R|\\d+)").arg(QLatin1String(key)));
    return value.match(QString::fromLatin1(trailer)).captured(1).toLatin1();
}

}   // namespace

// Without pictures to encode again, the painted document stays byte for
// byte as it was, and the information is an update appended to it that a
// strict reader follows: the new object where its entry says, a trailer
// that points back at the painted one and keeps its root.
TEST(PdfOutput, TheInformationIsAnUpdateAppendedToThePaintedDocument)
{
    const PreparedReport report = threePages();
    TestDir dir;
    const QString file = dir.file("informe.pdf");
    writePdf(report, file, {"", QStringLiteral("Ñandú Autor"), "Parámetros", "Vemora", 95});

    EXPECT_EQ(pdfComplaints(file).toStdString(), "");   // no repaired cross-references
    const std::pair<const char*, const char*> information[] = {
        {"Author", "Ñandú Autor"},
        {"Subject", "Parámetros"},
        {"Creator", "Vemora"},
        {"Title", "Parámetros de prueba"},
        {"Pages", "3"},
    };
    for (const auto& [key, value] : information)
        EXPECT_EQ(pdfInfo(file, key).toStdString(), value) << key;
    EXPECT_TRUE(pdfInfo(file, "Producer").startsWith("Qt"));
    EXPECT_FALSE(pdfInfo(file, "CreationDate").isEmpty());
    EXPECT_TRUE(pdfPages(file).value(2).contains("Registro24"));

    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QByteArray pdf = read.readAll();
    ASSERT_TRUE(pdf.endsWith("%%EOF\n"));
    const CrossReference update = crossReferenceAt(pdf, lastStartXref(pdf));
    ASSERT_GT(update.object, 0) << pdf.right(400).toStdString();
    EXPECT_TRUE(pdf.mid(update.at).startsWith(QByteArray::number(update.object) + " 0 obj"))
        << pdf.mid(update.at, 40).toStdString();
    EXPECT_EQ(trailerValue(update.trailer, "Info"), QByteArray::number(update.object) + " 0 R");

    const long long previous = trailerValue(update.trailer, "Prev").toLongLong();
    ASSERT_GT(previous, 0);
    const CrossReference painted = crossReferenceAt(pdf, previous);
    ASSERT_EQ(painted.object, 1);
    EXPECT_EQ(trailerValue(painted.trailer, "Root"), trailerValue(update.trailer, "Root"));
    EXPECT_EQ(trailerValue(painted.trailer, "Size"), trailerValue(update.trailer, "Size"));
    // The painted document ends where the update begins, whole.
    const qsizetype end = pdf.lastIndexOf("%%EOF", update.at);
    ASSERT_GT(end, 0);
    EXPECT_EQ(lastStartXref(pdf.left(end + 5)), previous);
    EXPECT_FALSE(pdf.left(end).contains("/Author"));
    // Nor was a PDF library needed for it.
    EXPECT_FALSE(mappedLibraries().contains("libqpdf")) << mappedLibraries().toStdString();
}

// A file that has been updated before is not as Qt's writer ends one: it is
// left to the PDF library, which appends an update of its own that readers
// follow through both. (After the test above: this one loads the library.)
TEST(PdfOutput, AnUpdatedFileIsCompletedByThePdfLibrary)
{
    TestDir dir;
    const QString first = dir.file("primero.pdf");
    writePdf(threePages(), first, {"", "Primero", "Uno", "Vemora", 95});
    QFile out(dir.file("segundo.pdf"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    EXPECT_FALSE(appendInformation(first, out, "Segundo", "Dos"));
    EXPECT_EQ(out.size(), 0);   // nothing written when it answers no

    pdfedit::DocumentEdit edit;
    edit.author = "Segundo autor";
    pdfedit::rewritePdfFromLibrary(QFile::encodeName(first).toStdString(), out.handle(), edit);
    out.close();
    EXPECT_EQ(pdfComplaints(out.fileName()).toStdString(), "");
    EXPECT_EQ(pdfInfo(out.fileName(), "Author").toStdString(), "Segundo autor");
    EXPECT_EQ(pdfInfo(out.fileName(), "Subject").toStdString(), "Uno");   // the first update's, kept
    EXPECT_EQ(pdfInfo(out.fileName(), "Title").toStdString(), "Parámetros de prueba");
    EXPECT_EQ(pdfInfo(out.fileName(), "Pages").toStdString(), "3");
    QFile firstFile(first);
    ASSERT_TRUE(firstFile.open(QIODevice::ReadOnly));
    QFile second(out.fileName());
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_TRUE(second.readAll().startsWith(firstFile.readAll()));
    EXPECT_TRUE(pdfPages(out.fileName()).value(2).contains("Registro24"));
}
