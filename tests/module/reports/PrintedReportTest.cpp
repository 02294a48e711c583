/*
 * Loads the module on the fixture's store, prepares its report and checks what would reach the
 * paper by reading the text runs of the prepared pages, without rendering them. The helpers go
 * from pages to bands by name and from a band to its texts, so a case can say what a band prints
 * in drawing order or at a given left edge. Rows a case adds or changes go into the store before
 * load(), and Prepare() comes after it. The remaining cases hand a prepared report to the export
 * filters, look at the template's data sets, and drive the setup dialog against the shared
 * Printer().
 */
#include "CsvExport.h"
#include "HtmlExport.h"
#include "PreparedReport.h"
#include "Printer.h"
#include "ReportFixture.h"
#include "SClientDataSet.h"
#include "StoreAdmin.h"
#include "TextExport.h"
#include "data/DNmPinde.h"
#include "reports/RNmPInde.h"
#include <QFile>
#include <QPrinter>
#include <gtest/gtest.h>

using namespace vreport;

namespace {

// The texts printed in a band of a prepared page, in drawing order.
QStringList texts(const PreparedBand& band)
{
    // Items are variants: get_if gives null for one that holds no TextRun, and that item is
    // skipped.
    QStringList out;
    for (const Primitive& p : band.items)
        if (const auto* t = std::get_if<TextRun>(&p))
            out << t->text;
    return out;
}

// The text printed at the element's left edge (pixels from the margin).
QString textAtLeft(const PreparedBand& band, double leftPx)
{
    // Prepared positions are in points: the 10 mm margin is converted, and a pixel counts as 0.75
    // point (96 to the inch against 72). An element at 474 pixels is looked for 355.5 points right
    // of the margin.
    const double x = 10 * kPointsPerMm + leftPx * 0.75;
    // The edge is compared with a tolerance because both sides are computed in floating point. The
    // first run that matches wins.
    for (const Primitive& p : band.items)
        if (const auto* t = std::get_if<TextRun>(&p); t && qAbs(t->rect.left() - x) < 0.01)
            return t->text;
    // A marker instead of an empty string, so that a case can tell an element that printed an
    // empty text from one that printed nothing at all.
    return QStringLiteral("(nada impreso)");
}

// Bands of that name over all pages, in page order. The pointers lead into the report's own pages,
// so the report must outlive them and stay unchanged; don't pass a temporary.
std::vector<const PreparedBand*> bandsNamed(const PreparedReport& r, const QString& name)
{
    std::vector<const PreparedBand*> out;
    for (const PreparedPage& page : r.pages)
        for (const PreparedBand& b : page.bands)
            if (b.name == name)
                out.push_back(&b);
    return out;
}

QString allText(const PreparedReport& r)
{
    QString out;
    // The line break after each page keeps the end of one page from joining the start of the next
    // into a text that neither holds.
    for (int i = 0; i < r.pageCount(); ++i)
        out += r.pageText(i) + QLatin1Char('\n');
    return out;
}

}   // namespace

TEST_F(ReportFixture, PrintedReportHasItsTitleDescriptionAndTheTemplatesFooterTexts)
{
    // Choosing company 2 does not narrow the report: the records of all three companies are
    // expected below.
    load(2);
    ASSERT_NE(RptNmPInde, nullptr);
    EXPECT_EQ(RptNmPInde->windowTitle(), "RptNmPInde");
    EXPECT_EQ(RptNmPInde->reportTitle(), "NÓMINA - Parámetros de Indemnización");
    EXPECT_EQ(RptNmPInde->reportDataSet(), DtmNmPInde->QryNmPInde);
    const PreparedReport r = RptNmPInde->Prepare();
    ASSERT_EQ(r.pageCount(), 1);
    // at(0) throws when the band was not printed, so the case fails there instead of reading past
    // an empty vector.
    const QStringList header = texts(*bandsNamed(r, "PageHeaderBand1").at(0));
    EXPECT_TRUE(header.contains("NÓMINA - Parámetros de Indemnización"));
    EXPECT_TRUE(header.contains("Definición Parámetros de Indemnización"));
    EXPECT_FALSE(header.contains("Descripcion Informe    "));
    const QStringList footer = texts(*bandsNamed(r, "PageFooterBand1").at(0));
    // The whole list is compared, so the order of the texts and the trailing blank of "Programa "
    // count too.
    EXPECT_EQ(footer, QStringList({"Vemora:", "Programa ", "Usuario:", "Nombre Usuario",
                                   "Formato Fecha:", "Formato Fecha", "Halvern"}));
    // Three parameter records, the ranges of each as the sub-detail (one
    // empty print for the record without ranges), and the count.
    EXPECT_EQ(bandsNamed(r, "DetailBand1").size(), 3u);
    EXPECT_EQ(bandsNamed(r, "QRSubDetail1").size(), 2u + 3u + 1u);
    EXPECT_EQ(texts(*bandsNamed(r, "SmmBndResumen").at(0)), QStringList({"Número de Registros de Detalle:", "3"}));
}

