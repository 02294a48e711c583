#include "DNmPindeReport.h"
#include "Application.h"
#include "DNmPinde.h"
#include "DataSetReportLink.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "PdfExport.h"
#include "RegisteredReports.h"
#include "ReportPreparer.h"
#include "ReportPreview.h"
#include "RtfExport.h"
#include "XlsxExport.h"
#include "editor/UNmPInde.h"
#include <QGuiApplication>
#include <QScopeGuard>
#include <exception>
#include <vector>
#include <type_traits>

using namespace vreport;

namespace {

// The definition stores sizes in units of 1/96 inch: a line of 2 units.
constexpr double kLinePen = 2 * 25.4 / 96;
// Millimetres between the margins: a Letter page is 215.9 wide, less 10 on each side.
constexpr double kBandWidth = 195.9;

// The rectangle is x, y, width and height in millimetres, measured within the band, while the font
// size is in pixels.
Element text(const char* name, QRectF rect, const QString& expression, double px, bool bold = false,
             Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop)
{
    return Element::textElement(QString::fromLatin1(name), rect, expression, TextFont::px(px, bold), alignment);
}

// For example, field("QryNmPInde", "LIM_SMLV") yields [QryNmPInde."LIM_SMLV"]. The link part has
// to be one of the names PrepareReport passes to the run.
QString field(const char* link, const char* name)
{
    return QStringLiteral("[%1.\"%2\"]").arg(QLatin1String(link), QLatin1String(name));
}

// A line is a rectangle of zero height, drawn across the full band width.
Element rule(const char* name, double top)
{
    return Element::lineElement(QString::fromLatin1(name), {0, top, kBandWidth, 0}, kLinePen);
}

Band pageHeader()
{
    Band b = Band::make("PageHeader1", BandKind::PageHeader, 29);
    const Qt::Alignment vcentre = Qt::AlignLeft | Qt::AlignVCenter;
    b.elements = {
        Element::pictureElement("Picture1", {0, 0, 40, 25}, "QryGnEmpre", "BMP_REPO"),
        text("QryGnEmpreNOM_EMPR", {40, 3, 120, 5}, field("QryGnEmpre", "NOM_EMPR"), 13, true),
        text("QryGnEmpreNIT_EMPR", {110, 8, 50, 4}, "NIT: " + field("QryGnEmpre", "NIT_EMPR"), 11, true),
        text("Memo1", {40, 11.97, 120, 4}, QStringLiteral("Módulo - Parámetros de Indemnización"), 11, true),
        text("Memo2", {40, 15.97, 120, 4}, QStringLiteral("Parámetros de Indemnización"), 11, true),
        text("SysMemo1", {170, 8, 26, 4}, QStringLiteral("Página: [Page]"), 8, true, vcentre),
        text("SysMemo2", {170, 12, 26, 4}, QStringLiteral("Fecha: [Date]"), 8, true, vcentre),
        text("SysMemo3", {170, 16, 26, 4}, QStringLiteral("Hora: [Time]"), 8, true, vcentre),
    };
    return b;
}

Band parameterRow()
{
    Band b = Band::make("MasterData1", BandKind::MasterData, 13);
    b.link = QStringLiteral("QryNmPInde");
    b.elements = {
        rule("Line1", 0.09),
        text("Memo7", {0, 0.47, 21, 4}, QStringLiteral("Limite UVT"), 12, true),
        text("Memo8", {22, 0.47, 37, 4}, QStringLiteral("Porcentaje Excedido"), 12, true),
        text("Memo9", {60, 0.47, 27, 4}, QStringLiteral("Fecha Rango 1"), 12, true),
        text("Memo10", {88, 0.47, 28, 4}, QStringLiteral("Fecha Rango 2"), 12, true),
        text("Memo11", {117, 0.47, 78, 4}, QStringLiteral("Descontar días No Trabajados que interrumpen Contrato"), 12,
             true),
        rule("Line2", 5.03),
        text("QryNmPIndeLIM_SMLV", {0, 6, 21, 4}, field("QryNmPInde", "LIM_SMLV"), 11),
        text("QryNmPIndePOR_RETE", {22, 6, 37, 4}, field("QryNmPInde", "POR_RETE"), 11, false,
             Qt::AlignHCenter | Qt::AlignTop),
        text("QryNmPIndeFEC_UNO1", {60, 6, 27, 4}, field("QryNmPInde", "FEC_UNO1"), 11),
        text("QryNmPIndeFEC_DOS2", {88, 6, 28, 4}, field("QryNmPInde", "FEC_DOS2"), 11),
        text("Memo12", {117, 6, 78, 4}, QStringLiteral("[gStDES_DIAN]"), 11, false, Qt::AlignHCenter | Qt::AlignTop),
        // Which company the row is, in the space under its values; the
        // company's name is filled in before each print.
        text("MemoEmpresa", {0, 10, 195.9, 3}, QStringLiteral("Empresa: ") + field("QryNmPInde", "COD_EMPR"), 8),
    };
    b.beforePrint = MasterData1OnBeforePrint;
    return b;
}

Band rangeHeader()
{
    Band b = Band::make("Header1", BandKind::Header, 6);
    b.dataBand = QStringLiteral("DetailData1");
    // Printed also over a parameter record without ranges.
    b.printIfEmpty = true;
    // Ranges that go on to the next page keep their column titles.
    b.reprintOnNewPage = true;
    b.elements = {
        text("Memo13", {0, 0, 21, 4}, QStringLiteral("Año Inicial"), 12, true),
        text("Memo14", {22.39, 0, 18, 4}, QStringLiteral("Año Final"), 12, true),
        text("Memo15", {41.53, 0, 25, 4}, QStringLiteral("SMLV Inicial"), 12, true),
        text("Memo16", {67.77, 0, 25, 4}, QStringLiteral("SMLV Final"), 12, true),
        text("Memo17", {94.69, 0, 41, 4}, QStringLiteral("Rango de Indemnización"), 12, true),
        text("Memo18", {151.30, 0, 22, 4}, QStringLiteral("Rango Fecha"), 12, true),
        rule("Line3", 4.94),
    };
    return b;
}

Band rangeRow()
{
    Band b = Band::make("DetailData1", BandKind::DetailData, 10);
    b.link = QStringLiteral("QryNmPdind");
    b.master = QStringLiteral("MasterData1");
    Element ranFech = text("QryNmPdindRAN_FECH", {151.27, 0, 44, 10}, field("QryNmPdind", "RAN_FECH"), 11);
    // As high as the band: a long sentence wraps onto its further lines.
    ranFech.wordWrap = true;
    b.elements = {
        text("QryNmPdindINF_ANOS", {0, 0, 21, 4}, field("QryNmPdind", "INF_ANOS"), 11),
        text("QryNmPdindSUP_ANOS", {22.35, 0, 18, 4}, field("QryNmPdind", "SUP_ANOS"), 11),
        text("QryNmPdindINF_SMLV", {41.50, 0, 25, 4}, field("QryNmPdind", "INF_SMLV"), 11),
        text("QryNmPdindSUP_SMLV", {67.74, 0, 26, 4}, field("QryNmPdind", "SUP_SMLV"), 11),
        text("QryNmPdindCOD_RANG", {94.65, 0, 56, 4},
             field("QryNmPdind", "COD_RANG") + QLatin1Char(' ') + field("QryNmPdind", "DtfNmbRang"), 11),
        ranFech,
    };
    return b;
}

Band summary()
{
    Band b = Band::make("ReportSummary1", BandKind::Summary, 6);
    b.elements = {text("Memo19", {110, 0, 85, 5},
                       QStringLiteral("Número de Registros de Detalle: [Count(MasterData1)]"), 12, true,
                       Qt::AlignRight | Qt::AlignTop)};
    return b;
}

Band pageFooter()
{
    Band b = Band::make("PageFooter1", BandKind::PageFooter, 4);
    Element halvern = text("Memo6", {160, 0, 36, 4}, QStringLiteral("Halvern"), 11);
    halvern.font.italic = true;
    b.elements = {
        text("Memo3", {0, 0, 40, 4}, QStringLiteral("Vemora: [gStNomProg]"), 11, false, Qt::AlignRight | Qt::AlignTop),
        text("Memo4", {60, 0, 50, 4}, QStringLiteral("Usuario: [gStCodUsua]"), 11),
        text("Memo5", {110, 0, 50, 4}, QStringLiteral("Vemora by Selvane"), 11),
        halvern,
    };
    return b;
}

}   // namespace

