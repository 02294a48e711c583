/*
 * Runs the parameter report and reads the PDF, spreadsheet and RTF files back, so the checks fall
 * on what the exported file really holds. load brings the module up for a company and a user, and
 * exportReport writes the file and gives its path. Further tests look at the editor behind a run:
 * the report walks the same datasets the user is working on, so it must keep the controls still
 * and return to the user's record, even after a failure. The last test ties the registered report
 * to the loaded module.
 */
#include "ExpectThrowText.h"
#include "FormatSettings.h"
#include "OutputReaders.h"
#include "PreparedReport.h"
#include "RegisteredReports.h"
#include "ReportFixture.h"
#include "data/DNmPinde.h"
#include "DataSetModel.h"
#include "Exceptions.h"
#include "TVDBEdit.h"
#include "TVemoraDBgrid.h"
#include "editor/UNmPInde.h"
#include "plugin/ModuleLifecycle.h"
#include <QSignalSpy>
#include <QFile>
#include <gtest/gtest.h>

namespace {

int occurrences(const QString& text, const QString& what) { return int(text.count(what)); }

// The text between the n-th (0-based) occurrence of `from` and the next one
// (or the end).
QString section(const QString& text, const QString& from, int n)
{
    // Starts at -1 so that the first search begins at position 0.
    qsizetype at = -1;
    for (int i = 0; i <= n; ++i) {
        at = text.indexOf(from, at + 1);
        if (at < 0)
            return {};
    }
    const qsizetype end = text.indexOf(from, at + 1);
    // A length of -1 takes everything to the end, so the last section also holds whatever the page
    // prints after the last record, footer included.
    return text.mid(at, end < 0 ? -1 : end - at);
}

}   // namespace

// Company 2 is current; the user sees the parameter records of companies 1
// to 3, each followed by its own ranges (company 3 has none).
TEST_F(ReportFixture, PdfHoldsTheHeaderEachParameterRowWithItsRangesTheCountAndTheFooter)
{
    load(2);
    const QString pdf = exportReport("pdf");
    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 1);
    const QString& page = pages[0];

    for (const char* header : {"Cooperativa Cafetera del Sur", "NIT: 800765432", "Módulo - Parámetros de Indemnización",
                               "Página: 1", "Fecha: ", "Hora: "})
        EXPECT_TRUE(page.contains(QString::fromUtf8(header))) << header;
    // Memo1's line and Memo2's own.
    EXPECT_EQ(occurrences(page, QStringLiteral("Parámetros de Indemnización")), 2);

    // Each parameter record prints this label once, so it marks where a company's block begins.
    // The count is asserted first because section() gives an empty text for a missing block, and a
    // check for zero occurrences would then pass by accident.
    ASSERT_EQ(occurrences(page, QStringLiteral("Limite UVT")), 3);
    const QString company1 = section(page, QStringLiteral("Limite UVT"), 0);
    const QString company2 = section(page, QStringLiteral("Limite UVT"), 1);
    const QString company3 = section(page, QStringLiteral("Limite UVT"), 2);
    // DES_DIAN "S" and "N".
    EXPECT_TRUE(company1.contains(QStringLiteral("Sí")));
    // The space and the line break keep "No" from matching the start of a longer word.
    EXPECT_TRUE(company2.contains(QStringLiteral(" No\n")));
    // One range header and company 2's three ranges under its row.
    EXPECT_EQ(occurrences(company2, QStringLiteral("Año Inicial")), 1);
    EXPECT_EQ(occurrences(company2, QStringLiteral("Valide con Fecha")), 3);
    EXPECT_TRUE(company2.contains(QStringLiteral("Valide con Fecha Rango 1")));
    EXPECT_TRUE(company2.contains(QStringLiteral("Valide con Fecha Rango 2")));
    EXPECT_TRUE(company2.contains(QStringLiteral("Valide con Fecha Liquidación")));
    EXPECT_EQ(occurrences(company1, QStringLiteral("Valide con Fecha")), 2);
    // A record without ranges keeps its range header.
    EXPECT_EQ(occurrences(company3, QStringLiteral("Año Inicial")), 1);
    EXPECT_EQ(occurrences(company3, QStringLiteral("Valide con Fecha")), 0);

    // The count is of parameter records, not of ranges: three companies, although five ranges are
    // printed.
    EXPECT_TRUE(page.contains(QStringLiteral("Número de Registros de Detalle: 3")));
    // Searched in the last block only, which shows that the footer comes after the last record.
    for (const char* footer : {"Vemora: VNmPInde", "Usuario: DEMO", "Vemora by Selvane", "Halvern"})
        EXPECT_TRUE(company3.contains(QString::fromUtf8(footer))) << footer;

    EXPECT_EQ(pdfInfo(pdf, "Author"), "FastReport");
    EXPECT_EQ(pdfInfo(pdf, "Subject"), "FastReport PDF export");
}

