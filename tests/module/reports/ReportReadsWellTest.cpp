#include "OutputReaders.h"
#include "ReportFixture.h"
#include "ReportPreview.h"
#include "editor/UNmPInde.h"
#include <QFileInfo>
#include "StoreAdmin.h"
#include <QRegularExpression>
#include <gtest/gtest.h>

using vreport::ReportPreview;

// A company name longer than its frame is cut after a whole word, with an
// ellipsis, in the PDF's text as on the page; each parameter row says whose
// it is.
TEST_F(ReportFixture, ALongTextIsCutAtAWordAndEachRowNamesItsCompany)
{
    const QString longName = QStringLiteral("Cooperativa Cafetera del Sur de los Municipios Unidos del Occidente "
                                            "y del Norte Andino");
    appserver::StoreAdmin(store).runScript(
        QStringLiteral("UPDATE GN_EMPRE SET NOM_EMPR = '%1' WHERE COD_EMPR = 2;").arg(longName));
    load(2);
    const QString page = pdfPages(exportReport("pdf")).value(0);
    const auto cut = QRegularExpression(QStringLiteral("(Cooperativa Cafetera[^\\n…]*)…")).match(page);
    ASSERT_TRUE(cut.hasMatch()) << page.toStdString();
    const QString kept = cut.captured(1).trimmed();
    EXPECT_TRUE(longName.startsWith(kept));
    EXPECT_EQ(longName.at(kept.size()), QLatin1Char(' ')) << "cut after a whole word: " << kept.toStdString();
    EXPECT_GT(kept.size(), 20);

    for (const char* row : {"Empresa: 1 Comercializadora Andina S.A.S.", "Empresa: 3 Transportes de los Llanos Ltda."})
        EXPECT_TRUE(page.contains(QString::fromUtf8(row))) << row << "\n" << page.toStdString();
    // The header's company, cut in its frame, is whole in its own row.
    EXPECT_TRUE(page.contains(QStringLiteral("Empresa: 2 ") + longName.left(40))) << page.toStdString();
}

// A company with more ranges than a page holds: the ranges that go on to
// the next page have their titles above them again.
TEST_F(ReportFixture, TheRangeHeaderRepeatsOnAContinuedPage)
{
    addCompanies(100, 1, 60);
    load(100);
    const QStringList pages = pdfPages(exportReport("pdf"));
    ASSERT_GE(pages.size(), 2);
    const QString second = pages.last();
    const qsizetype header = second.indexOf(QStringLiteral("Año Inicial"));
    const qsizetype firstRange = second.indexOf(QStringLiteral("Valide con Fecha"));
    ASSERT_GE(firstRange, 0) << second.toStdString();
    EXPECT_GE(header, 0) << second.toStdString();
    EXPECT_LT(header, firstRange);
    // Once per page, not once per row.
    EXPECT_EQ(second.count(QStringLiteral("Año Inicial")), 1);
}

// Printed from the spreadsheet, the page is fitted to the paper's width; a
// fixed-length field's padding blanks stay out of its cell.
TEST_F(ReportFixture, TheSpreadsheetFitsItsWidthAndKeepsNoPaddingBlanks)
{
    load(2);
    const XlsxSheet sheet = readXlsxSheet(exportReport("xlsx"));
    EXPECT_TRUE(sheet.xml.contains(QStringLiteral("fitToPage=\"1\""))) << sheet.xml.left(600).toStdString();
    EXPECT_TRUE(sheet.xml.contains(QStringLiteral("fitToHeight=\"0\"")));
    const QString name = sheet.find(QStringLiteral("Cooperativa Cafetera del Sur"));
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(sheet.cells.value(name).text, QStringLiteral("Cooperativa Cafetera del Sur"));
    for (const XlsxCell& cell : sheet.cells)
        EXPECT_FALSE(cell.text.endsWith(QLatin1Char(' '))) << '"' << cell.text.toStdString() << '"';
}

TEST_F(ReportFixture, TheExportProposesAFileNameFromTheTitleAndTheCompany)
{
    TFrmNmPInde& f = load(2);
    QStringList proposed;
    const auto oldFiles = ReportPreview::setFileAnswer([&](const QString&, const QString&, const QString& p, bool) {
        proposed << QFileInfo(p).fileName();
        return QString();   // cancelled: nothing written
    });
    const auto oldHook = ReportPreview::setShowHook([](ReportPreview& p) {
        p.exportWith("PDF");
        p.exportWith("Hoja de cálculo");
    });
    f.BitBtnReporte(nullptr);
    ReportPreview::setShowHook(oldHook);
    ReportPreview::setFileAnswer(oldFiles);
    EXPECT_EQ(proposed, (QStringList{"Parámetros de Indemnización - Cooperativa Cafetera del Sur.pdf",
                                     "Parámetros de Indemnización - Cooperativa Cafetera del Sur.xlsx"}));
}
