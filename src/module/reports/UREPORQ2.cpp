/*
 * Builds a general listing template as plain data and runs it into prepared pages. Construction
 * creates the datasets, dialog and export filters, then the bands; a derived form edits those
 * bands and binds its own datasets through the setters. Bands and datasets meet by object name: a
 * setter writes the name into the band's link, and Prepare registers the dataset under the same
 * name. The bound datasets are borrowed, so they must still exist when Prepare runs.
 */
#include "UREPORQ2.h"
#include "CsvExport.h"
#include "DataSetReportLink.h"
#include "HtmlExport.h"
#include "Printer.h"
#include "ReportPreparer.h"
#include "SClientDataSet.h"
#include "TextExport.h"
#include <algorithm>

using namespace vreport;

TPrinterSetupDialog::TPrinterSetupDialog(QWidget* parent) : QObject(parent), parent_(parent)
{
    setObjectName(QStringLiteral("PrinterSetupDialog1"));
}

bool TPrinterSetupDialog::Execute() { return Printer().setupDialog(parent_); }

namespace {

// Every element of the template is opaque white unless it says otherwise.
Element label(const char* name, QRectF rect, const QString& text, const TextFont& font)
{
    Element e = Element::textElement(QString::fromLatin1(name), rect, text, font);
    e.background = Qt::white;
    e.autoSize = true;   // the pack's labels and field texts size to their text
    return e;
}

TextFont timesBold(double px) { return TextFont::px(px, true, false, QStringLiteral("Times New Roman")); }

// No family is passed here, so the typeface is whatever TextFont::px uses by default. A change to
// that default changes the page, date and time texts and the detail and summary texts.
TextFont arial(double px) { return TextFont::px(px); }

TextFont sansSerif() { return TextFont::px(11, false, false, QStringLiteral("MS Sans Serif")); }

TextFont courier(bool italic = false) { return TextFont::px(11, false, italic, QStringLiteral("Courier New")); }

Element horizontalLine(const char* name, QRectF rect, double pen)
{
    Element e = Element::shapeElement(QString::fromLatin1(name), rect, ShapeKind::HorizontalLine, pen);
    return e;
}

}   // namespace

// FormCreate is virtual, but a call from this constructor reaches only the template's version. A
// derived form therefore uses the DeferCreate constructor and calls its own FormCreate.
TRptReporteMaestro::TRptReporteMaestro(QWidget* parent) : TRptReporteMaestro(parent, DeferCreate{}) { FormCreate(); }

TRptReporteMaestro::TRptReporteMaestro(QWidget* parent, DeferCreate) : QWidget(parent)
{
    setObjectName(QStringLiteral("RptReporteMaestro"));
    createComponents();
    createBands();
}

TRptReporteMaestro::~TRptReporteMaestro() = default;

// The datasets and the dialog are children of the form, and Qt deletes them with it. The filters
// are shared pointers, so a holder elsewhere can keep one alive after the form is gone.
void TRptReporteMaestro::createComponents()
{
    QryEmpresa = new SClientDataSet(this);
    QryEmpresa->setObjectName(QStringLiteral("QryEmpresa"));
    QryEmpresa->setProviderName(QStringLiteral("DtsPEmpresa"));
    QryEmpresa->setCommandText(
        QStringLiteral(" SELECT NOM_EMPR, NIT_EMPR, BMP_REPO  FROM GN_EMPRE  WHERE COD_EMPR = :CODEMPR \n"));
    // Its type is left to whoever gives it a value; a company code is one.
    QryEmpresa->addParam(QStringLiteral("CODEMPR"), FieldType::Int16);
    QryEmpresa->setCompany(0);
    QryEmpresa->setSAuditFields(true);
    // The three columns of its command, which the page header prints.
    new TField(QryEmpresa, QStringLiteral("NOM_EMPR"), FieldType::String, 80);
    new TField(QryEmpresa, QStringLiteral("NIT_EMPR"), FieldType::Float);
    new TField(QryEmpresa, QStringLiteral("BMP_REPO"), FieldType::Blob);

    QryTemp = new SClientDataSet(this);
    QryTemp->setObjectName(QStringLiteral("QryTemp"));
    QryTemp->setProviderName(QStringLiteral("DtsPTemporal"));

    PrinterSetupDialog1 = new TPrinterSetupDialog(this);
    QRTextFilter1 = std::make_shared<TextExportFilter>();
    QRHTMLFilter1 = std::make_shared<HtmlExportFilter>();
    CsvExportSettings csv;
    csv.separator = QLatin1Char(',');
    QRCSVFilter1 = std::make_shared<CsvExportFilter>(csv);
}