TEST_F(ReportFixture, EveryPageOfALongRunHasTheHeaderAndTheFooter)
{
    // Added before load, so that the module reads them. With the seed's three records they make
    // the 43 of the closing count.
    addCompanies(100, 40, 2);
    load(1);
    const QString pdf = exportReport("pdf");
    const QStringList pages = pdfPages(pdf);
    // More than two pages, so that the loop meets a page that is neither the first nor the last.
    ASSERT_GT(pages.size(), 2);
    EXPECT_EQ(pdfInfo(pdf, "Pages").toInt(), pages.size());
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const QString& page = pages[i];
        EXPECT_TRUE(page.contains(QStringLiteral("Comercializadora Andina S.A.S.")));
        EXPECT_TRUE(page.contains(QStringLiteral("Página: %1").arg(i + 1)));
        for (const char* footer : {"Vemora: VNmPInde", "Usuario: DEMO", "Vemora by Selvane", "Halvern"})
            EXPECT_EQ(occurrences(page, QString::fromUtf8(footer)), 1) << footer;
        // The count comes once, after the last row.
        EXPECT_EQ(page.contains(QStringLiteral("Número de Registros de Detalle: 43")), i + 1 == pages.size());
    }
}

TEST_F(ReportFixture, CompanyWithoutParametersGivesTheHeaderACountOfZeroAndTheFooter)
{
    // DEMO would still see the records of other companies; a user limited to company 12, which has
    // no parameters, leaves the report without a single record.
    addUserOfOneCompany(QStringLiteral("SOLO"), 12);
    load(12, QStringLiteral("SOLO"));
    const QStringList pages = pdfPages(exportReport("pdf"));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Empresa Doce S.A.")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Limite UVT")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Número de Registros de Detalle: 0")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Usuario: SOLO")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Vemora by Selvane")));
}

// The footer's user is the login user code at the moment of the run, the
// one the server may rewrite on a change of company.
TEST_F(ReportFixture, FooterUserFollowsTheUserCodeTheServerLeft)
{
    load(2);
    recordRequests();
    // Set before chooseCompany, because the code is rewritten when the company changes. The footer
    // must then print NUEVO, not the DEMO of the login.
    recorder->rewrittenUserCode = QStringLiteral("NUEVO");
    chooseCompany(1);
    const QStringList pages = pdfPages(exportReport("pdf"));
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Usuario: NUEVO")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Comercializadora Andina S.A.S.")));
}