// DES_DIAN compared exactly: "S" and "N" only.
TEST_F(ReportFixture, PrintedDiscountTextIsSiNoOrNothing)
{
    {
        // The block ends the admin's life before load() reads the store.
        appserver::StoreAdmin admin(store);
        admin.runScript(
            QStringLiteral("UPDATE NM_PINDE SET DES_DIAN = 'S' WHERE COD_EMPR = 1;"
                           "UPDATE NM_PINDE SET DES_DIAN = 's' WHERE COD_EMPR = 2;"
                           "UPDATE NM_PINDE SET DES_DIAN = NULL WHERE COD_EMPR = 3;"
                           "INSERT INTO NM_PINDE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, LIM_SMLV, PRO_REBO,"
                           " DES_DIAN) VALUES ('OTRO', 45292.5, 'A', 12, 1, 0, 'N');"));
    }
    load(2);
    const PreparedReport r = RptNmPInde->Prepare();
    const auto details = bandsNamed(r, "DetailBand1");
    // Has to stop the case on a mismatch: the loop below indexes the four expected texts by the
    // number of bands.
    ASSERT_EQ(details.size(), 4u);
    // In the order of companies 1, 2, 3 and 12: 'S' gives "Sí", the lower-case 's' and NULL each
    // give an empty run, and 'N' gives "No".
    const char* expected[] = {"Sí", "", "", "No"};
    for (size_t i = 0; i < details.size(); ++i)
        EXPECT_EQ(textAtLeft(*details[i], 474), QString::fromUtf8(expected[i])) << "record " << i + 1;
}

TEST_F(ReportFixture, DisabledElementsNeverPrint)
{
    load(2);
    const PreparedReport r = RptNmPInde->Prepare();
    const QString all = allText(r);
    EXPECT_FALSE(all.contains("Prototipo Base para Establecer Rango"));
    EXPECT_FALSE(all.contains("Prototipo Base Bonificaciones"));
    // Company 2's PRO_BASE 10 is "Salario básico": neither is printed.
    EXPECT_FALSE(all.contains("Salario básico"));
    for (const PreparedBand* detail : bandsNamed(r, "DetailBand1")) {
        // Nothing may start at edges 3 and 46, while the text at edge 5 shows that the band itself
        // did print.
        EXPECT_EQ(textAtLeft(*detail, 3), "(nada impreso)");
        EXPECT_EQ(textAtLeft(*detail, 46), "(nada impreso)");
        EXPECT_EQ(textAtLeft(*detail, 5), "204");
    }
}