// The callback is a parameter, so the layout itself does not depend on a live data module. The
// order of the bands is page header, parameter row, range header, range row, summary and page
// footer.
ReportDefinition parameterReportDefinition(GetValueFn getValue)
{
    ReportDefinition d;
    d.name = QStringLiteral("frxRNmPInde");
    d.title = QStringLiteral("Parámetros de Indemnización");
    d.unit = Unit::Millimetre;
    d.page.paper = PaperSize::Letter;
    d.page.orientation = Orientation::Portrait;
    d.page.marginsMm = {10, 10, 10, 10};
    d.bands = {pageHeader(), parameterRow(), rangeHeader(), rangeRow(), summary(), pageFooter()};
    // No stored values: each is asked of getValue at every use.
    d.variables = {
        {QStringLiteral(" Globales"), QStringLiteral("gStCodUsua"), {}},
        {QStringLiteral(" Globales"), QStringLiteral("gStDateFormat"), {}},
        {QStringLiteral(" Globales"), QStringLiteral("gStNomProg"), {}},
        {QStringLiteral(" Reporte"), QStringLiteral("gSmCodEmpr"), {}},
    };
    d.getValue = std::move(getValue);
    return d;
}

// Turns the stored flag into the printed word: "S" gives "Sí", and anything else, null and empty
// included, gives "No".
void MasterData1OnBeforePrint(BandContext& Sender)
{
    // Cleared before the field is read, so that a failing read leaves a blank and not the previous
    // record's answer.
    Sender.setVariable(QStringLiteral("gStDES_DIAN"), QString());
    const bool descuenta =
        Sender.fieldValue(QStringLiteral("QryNmPInde"), QStringLiteral("DES_DIAN")).toString() == QLatin1String("S");
    Sender.setVariable(QStringLiteral("gStDES_DIAN"), descuenta ? QStringLiteral("Sí") : QStringLiteral("No"));
}