TEST_F(ReportFixture, ValueHandlerAnswersItsFourNamesExactlyAndLeavesOthersAlone)
{
    load(2);
    struct Case
    {
        const char* name;
        QVariant expected;
    };
    // The last two names must be left alone: one differs from gStNomProg only in case, the other
    // is not among the four. The value starts as "sin tocar", so an untouched one can be told from
    // an answered one.
    const Case cases[] = {
        {"gStDateFormat", formatSettings().shortDateFormat},
        {"gSmCodEmpr", QVariant(qint32(2))},
        {"gStCodUsua", QStringLiteral("DEMO")},
        {"gStNomProg", QStringLiteral("VNmPInde")},
        {"gstnomprog", QStringLiteral("sin tocar")},
        {"gStDES_DIAN", QStringLiteral("sin tocar")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariant value = QStringLiteral("sin tocar");
        DtmNmPInde->frxRNmPIndeGetValue(QString::fromLatin1(c.name), value);
        EXPECT_EQ(value, c.expected);
        // QVariant compares numbers across types, so a 2 held as a double would pass the check
        // above; the type is therefore compared too.
        EXPECT_EQ(value.typeId(), c.expected.typeId());
    }
}

TEST_F(ReportFixture, SpreadsheetKeepsTheLayoutWithNumbersInNumberCells)
{
    load(2);
    const XlsxSheet sheet = readXlsxSheet(exportReport("xlsx"));
    const QString limit = sheet.find(QStringLiteral("204"));
    ASSERT_FALSE(limit.isEmpty());
    // In a workbook a cell without a type attribute holds a number, while "s" refers to a shared
    // string. The limit must be the first kind so that it can be calculated with; the NIT line has
    // digits but is text.
    EXPECT_EQ(sheet.cells[limit].type, "") << "LIM_SMLV is written as a number";
    const QString nit = sheet.find(QStringLiteral("NIT: 800765432"));
    ASSERT_FALSE(nit.isEmpty());
    EXPECT_EQ(sheet.cells[nit].type, "s");
    EXPECT_FALSE(sheet.find(QStringLiteral("Sí")).isEmpty());
    EXPECT_FALSE(sheet.find(QStringLiteral("Número de Registros de Detalle: 3")).isEmpty());
    EXPECT_FALSE(sheet.find(QStringLiteral("Vemora by Selvane")).isEmpty());
}

TEST_F(ReportFixture, RtfReadsBackWithItsTextsAndItsCreator)
{
    load(2);
    QFile file(exportReport("rtf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray rtf = file.readAll();
    const RtfTexts texts = readRtf(rtf);
    EXPECT_TRUE(texts.balanced);
    // Joined because these texts may stand in the body, the header or the footer; the program line
    // is then looked for in the footer alone.
    const QString all =
        texts.byDestination.value("") + texts.byDestination.value("header") + texts.byDestination.value("footer");
    for (const char* t : {"Cooperativa Cafetera del Sur", "Limite UVT", "Sí", "Valide con Fecha Rango 2 del encabezado",
                          "Número de Registros de Detalle: 3", "Vemora by Selvane"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(t))) << t;
    EXPECT_TRUE(texts.byDestination.value("footer").contains(QStringLiteral("Vemora: VNmPInde")));
    EXPECT_TRUE(rtf.contains("FastReport"));
}

// A run walks every parameter record; the editor is left where it was.
TEST_F(ReportFixture, RunLeavesTheEditorOnItsRecordAndItsRanges)
{
    load(2);
    SClientDataSet* parameters = DtmNmPInde->QryNmPInde;
    ASSERT_EQ(parameters->FieldByName("COD_EMPR")->AsInteger(), 2);
    const vreport::PreparedReport report = DtmNmPInde->PrepareReport();
    EXPECT_EQ(report.pageCount(), 1);
    EXPECT_EQ(parameters->FieldByName("COD_EMPR")->AsInteger(), 2);
    // The ranges follow the current parameter record, so three of them show that they were opened
    // again for company 2 after the walk.
    EXPECT_EQ(DtmNmPInde->QryNmPdind->recordCount(), 3);
}

// The controls sit still while a run walks the records: the ranges grid is
// reset once at the end, not for every record, and the record view and the
// grid show the user's record and its ranges; the record rules still run.
TEST_F(ReportFixture, RunKeepsTheControlsStillAndLeavesThemOnTheUsersRecord)
{
    addCompanies(20, 5, 2);
    TFrmNmPInde& editor = load(2);
    SClientDataSet* parameters = DtmNmPInde->QryNmPInde;
    SClientDataSet* ranges = DtmNmPInde->QryNmPdind;
    ASSERT_GE(parameters->recordCount(), 8);
    ASSERT_EQ(parameters->FieldByName("COD_EMPR")->AsInteger(), 2);
    DataSetModel* grid = editor.DBGrid1->dataModel();
    const QString limit = editor.DBEdtLIM_SMLV->text();
    ASSERT_EQ(limit, parameters->FieldByName("LIM_SMLV")->DisplayText());

    // Created after load, so the resets made while the editor opened are not counted.
    QSignalSpy resets(grid, &QAbstractItemModel::modelAboutToBeReset);
    int scrolls = 0, rangeOpens = 0;
    // The original handlers are kept and called from the counting ones, so the record rules still
    // run during the walk. The counts prove that it visited every record and opened its ranges;
    // otherwise a single grid reset could simply mean that nothing had moved.
    const auto rule = parameters->AfterScroll;
    parameters->AfterScroll = [&](SClientDataSet& ds) {
        ++scrolls;
        rule(ds);
    };
    const auto opened = ranges->AfterOpen;
    ranges->AfterOpen = [&](SClientDataSet& ds) {
        ++rangeOpens;
        if (opened)
            opened(ds);
    };
    DtmNmPInde->PrepareReport();

    EXPECT_GE(scrolls, parameters->recordCount());
    EXPECT_GE(rangeOpens, parameters->recordCount());
    EXPECT_EQ(resets.count(), 1);
    EXPECT_FALSE(parameters->controlsDisabled());
    EXPECT_FALSE(ranges->controlsDisabled());
    EXPECT_EQ(parameters->FieldByName("COD_EMPR")->AsInteger(), 2);
    EXPECT_EQ(editor.DBEdtLIM_SMLV->text(), limit);
    ASSERT_EQ(ranges->recordCount(), 3);
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(editor.DBGrid1->currentIndex().row(), ranges->currentRow());
    // The grid numbers its columns apart from the dataset's fields, so the same field is looked up
    // once in each.
    const int anos = grid->columnOf(ranges->FieldByName("SUP_ANOS"));
    ASSERT_GE(anos, 0);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(grid->index(r, anos).data().toString(), ranges->textAt(r, ranges->FieldByName("SUP_ANOS")->Index()));

    // A run that fails turns the controls back on all the same.
    ranges->AfterOpen = [&](SClientDataSet&) { throw Exception(QStringLiteral("sin rangos")); };
    // The exception comes from opening the ranges, in the middle of the run, when the controls are
    // disabled. It must reach the caller, and both datasets must still be enabled again.
    EXPECT_THROW_TEXT(DtmNmPInde->PrepareReport(), "sin rangos");
    ranges->AfterOpen = opened;
    EXPECT_FALSE(parameters->controlsDisabled());
    EXPECT_FALSE(ranges->controlsDisabled());
}

TEST_F(ReportFixture, ExportRefusesAFormatTheReportDoesNotOfferAndNeedsALoadedModule)
{
    load(2);
    EXPECT_EQ(registeredReportCount(), 1);
    EXPECT_THROW_TEXT(exportRegisteredReport("doc", dir.file("x.doc")),
                      "El reporte \"frxRNmPInde\" no se puede exportar en formato \"doc\"; los formatos son: "
                      "pdf, xlsx, rtf.");
    // The format is refused before a file is created, so nothing is left on disk.
    EXPECT_FALSE(QFile::exists(dir.file("x.doc")));
    unloadModule();
    // Unloading the module takes its report out of the registry, so even a format offered before
    // is refused, now with the message for a missing report.
    EXPECT_EQ(registeredReportCount(), 0);
    EXPECT_THROW_TEXT(exportRegisteredReport("pdf", dir.file("x.pdf")),
                      "El módulo cargado no ofrece ningún reporte para exportar.");
}