// Bands and elements are found later by the names given here, both by derived forms and by the
// setters below. Renaming one breaks those lookups, which the compiler can't notice.
void TRptReporteMaestro::createBands()
{
    ReportDefinition& r = QCKReporte;
    r.name = QStringLiteral("QCKReporte");
    // Rectangles are in pixels at 96 per inch, but the margins are in millimetres. A 10 mm margin
    // is about 37.8 pixels, so the 816 pixels of a Letter page leave about 740 between the
    // margins.
    r.unit = Unit::Pixel96;
    r.page.paper = PaperSize::Letter;
    r.page.orientation = Orientation::Portrait;
    r.page.marginsMm = {10, 10, 10, 10};
    r.printIfEmpty = false;

    Band header = Band::make("PageHeaderBand1", BandKind::PageHeader, 93);
    Element logo = Element::pictureElement("QRDBImgBMP_REPO", {2, 1, 74, 86}, "QryEmpresa", "BMP_REPO");
    logo.center = false;
    header.elements = {
        logo,
        label("QRDBTxtNOM_EMPR", {80, 15, 92, 18}, QStringLiteral("[QryEmpresa.\"NOM_EMPR\"]"), timesBold(15)),
        label("QRLblNIT", {441, 18, 23, 14}, QStringLiteral("NIT:"), timesBold(11)),
        label("QRDBTxtNIT_EMPR", {470, 18, 56, 14}, QStringLiteral("[QryEmpresa.\"NIT_EMPR\"]"), timesBold(11)),
        label("QRSysDatReportTitle", {80, 35, 69, 16}, QString(), timesBold(12)),
        label("QRLblDescripcion", {80, 52, 119, 14}, QStringLiteral("Descripcion Informe    "), timesBold(11)),
        label("QRLblPagina", {661, 5, 33, 12}, QStringLiteral("Página:"), arial(9)),
        label("QRSysDatPagina", {695, 5, 40, 12}, QStringLiteral("[Page]"), arial(9)),
        label("QRLblFecha", {661, 20, 33, 12}, QStringLiteral("Fecha:"), arial(9)),
        label("QRSysDatFecha", {695, 20, 45, 12}, QStringLiteral("[Date]"), arial(9)),
        label("QRLblHora", {661, 35, 33, 12}, QStringLiteral("Hora:"), arial(9)),
        label("QRSysDatHora", {695, 35, 45, 12}, QStringLiteral("[Time]"), arial(9)),
    };
    // On the first page only.
    header.beforePrint = [](BandContext& band) { band.setVisible(band.pageNumber() == 1); };

    Band columns = Band::make("ColumnHeaderBand1", BandKind::ColumnHeader, 50);
    columns.elements = {
        horizontalLine("QRShpLineaSuperior", {0, 1, 750, 3}, 3),
        horizontalLine("QRShpLineaInferior", {0, 36, 750, 3}, 3),
        label("QRLblACT_USUA", {516, 14, 37, 14}, QStringLiteral("Usuario"), sansSerif()),
        label("QRLblACT_HORA", {591, 14, 24, 14}, QStringLiteral("Hora"), sansSerif()),
        label("QRLblACT_ESTA", {719, 14, 18, 14}, QStringLiteral("Op."), sansSerif()),
    };

    // The audit elements name no field in the template: they print nothing.
    Band detail = Band::make("DetailBand1", BandKind::MasterData, 23);
    // The texts are empty but the elements have names, so a derived form can place them or give
    // them a field.
    detail.elements = {
        label("QRDBTxtACT_USUA", {514, 1, 74, 17}, QString(), arial(13)),
        label("QRDBTxtACT_HORA", {589, 1, 130, 17}, QString(), arial(13)),
        label("QRDBTxtACT_ESTA", {719, 1, 19, 17}, QString(), arial(13)),
    };

    // The count expression names DetailBand1, so it has to change along with that band's name. It
    // refers to the master band and not to a sub-detail added by a derived form.
    Band summary = Band::make("SmmBndResumen", BandKind::Summary, 27);
    summary.elements = {
        label("QRLblRegistros", {430, 5, 189, 17}, QStringLiteral("Número de Registros de Detalle:"), arial(13)),
        label("QRSysDatRegistros", {628, 5, 78, 17}, QStringLiteral("[Count(DetailBand1)]"), arial(13)),
    };

    Band footer = Band::make("PageFooterBand1", BandKind::PageFooter, 41);
    footer.elements = {
        label("QRLblVemora", {12, 7, 50, 15}, QStringLiteral("Vemora:"), courier()),
        label("QRLblNomProg", {66, 7, 64, 15}, QStringLiteral("Programa "), courier()),
        label("QRLblUsuario", {153, 7, 57, 15}, QStringLiteral("Usuario:"), courier()),
        label("QRLblNomUsua", {214, 7, 99, 15}, QStringLiteral("Nombre Usuario"), courier()),
        label("QRLblFFecha", {360, 7, 99, 15}, QStringLiteral("Formato Fecha:"), courier()),
        label("QRLblForFecha", {465, 7, 92, 15}, QStringLiteral("Formato Fecha"), courier()),
        label("QRHalvern", {617, 7, 85, 16}, QStringLiteral("Halvern"), courier(true)),
    };

    // The list copies the local bands. Later changes must go through QCKReporte.band or
    // QCKReporte.element, since changing the locals after this line would have no effect.
    r.bands = {header, columns, detail, summary, footer};
}