TEST_F(ReportFixture, PrintedHeaderOnTheFirstPageAndFooterOnTheLastOnly)
{
    // Forty companies with two ranges each fill more than two pages, so at least one page is
    // neither the first nor the last and must show neither header nor footer.
    addCompanies(100, 40, 2);
    load(1);
    const PreparedReport r = RptNmPInde->Prepare();
    ASSERT_GT(r.pageCount(), 2);
    for (int i = 0; i < r.pageCount(); ++i) {
        SCOPED_TRACE(i + 1);
        int headers = 0, footers = 0, columns = 0;
        for (const PreparedBand& b : r.pages[size_t(i)].bands) {
            // Each comparison adds 0 or 1, so a band printed twice on a page fails as well as a
            // missing one.
            headers += b.name == "PageHeaderBand1";
            footers += b.name == "PageFooterBand1";
            columns += b.name == "ColumnHeaderBand1";
        }
        EXPECT_EQ(headers, i == 0 ? 1 : 0);
        EXPECT_EQ(footers, i + 1 == r.pageCount() ? 1 : 0);
        EXPECT_EQ(columns, 1);
    }
}

TEST_F(ReportFixture, PrintedReportExportsAsTextHtmlAndCsv)
{
    load(2);
    const PreparedReport r = RptNmPInde->Prepare();
    struct Case
    {
        // Not owned: the filters belong to the report form, which has to stay loaded while the
        // cases run.
        const ReportExportFilter* filter;
        const char* suffix;
    };
    const Case cases[] = {{RptNmPInde->QRTextFilter1.get(), "txt"},
                          {RptNmPInde->QRHTMLFilter1.get(), "html"},
                          {RptNmPInde->QRCSVFilter1.get(), "csv"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        const QString file = dir.file(QStringLiteral("impreso.") + c.suffix);
        // The filter decides the format; the suffix only names the file and the trace.
        c.filter->write(r, file, {});
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(f.readAll());
        // One text comes from the page header and one from the range rows. Reading the file as
        // UTF-8 means the accents must have been written that way.
        EXPECT_TRUE(content.contains("Definición Parámetros de Indemnización"));
        EXPECT_TRUE(content.contains("Valide con Fecha Rango 2 del encabezado"));
    }
    EXPECT_EQ(RptNmPInde->QRCSVFilter1->settings().separator, QLatin1Char(','));
}

TEST_F(ReportFixture, TemplateDataSetsKeepTheirSettingsAndNoConnection)
{
    load(2);
    SClientDataSet* empresa = RptNmPInde->QryEmpresa;
    EXPECT_EQ(empresa->ProviderName(), "DtsPEmpresa");
    // Compared exactly, with the leading and doubled blanks and the final line break.
    EXPECT_EQ(empresa->CommandText(),
              " SELECT NOM_EMPR, NIT_EMPR, BMP_REPO  FROM GN_EMPRE  WHERE COD_EMPR = :CODEMPR \n");
    EXPECT_NE(empresa->ParamByName("CODEMPR"), nullptr);
    EXPECT_EQ(empresa->RemoteServer(), nullptr);
    EXPECT_FALSE(empresa->active());
    EXPECT_EQ(RptNmPInde->QryTemp->ProviderName(), "DtsPTemporal");
    EXPECT_EQ(RptNmPInde->QryTemp->RemoteServer(), nullptr);
}

TEST_F(ReportFixture, PrinterSetupChangesThePrinterOnlyWhenAccepted)
{
    load(2);
    // The printer is shared, so the case sets a known orientation first and puts it back at the
    // end.
    Printer().setOrientation(QPageLayout::Portrait);
    // The answer stands in for the user: it edits the copy it is given, and its result says
    // whether the dialog was accepted. Here the copy is changed and then refused, so Portrait must
    // survive. The call returns the previous answer, kept to be restored.
    const auto earlier = Printer().setSetupAnswer([](QPrinter& copy) {
        copy.setPageOrientation(QPageLayout::Landscape);
        return false;
    });
    EXPECT_FALSE(RptNmPInde->PrinterSetupDialog1->Execute());
    EXPECT_EQ(Printer().orientation(), QPageLayout::Portrait);
    Printer().setSetupAnswer([](QPrinter& copy) {
        copy.setPageOrientation(QPageLayout::Landscape);
        return true;
    });
    EXPECT_TRUE(RptNmPInde->PrinterSetupDialog1->Execute());
    EXPECT_EQ(Printer().orientation(), QPageLayout::Landscape);
    Printer().setSetupAnswer(earlier);
    Printer().setOrientation(QPageLayout::Portrait);
}