// --- the report's members of the data module ----------------------------------

void TDtmNmPinde::createReport()
{
    frxRNmPInde =
        parameterReportDefinition([this](const QString& name, QVariant& value) { frxRNmPIndeGetValue(name, value); });
    frxDBQryGnEmpre = std::make_unique<DataSetReportLink>(QryGnEmpre);
    frxDBQryNmPInde = std::make_unique<DataSetReportLink>(QryNmPInde);
    // The ranges open as the parameter records move (the after-scroll
    // rule), on the company of each; with no parameter record there is no
    // company to open them for, and they read as no rows.
    frxDBQryNmPdind = std::make_unique<DataSetReportLink>(QryNmPdind, false);

    // Whole layout with typed cells, pictures, backgrounds, page breaks,
    // empty rows, page headers and footers.
    frxXLSExport = std::make_shared<XlsxExportFilter>(XlsxSettings{});
    PdfSettings pdf;
    pdf.author = QStringLiteral("FastReport");
    pdf.subject = QStringLiteral("FastReport PDF export");
    pdf.imageQuality = 95;
    frxPDFExport1 = std::make_shared<PdfExportFilter>(pdf);
    RtfSettings rtf;
    rtf.picturesAsPng = true;
    rtf.headersFooters = true;
    rtf.creator = QStringLiteral("FastReport");
    frxRTFExport1 = std::make_shared<RtfExportFilter>(rtf);

    Band* row = frxRNmPInde.band(QStringLiteral("MasterData1"));
    row->beforePrint = [this, own = row->beforePrint](BandContext& Sender) {
        own(Sender);
        const int company = Sender.fieldValue(QStringLiteral("QryNmPInde"), QStringLiteral("COD_EMPR")).toInt();
        Sender.setText(QStringLiteral("MemoEmpresa"),
                       QStringLiteral("Empresa: %1 %2").arg(company).arg(companyName(company)).trimmed());
    };

    // A host may write the report with no window: see RegisteredReports.h.
    registerReport(this, {frxRNmPInde.name, [this] { return PrepareReport(); }, ReportExportFilters(),
                          [this](PageSink& sink) { PrepareReportInto(sink); }});
}

// The name of one of the user's companies: the report's header company, or
// one of those the master form offers.
QString TDtmNmPinde::companyName(int company) const
{
    if (QryGnEmpre->active() && !QryGnEmpre->isEmpty() && QryGnEmpreCOD_EMPR->AsInteger() == company)
        return QryGnEmpreNOM_EMPR->AsString().trimmed();
    if (preparing_ && reportCompanies_)
        return reportCompanies_->value(company);
    const SClientDataSet* companies = FrmNmPInde ? FrmNmPInde->CdsGnUempr : nullptr;
    const TField* code = companies && companies->active() ? companies->FindField(QStringLiteral("COD_EMPR")) : nullptr;
    const TField* name = code ? companies->FindField(QStringLiteral("NOM_EMPR")) : nullptr;
    if (preparing_) {
        // The first record of a run indexes the list; the first code
        // wins, as the search found it.
        reportCompanies_.emplace();
        for (int r = companies && name ? companies->rowCount() - 1 : -1; r >= 0; --r)
            reportCompanies_->insert(companies->valueAt(r, code->Index()).toInt(),
                                     companies->valueAt(r, name->Index()).toString().trimmed());
        return reportCompanies_->value(company);
    }
    for (int r = 0; name && r < companies->rowCount(); ++r)
        if (companies->valueAt(r, code->Index()).toInt() == company)
            return companies->valueAt(r, name->Index()).toString().trimmed();
    return QString();
}