// Empty hook. Derived forms call it first, so anything added here runs before their own bindings.
void TRptReporteMaestro::FormCreate() {}

// Leaves the flag as it came, which is true from Prepare. An override that sets it to false makes
// Prepare return an empty report without reading a dataset.
void TRptReporteMaestro::QCKReporteBeforePrint(bool&) {}

// The pointer supplies the rows and the link tells the band which dataset to ask for, so both
// change together. The name is copied now: renaming the dataset afterwards would leave the band
// with the old name while Prepare registers the new one. Null clears both.
void TRptReporteMaestro::setReportDataSet(SClientDataSet* dataSet)
{
    dataSet_ = dataSet;
    if (Band* b = QCKReporte.band(QStringLiteral("DetailBand1")))
        b->link = dataSet ? dataSet->objectName() : QString();
}

// Every sub-detail band gets the same dataset. The bands must be in place before this call,
// because one added later keeps its own link.
void TRptReporteMaestro::setSubDetailDataSet(SClientDataSet* dataSet)
{
    subDetail_ = dataSet;
    for (Band& b : QCKReporte.bands)
        if (b.kind == BandKind::SubDetail)
            b.link = dataSet ? dataSet->objectName() : QString();
}

// The title is held twice: in the definition, which reportTitle answers from, and in the header
// element that prints it. Writing only one would let them differ.
void TRptReporteMaestro::setReportTitle(const QString& title)
{
    QCKReporte.title = title;
    if (Element* e = QCKReporte.element(QStringLiteral("QRSysDatReportTitle")))
        e->text = title;
}

// The run needs the links alive from start to end, and the footer is trimmed only afterwards,
// because the last page isn't known until the page count is. With three pages, indexes 0 and 1
// lose their footer and index 2 keeps it. With one page or none, the loop does nothing.
PreparedReport TRptReporteMaestro::Prepare()
{
    bool print = true;
    QCKReporteBeforePrint(print);
    if (!print)
        return {};
    // Nothing in the module connects QryEmpresa: without a connection its
    // header fields print empty rather than failing the run.
    DataSetReportLink empresa(QryEmpresa, QryEmpresa->RemoteServer() != nullptr);
    // The link table holds plain pointers, and this vector owns the objects behind them. Each
    // object sits on the heap, so its address stays valid as the vector grows.
    std::vector<std::unique_ptr<DataSetReportLink>> owned;
    DataLinks links{{QryEmpresa->objectName(), &empresa}};
    // Either dataset may be null, as both are in the bare template, and is then left out of the
    // links.
    for (SClientDataSet* ds : {dataSet_, subDetail_}) {
        if (!ds)
            continue;
        owned.push_back(std::make_unique<DataSetReportLink>(ds));
        links.insert(ds->objectName(), owned.back().get());
    }
    // The header row of QryEmpresa is its current one: the report walks
    // only the bands' datasets.
    PreparedReport out = prepareReport(QCKReporte, links);
    // The page footer belongs on the last page only.
    for (int i = 0; i + 1 < out.pageCount(); ++i)
        std::erase_if(out.pages[size_t(i)].bands, [](const PreparedBand& b) { return b.kind == BandKind::PageFooter; });
    return out;
}
