// The band engine on a parameter-report-sized run: 1 000 master rows with 10
// detail rows each, prepared and written as PDF, against the fastest fair way
// to get the same PDF: a bare QPainter loop over the same texts, lines and
// rectangles with the fonts made once, into the same QPdfWriter.
#include "PdfExport.h"
#include "RatioReporter.h"
#include "ReportPreparer.h"
#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <variant>

using namespace vreport;

namespace {

constexpr int kMasters = 1000;
constexpr int kDetails = 10;

class RowsLink : public DataLink
{
public:
    explicit RowsLink(int rows, RowsLink* detail = nullptr) : rows_(rows), detail_(detail) {}
    void first() override { moveTo(0); }
    void next() override { moveTo(row_ + 1); }
    bool eof() const override { return row_ >= rows_; }
    bool hasField(const QString&) const override { return true; }
    QString fieldText(const QString& field) const override
    {
        return QStringLiteral("%1 %2-%3").arg(field).arg(key_).arg(row_ + 1);
    }
    QVariant fieldValue(const QString&) const override { return row_ + 1; }
    QByteArray blob(const QString&) const override { return {}; }
    // A move of the master re-opens its detail, as the client's rule does.
    void moveTo(int row)
    {
        row_ = row;
        if (detail_ && !eof()) {
            detail_->key_ = row_ + 1;
            detail_->row_ = 0;
        }
    }

private:
    int rows_;
    int row_ = 0;
    int key_ = 0;
    RowsLink* detail_;
};

Element text(const char* name, double x, double y, double w, const QString& expression, double px,
             bool bold = false)
{
    return Element::textElement(name, {x, y, w, 4}, expression, TextFont::px(px, bold));
}

ReportDefinition definition()
{
    ReportDefinition d;
    d.name = "bench";
    d.title = "Parámetros";
    d.page.paper = PaperSize::Letter;
    Band header{"Cabecera", BandKind::PageHeader, 29};
    header.elements = {text("a", 40, 3, 120, "Compañía de prueba", 13, true),
                       text("b", 40, 12, 120, "Módulo - Parámetros de Indemnización", 11, true),
                       text("c", 170, 8, 26, "Página: [Page]", 8, true),
                       text("d", 170, 12, 26, "Fecha: [Date]", 8, true)};
    Band master{"Maestro", BandKind::MasterData, 13};
    master.link = "M";
    master.elements = {Element::lineElement("l1", {0, 0.09, 195.9, 0}, 0.53),
                       text("m1", 0, 0.47, 21, "Limite UVT", 12, true),
                       text("m2", 22, 0.47, 37, "Porcentaje Excedido", 12, true),
                       text("m3", 60, 0.47, 27, "Fecha Rango 1", 12, true),
                       Element::lineElement("l2", {0, 5.03, 195.9, 0}, 0.53),
                       text("m4", 0, 6, 21, "[M.\"LIM_SMLV\"]", 11),
                       text("m5", 22, 6, 37, "[M.\"POR_RETE\"]", 11),
                       text("m6", 60, 6, 27, "[M.\"FEC_UNO1\"]", 11)};
    Band head{"Encabezado", BandKind::Header, 6};
    head.dataBand = "Detalle";
    head.elements = {text("h1", 0, 0, 21, "Año Inicial", 12, true),
                     text("h2", 22, 0, 18, "Año Final", 12, true),
                     Element::lineElement("l3", {0, 4.94, 195.9, 0}, 0.53)};
    Band detail{"Detalle", BandKind::DetailData, 10};
    detail.link = "D";
    detail.master = "Maestro";
    Element wrap = text("d4", 151, 0, 44, "[D.\"RAN_FECH\"] valida la fecha del rango", 11);
    wrap.rect.setHeight(10);
    wrap.wordWrap = true;
    wrap.stretch = true;
    detail.elements = {text("d1", 0, 0, 21, "[D.\"INF_ANOS\"]", 11),
                       text("d2", 22, 0, 18, "[D.\"SUP_ANOS\"]", 11),
                       text("d3", 94, 0, 56, "[D.\"COD_RANG\"] [D.\"NMB_RANG\"]", 11), wrap};
    Band footer{"Pie", BandKind::PageFooter, 4};
    footer.elements = {text("f1", 0, 0, 40, "Vemora: VNmPInde", 11),
                       text("f2", 110, 0, 50, "Vemora by Selvane", 11)};
    d.bands = {header, master, head, detail, footer};
    return d;
}

PreparedReport prepared()
{
    RowsLink detail(kDetails);
    RowsLink master(kMasters, &detail);
    return prepareReport(definition(), {{"M", &master}, {"D", &detail}});
}

void BM_EngineReportPdf(benchmark::State& state)
{
    QTemporaryDir dir;
    const ReportDefinition d = definition();
    int pages = 0;
    for (auto _ : state) {
        RowsLink detail(kDetails);
        RowsLink master(kMasters, &detail);
        const PreparedReport r = prepareReport(d, {{"M", &master}, {"D", &detail}});
        writePdf(r, dir.filePath("informe.pdf"), {"", "FastReport", "FastReport PDF export"});
        pages = r.pageCount();
    }
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The same texts, lines and rectangles, read out of the prepared pages once,
// with their fonts made once: only the drawing is left.
struct BareText
{
    QRectF rect;
    int flags;
    int font;
    QString text;
};
struct BarePage
{
    std::vector<BareText> texts;
    std::vector<QLineF> lines;
    std::vector<double> widths;
};

void BM_BareQPainterPdf(benchmark::State& state)
{
    const PreparedReport r = prepared();
    std::vector<TextFont> fonts;
    std::vector<BarePage> pages;
    for (const PreparedPage& page : r.pages) {
        BarePage bare;
        for (const PreparedBand& band : page.bands)
            for (const Primitive& item : band.items) {
                if (const auto* t = std::get_if<TextRun>(&item)) {
                    auto it = std::find(fonts.begin(), fonts.end(), t->font);
                    if (it == fonts.end())
                        it = fonts.insert(fonts.end(), t->font);
                    const int flags = int(t->alignment) | (t->wordWrap ? Qt::TextWordWrap : 0);
                    bare.texts.push_back({t->rect, flags, int(it - fonts.begin()), t->text});
                } else if (const auto* l = std::get_if<LineRun>(&item)) {
                    bare.lines.emplace_back(l->from, l->to);
                    bare.widths.push_back(l->width);
                }
            }
        pages.push_back(std::move(bare));
    }
    QTemporaryDir dir;
    for (auto _ : state) {
        QPdfWriter writer(dir.filePath("bare.pdf"));
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(r.pages.front().size, QPageSize::Point));
        writer.setPageMargins({});
        QPainter p(&writer);
        p.scale(1200 / 72.0, 1200 / 72.0);
        std::vector<QFont> qfonts;
        for (const TextFont& f : fonts) {
            QFont q(f.family);
            q.setPointSizeF(f.pointSize * 72.0 / 1200);
            q.setBold(f.bold);
            qfonts.push_back(q);
        }
        for (size_t i = 0; i < pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            for (size_t l = 0; l < pages[i].lines.size(); ++l) {
                p.setPen(QPen(Qt::black, pages[i].widths[l]));
                p.drawLine(pages[i].lines[l]);
            }
            for (const BareText& t : pages[i].texts) {
                p.setFont(qfonts[size_t(t.font)]);
                p.drawText(t.rect, t.flags, t.text);
            }
        }
    }
    state.counters["pages"] = double(pages.size());
}

BENCHMARK(BM_BareQPainterPdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EngineReportPdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({{"BM_EngineReportPdf/min_time:2.000", "BM_BareQPainterPdf/min_time:2.000",
                             "prepare and PDF of 1000 x 10 rows against a bare QPainter loop", 1.5}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