// A name not listed here leaves Value as it came in. The user code is taken from the editor
// window, so asking for it before that window exists throws, whereas the other three need no
// window.
void TDtmNmPinde::frxRNmPIndeGetValue(const QString& VarName, QVariant& Value)
{
    if (VarName == QLatin1String("gStDateFormat"))
        Value = formatSettings().shortDateFormat;
    if (VarName == QLatin1String("gSmCodEmpr"))
        Value = qint32(Application().Tag());
    if (VarName == QLatin1String("gStCodUsua")) {
        if (!FrmNmPInde)
            throw Exception(QStringLiteral("La ventana de Parámetros de Indemnización no ha sido creada."));
        Value = FrmNmPInde->CodiUsua();
    }
    if (VarName == QLatin1String("gStNomProg"))
        Value = QStringLiteral("VNmPInde");
}

namespace {
// A run of the report that puts the user back on the parameter record they
// were on (with its ranges), whatever the run did.
template <typename Run>
auto keepingRecord(SClientDataSet& records, Run&& run)
{
    const int at = records.active() ? records.recNo() : 0;
    const auto backOnRecord = [&records, at] {
        if (at > 0 && records.active() && records.recNo() != at)
            records.setRecNo(at);
    };
    try {
        if constexpr (std::is_void_v<decltype(run())>) {
            run();
            backOnRecord();
        } else {
            auto result = run();
            backOnRecord();
            return result;
        }
    } catch (...) {
        try {
            backOnRecord();
        } catch (...) {
            // The run's own error is the one the user is shown.
        }
        throw;
    }
}

// The controls bound to the datasets sit still while the run walks them:
// each move would otherwise re-read the record view and rebuild the ranges
// grid. They are back on, and told once, whatever happens.
class ControlsOff
{
public:
    explicit ControlsOff(std::initializer_list<SClientDataSet*> dataSets) : dataSets_(dataSets)
    {
        for (SClientDataSet* ds : dataSets_)
            ds->disableControls();
    }
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;
    // After a run that went well: what the controls do now may fail and is reported.
    void restore()
    {
        std::exception_ptr failure;
        enableAll(failure);
        if (failure)
            std::rethrow_exception(failure);
    }
    ~ControlsOff()
    {
        // Reached with dataSets_ left only when the run failed: its error is
        // the one the user is shown.
        std::exception_ptr ignored;
        enableAll(ignored);
    }

private:
    void enableAll(std::exception_ptr& failure) noexcept
    {
        // The last turned off first, each one whatever the others did.
        while (!dataSets_.empty()) {
            SClientDataSet* ds = dataSets_.back();
            dataSets_.pop_back();
            try {
                ds->enableControls();
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
    }
    std::vector<SClientDataSet*> dataSets_;
};
}   // namespace

template <typename Run>
auto TDtmNmPinde::preparing(Run&& run)
{
    reportCompanies_.reset();
    preparing_ = true;
    const auto done = qScopeGuard([this] {
        preparing_ = false;
        reportCompanies_.reset();
    });
    ControlsOff still{QryNmPInde, QryNmPdind};
    if constexpr (std::is_void_v<decltype(run())>) {
        keepingRecord(*QryNmPInde, std::forward<Run>(run));
        still.restore();
    } else {
        auto result = keepingRecord(*QryNmPInde, std::forward<Run>(run));
        still.restore();
        return result;
    }
}

DataLinks TDtmNmPinde::ReportLinks() const
{
    return {{QStringLiteral("QryGnEmpre"), frxDBQryGnEmpre.get()},
            {QStringLiteral("QryNmPInde"), frxDBQryNmPInde.get()},
            {QStringLiteral("QryNmPdind"), frxDBQryNmPdind.get()}};
}

PreparedReport TDtmNmPinde::PrepareReport()
{
    // The run walks every parameter record.
    PreparedReport report = preparing([this] { return prepareReport(frxRNmPInde, ReportLinks()); });
    // The header's company, which the export's proposed file name carries.
    if (QryGnEmpre->active() && !QryGnEmpre->isEmpty())
        report.company = QryGnEmpreNOM_EMPR->AsString().trimmed();
    return report;
}

void TDtmNmPinde::PrepareReportInto(PageSink& sink)
{
    preparing([&] { prepareReport(frxRNmPInde, ReportLinks(), sink); });
}

void TDtmNmPinde::ShowReport(QWidget* parent)
{
    // Declared outside the block so that it outlives the wait cursor. The guard restores the
    // cursor when the block ends, before the modal preview opens, and also when PrepareReport
    // throws.
    PreparedReport prepared;
    {
        // The run reads every parameter record and its ranges from the server.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        prepared = PrepareReport();
    }
    ReportPreview::showModal(std::move(prepared), ReportExportFilters(), parent);
}

// Hands out shared pointers to the module's own filters. createReport calls this while registering
// the report, so the three filters have to be built before that call or the registration would
// hold null entries.
std::vector<std::shared_ptr<ReportExportFilter>> TDtmNmPinde::ReportExportFilters() const
{
    return {frxPDFExport1, frxXLSExport, frxRTFExport1};
}
