// The band engine on a parameter-report-sized run: 1 000 master rows with 10
// detail rows each, prepared and written as PDF, against the fastest fair way
// to get the same PDF: a bare QPainter loop over the same texts, lines and
// rectangles with the fonts made once, into the same QPdfWriter.
//
// Then the module's own parameter report on 1 000 parameter records with 10
// ranges each, loaded as a host loads it on an SQLite store through the
// in-process server: the run (every move of the parameter records re-opens
// their ranges through the server) and its PDF, with pages per second; and
// the engine's PDF of those prepared pages against the bare loop over them.
//
// Then the whole path a host's `vemora report --format pdf` takes, from the
// store to the file, at 250 and 4 000 parameter records of 10 ranges, against
// the fastest fair way to make such a file: the rows read by the sqlite3 C
// API and their texts and lines drawn by a bare QPainter on QPdfWriter; and
// 4 000 against 250 records, which grows linearly when it is 16 times.
//
// `bench_report_pdf --rss` prints the peak resident memory of a whole export
// for two sizes, each in a process of its own, against the size of the
// prepared pages themselves, and of the whole path against the bare loop.
#include "PdfExport.h"
#include "RegisteredReports.h"
#include "RatioReporter.h"
#include "ReportPreparer.h"
#include "StoreAdmin.h"
#include "data/DNmPinde.h"
#include "plugin/ModuleLifecycle.h"
#include <QApplication>
#include <memory>
#include <QBuffer>
#include <QDate>
#include <QTime>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <sys/resource.h>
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

Element text(const char* name, double x, double y, double w, const QString& expression, double px, bool bold = false)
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
    head.elements = {text("h1", 0, 0, 21, "Año Inicial", 12, true), text("h2", 22, 0, 18, "Año Final", 12, true),
                     Element::lineElement("l3", {0, 4.94, 195.9, 0}, 0.53)};
    Band detail{"Detalle", BandKind::DetailData, 10};
    detail.link = "D";
    detail.master = "Maestro";
    Element wrap = text("d4", 151, 0, 44, "[D.\"RAN_FECH\"] valida la fecha del rango", 11);
    wrap.rect.setHeight(10);
    wrap.wordWrap = true;
    wrap.stretch = true;
    detail.elements = {text("d1", 0, 0, 21, "[D.\"INF_ANOS\"]", 11), text("d2", 22, 0, 18, "[D.\"SUP_ANOS\"]", 11),
                       text("d3", 94, 0, 56, "[D.\"COD_RANG\"] [D.\"NMB_RANG\"]", 11), wrap};
    Band footer{"Pie", BandKind::PageFooter, 4};
    footer.elements = {text("f1", 0, 0, 40, "Vemora: VNmPInde", 11), text("f2", 110, 0, 50, "Vemora by Selvane", 11)};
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

// The same texts and lines, read out of the prepared pages once, empty texts
// left out and the fonts made once: only the drawing is left.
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

void bareQPainterPdf(benchmark::State& state, const PreparedReport& r)
{
    std::vector<TextFont> fonts;
    std::vector<BarePage> pages;
    for (const PreparedPage& page : r.pages) {
        BarePage bare;
        for (const PreparedBand& band : page.bands)
            for (const Primitive& item : band.items) {
                if (const auto* t = std::get_if<TextRun>(&item)) {
                    if (t->text.isEmpty())
                        continue;   // nothing to draw: no fair loop would draw it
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
            q.setItalic(f.italic);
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

void BM_BareQPainterPdf(benchmark::State& state) { bareQPainterPdf(state, prepared()); }

// --- the module's parameter report through the in-process server -------------

constexpr int kParameterRecords = 1000;
constexpr int kRangesPerRecord = 10;

// A store of `records` companies, each with its parameter record and
// `ranges` ranges, granted to one user, and the module loaded on it for
// company 1 as a host loads it.
class LoadedModule
{
public:
    LoadedModule(int records, int ranges) : records_(records)
    {
        const QString file = storeFile();
        {
            appserver::StoreAdmin admin(file);
            admin.upgrade();
            QList<int> companies;
            for (int c = 1; c <= records; ++c)
                companies << c;
            admin.runScript(
                QStringLiteral(
                    "WITH RECURSIVE e(c) AS (SELECT 1 UNION ALL SELECT c + 1 FROM e WHERE c < %1) "
                    "INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR) "
                    "SELECT c, 'E' || c, 'Empresa de pruebas ' || c, NULL, 900000000 + c, 169 FROM e;"
                    "WITH RECURSIVE e(c) AS (SELECT 1 UNION ALL SELECT c + 1 FROM e WHERE c < %1) "
                    "INSERT INTO NM_PINDE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, PRO_BASE, LIM_SMLV, POR_RETE, "
                    "FEC_UNO1, FEC_DOS2, PRO_REBO, CAS_CONT, DES_DIAN) "
                    "SELECT 'BENCH', 45292.5, 'A', c, NULL, 204, 20, 45292, 45657, 0, NULL, "
                    "CASE c % 2 WHEN 0 THEN 'S' ELSE 'N' END FROM e;"
                    "WITH RECURSIVE e(c) AS (SELECT 1 UNION ALL SELECT c + 1 FROM e WHERE c < %1), "
                    "r(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM r WHERE i + 1 < %2) "
                    "INSERT INTO NM_PDIND (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, "
                    "SUP_SMLV, COD_RANG, RAN_FECH, RMT_PDIN) "
                    "SELECT 'BENCH', 45292.5, 'A', c, i, i + 1, 0, 10, 1 + i % 3, 1 + i % 3, c * 100 + i FROM e, r;"
                    "INSERT INTO NM_TINDE (COD_EMPR, NOM_TIND, COD_TIND) VALUES "
                    "(1, 'Primer año, menos de 10 SMLV', 1), (1, 'Años siguientes, menos de 10 SMLV', 2), "
                    "(1, 'Primer año, 10 SMLV o más', 3);")
                    .arg(records)
                    .arg(ranges));
            admin.addUser({"BENCH", "Banco de pruebas", "A", companies}, "clave-bench", appserver::HashCost::Minimal);
            admin.addProgram("VNmTprot", "/opt/vemora/VNmTprot.so");
            admin.grantProgram("BENCH", "VNmTprot");
        }
        LoadArguments a;
        a.protocolo = "local";
        a.alias = file;
        a.usuario = "BENCH";
        a.password = "clave-bench";
        a.empresa = "1";
        a.versionFecha = "1.0;2026-12-23";
        loadModule(a);
    }
    ~LoadedModule() { unloadModule(); }

    // Made on first use; unloaded by main while the application still
    // stands (the module's windows cannot outlive it, as at exit they would).
    static LoadedModule& shared()
    {
        if (!slot())
            slot() = std::make_unique<LoadedModule>(kParameterRecords, kRangesPerRecord);
        return *slot();
    }
    // The module loaded on a store of `records` records (another one
    // unloaded first: a process holds one module).
    static LoadedModule& sized(int records)
    {
        if (!slot() || slot()->records_ != records) {
            slot().reset();
            slot() = std::make_unique<LoadedModule>(records, kRangesPerRecord);
        }
        return *slot();
    }
    static void release() { slot().reset(); }
    QString pdfFile() const { return dir_.filePath("parametros.pdf"); }
    QString storeFile() const { return dir_.filePath("bench.db"); }

private:
    static std::unique_ptr<LoadedModule>& slot()
    {
        static std::unique_ptr<LoadedModule> module;
        return module;
    }

    QTemporaryDir dir_;
    const int records_;
};

// --- the whole path from the store to the file ------------------------------

// What `vemora report --format pdf` does once the module is loaded.
void BM_ModuleReportToPdf(benchmark::State& state)
{
    const LoadedModule& module = LoadedModule::sized(int(state.range(0)));
    for (auto _ : state)
        exportRegisteredReport(QStringLiteral("pdf"), module.pdfFile());
}

// The rows of the report read with the sqlite3 C API (the company, every
// parameter record with its company's name, each record's ranges with
// their names by its own statement as the report reads them), and their
// texts and lines drawn by a bare QPainter on QPdfWriter: the texts the
// report prints, at its places and sizes (the page header's seven and the
// footer's three a page; a record's five titles, five values and company
// line, and its ranges' six titles, again on a page the ranges go on to;
// six values a range), with the report's own page size, margins and band
// heights, so that it fills as many pages.
// The sentence the report shows for the date a range is checked against.
QString rangeDate(int code)
{
    switch (code) {
    case 1: return QStringLiteral("Valide con Fecha Rango 1 del encabezado");
    case 2: return QStringLiteral("Valide con Fecha Rango 2 del encabezado");
    case 3: return QStringLiteral("Valide con Fecha Liquidación en proceso Liquidación Definitiva");
    default: return QString();
    }
}

class BareReport
{
public:
    BareReport(const QString& store, const ReportDefinition& d)
    {
        const double k = d.mmPerUnit() * kPointsPerMm;
        for (const Band& b : d.bands) {
            const double h = b.height * k;
            switch (b.kind) {
            case BandKind::PageHeader: header_ = h; break;
            case BandKind::PageFooter: footer_ = h; break;
            case BandKind::MasterData: master_ = h; break;
            case BandKind::Header: titles_ = h; break;
            case BandKind::DetailData: range_ = h; break;
            default: break;
            }
        }
        page_ = d.page.sizeMm() * kPointsPerMm;
        margins_ = d.page.marginsMm * kPointsPerMm;
        sqlite3_open_v2(QFile::encodeName(store).constData(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr);
        sqlite3_prepare_v2(db_, "SELECT NOM_EMPR, NIT_EMPR FROM GN_EMPRE WHERE COD_EMPR = 1", -1, &company_, nullptr);
        sqlite3_prepare_v2(db_,
                           "SELECT p.COD_EMPR, LIM_SMLV, POR_RETE, FEC_UNO1, FEC_DOS2, DES_DIAN, e.NOM_EMPR "
                           "FROM NM_PINDE p LEFT JOIN GN_EMPRE e ON e.COD_EMPR = p.COD_EMPR ORDER BY p.COD_EMPR",
                           -1, &records_, nullptr);
        sqlite3_prepare_v2(db_,
                           "SELECT INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG, t.NOM_TIND, RAN_FECH "
                           "FROM NM_PDIND r LEFT JOIN NM_TINDE t ON t.COD_EMPR = 1 AND t.COD_TIND = r.COD_RANG "
                           "WHERE r.COD_EMPR = ? ORDER BY r.COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG",
                           -1, &ranges_, nullptr);
    }
    ~BareReport()
    {
        sqlite3_finalize(company_);
        sqlite3_finalize(records_);
        sqlite3_finalize(ranges_);
        sqlite3_close(db_);
    }

    int write(const QString& file)
    {
        QPdfWriter writer(file);
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(page_, QPageSize::Point));
        writer.setPageMargins({});
        QPainter p(&writer);
        p.scale(1200 / 72.0, 1200 / 72.0);
        // The report's sizes: 13, 12, 11 and 8 pixels at 96 per inch.
        const auto font = [](double px, bool bold) {
            QFont f(QStringLiteral("Arial"));
            f.setPointSizeF(px * 72.0 / 96.0 * 72.0 / 1200);
            f.setBold(bold);
            return f;
        };
        const QFont heading = font(13, true), titles = font(12, true), bold = font(11, true), plain = font(11, false),
                    small = font(8, false), smallBold = font(8, true);
        sqlite3_step(company_);
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(company_, 0)));
        const QString nit = QStringLiteral("NIT: %1").arg(sqlite3_column_int64(company_, 1));
        sqlite3_reset(company_);
        const QString date = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
        const QPen pen(Qt::black, 2 * 72.0 / 96.0);
        const double top = margins_.top() + header_;
        const double bottom = page_.height() - margins_.bottom() - footer_;
        const double left = margins_.left();
        constexpr double mm = kPointsPerMm;
        const auto at = [&](double x, double y, double w, double h) {
            return QRectF(left + x * mm, y, w * mm, h * mm);
        };
        const int l = Qt::AlignLeft | Qt::AlignTop;
        const int c = Qt::AlignHCenter | Qt::AlignTop;
        const int v = Qt::AlignLeft | Qt::AlignVCenter;
        double y = bottom;
        int pages = 0;
        const auto room = [&](double height) {
            if (y + height <= bottom)
                return false;
            if (pages++ > 0)
                writer.newPage();
            const double h = margins_.top();
            p.setFont(heading);
            p.drawText(at(40, h + 3 * mm, 120, 5), l, name);
            p.setFont(bold);
            p.drawText(at(110, h + 8 * mm, 50, 4), l, nit);
            p.drawText(at(40, h + 11.97 * mm, 120, 4), l, QStringLiteral("Módulo - Parámetros de Indemnización"));
            p.drawText(at(40, h + 15.97 * mm, 120, 4), l, QStringLiteral("Parámetros de Indemnización"));
            p.setFont(smallBold);
            p.drawText(at(170, h + 8 * mm, 26, 4), v, QStringLiteral("Página: %1").arg(pages));
            p.drawText(at(170, h + 12 * mm, 26, 4), v, QStringLiteral("Fecha: ") + date);
            p.drawText(at(170, h + 16 * mm, 26, 4), v, QStringLiteral("Hora: ") + time);
            p.setFont(plain);
            p.drawText(at(0, bottom, 40, 4), Qt::AlignRight | Qt::AlignTop, QStringLiteral("Vemora: VNmPInde"));
            p.drawText(at(60, bottom, 50, 4), l, QStringLiteral("Usuario: BENCH"));
            p.drawText(at(160, bottom, 36, 4), l, QStringLiteral("Halvern"));
            y = top;
            return true;
        };
        const auto rangeTitles = [&] {
            p.setFont(titles);
            p.drawText(at(0, y, 21, 4), l, QStringLiteral("Año Inicial"));
            p.drawText(at(22.39, y, 18, 4), l, QStringLiteral("Año Final"));
            p.drawText(at(41.53, y, 25, 4), l, QStringLiteral("SMLV Inicial"));
            p.drawText(at(67.77, y, 25, 4), l, QStringLiteral("SMLV Final"));
            p.drawText(at(94.69, y, 41, 4), l, QStringLiteral("Rango de Indemnización"));
            p.drawText(at(151.30, y, 22, 4), l, QStringLiteral("Rango Fecha"));
            p.setPen(pen);
            p.drawLine(QPointF(left, y + 4.94 * mm), QPointF(left + 195.9 * mm, y + 4.94 * mm));
            y += titles_;
        };
        const auto number = [](sqlite3_stmt* s, int column) {
            return QString::number(sqlite3_column_double(s, column));
        };
        // Dates as the report shows them: day/month/year of a day count from 1899-12-30.
        const QDate epoch(1899, 12, 30);
        const auto day = [&](int column) {
            return epoch.addDays(qint64(sqlite3_column_double(records_, column)))
                .toString(QStringLiteral("dd/MM/yyyy"));
        };
        while (sqlite3_step(records_) == SQLITE_ROW) {
            room(master_ + titles_);
            p.setPen(pen);
            p.drawLine(QPointF(left, y + 0.09 * mm), QPointF(left + 195.9 * mm, y + 0.09 * mm));
            p.setFont(titles);
            p.drawText(at(0, y + 0.47 * mm, 21, 4), l, QStringLiteral("Limite UVT"));
            p.drawText(at(22, y + 0.47 * mm, 37, 4), l, QStringLiteral("Porcentaje Excedido"));
            p.drawText(at(60, y + 0.47 * mm, 27, 4), l, QStringLiteral("Fecha Rango 1"));
            p.drawText(at(88, y + 0.47 * mm, 28, 4), l, QStringLiteral("Fecha Rango 2"));
            p.drawText(at(117, y + 0.47 * mm, 78, 4), l,
                       QStringLiteral("Descontar días No Trabajados que interrumpen Contrato"));
            p.drawLine(QPointF(left, y + 5.03 * mm), QPointF(left + 195.9 * mm, y + 5.03 * mm));
            p.setFont(plain);
            p.drawText(at(0, y + 6 * mm, 21, 4), l, number(records_, 1));
            p.drawText(at(22, y + 6 * mm, 37, 4), c, number(records_, 2));
            p.drawText(at(60, y + 6 * mm, 27, 4), l, day(3));
            p.drawText(at(88, y + 6 * mm, 28, 4), l, day(4));
            const unsigned char* discount = sqlite3_column_text(records_, 5);
            const bool discounts = discount && discount[0] == 'S';
            p.drawText(at(117, y + 6 * mm, 78, 4), c, discounts ? QStringLiteral("Sí") : QStringLiteral("No"));
            p.setFont(small);
            p.drawText(at(0, y + 10 * mm, 195.9, 3), l,
                       QStringLiteral("Empresa: %1 %2")
                           .arg(sqlite3_column_int(records_, 0))
                           .arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(records_, 6)))));
            y += master_;
            rangeTitles();
            sqlite3_bind_int(ranges_, 1, sqlite3_column_int(records_, 0));
            while (sqlite3_step(ranges_) == SQLITE_ROW) {
                if (room(range_))
                    rangeTitles();
                p.setFont(plain);
                p.drawText(at(0, y, 21, 4), l, number(ranges_, 0));
                p.drawText(at(22.35, y, 18, 4), l, number(ranges_, 1));
                p.drawText(at(41.50, y, 25, 4), l, number(ranges_, 2));
                p.drawText(at(67.74, y, 26, 4), l, number(ranges_, 3));
                p.drawText(at(94.65, y, 56, 4), l,
                           number(ranges_, 4) + QLatin1Char(' ')
                               + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(ranges_, 5))));
                p.drawText(at(151.27, y, 44, 10), l | Qt::TextWordWrap, rangeDate(sqlite3_column_int(ranges_, 6)));
                y += range_;
            }
            sqlite3_reset(ranges_);
        }
        sqlite3_reset(records_);
        return pages;
    }

private:
    double header_ = 0, footer_ = 0, master_ = 0, titles_ = 0, range_ = 0;
    QSizeF page_;
    QMarginsF margins_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* company_ = nullptr;
    sqlite3_stmt* records_ = nullptr;
    sqlite3_stmt* ranges_ = nullptr;
};

void BM_BareReportToPdf(benchmark::State& state)
{
    const LoadedModule& module = LoadedModule::sized(int(state.range(0)));
    BareReport bare(module.storeFile(), DtmNmPInde->frxRNmPInde);
    int pages = 0;
    for (auto _ : state)
        pages = bare.write(module.pdfFile());
    state.counters["pages"] = pages;
}

void BM_ServerReportPrepare(benchmark::State& state)
{
    LoadedModule::shared();
    int pages = 0;
    for (auto _ : state)
        pages = DtmNmPInde->PrepareReport().pageCount();
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ServerReportPdf(benchmark::State& state)
{
    const LoadedModule& module = LoadedModule::shared();
    int pages = 0;
    for (auto _ : state) {
        const PreparedReport r = DtmNmPInde->PrepareReport();
        DtmNmPInde->frxPDFExport1->write(r, module.pdfFile(), {});
        pages = r.pageCount();
    }
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

const PreparedReport& modulePrepared()
{
    LoadedModule::shared();
    static const PreparedReport r = DtmNmPInde->PrepareReport();
    return r;
}

// The engine's own share: its PDF of pages already prepared.
void BM_EnginePdfOfModulePages(benchmark::State& state)
{
    const PreparedReport& r = modulePrepared();
    const LoadedModule& module = LoadedModule::shared();
    for (auto _ : state)
        DtmNmPInde->frxPDFExport1->write(r, module.pdfFile(), {});
    state.counters["pages"] = r.pageCount();
}

void BM_BareQPainterPdfOfModulePages(benchmark::State& state) { bareQPainterPdf(state, modulePrepared()); }

BENCHMARK(BM_BareQPainterPdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EngineReportPdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ServerReportPrepare)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ServerReportPdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareQPainterPdfOfModulePages)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EnginePdfOfModulePages)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ModuleReportToPdf)->Arg(250)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BareReportToPdf)->Arg(250)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One export of `records` x 10 in this process: the peak before the run
// (store, module and its datasets loaded), after it, and the prepared
// pages' own size (as our prepared-report file holds them).
int rssRun(int records)
{
    LoadedModule module(records, kRangesPerRecord);
    const long before = peakRssKb();
    const PreparedReport r = DtmNmPInde->PrepareReport();
    const long prepared = peakRssKb();
    DtmNmPInde->frxPDFExport1->write(r, module.pdfFile(), {});
    const long after = peakRssKb();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    savePreparedReport(r, buffer);
    std::printf("%d %d %ld %ld %ld %lld\n", records, r.pageCount(), before, prepared, after,
                qint64(bytes.size()) / 1024);
    return 0;
}

// The whole path (or the bare loop) once at `records`: the peak before and
// after, in KiB.
int rssPathRun(int records, bool bare)
{
    LoadedModule module(records, kRangesPerRecord);
    const long before = peakRssKb();
    if (bare)
        BareReport(module.storeFile(), DtmNmPInde->frxRNmPInde).write(module.pdfFile());
    else
        exportRegisteredReport(QStringLiteral("pdf"), module.pdfFile());
    std::printf("%ld %ld\n", before, peakRssKb());
    return 0;
}

// The growth of the peak over the loaded module, for the whole path and for
// the bare loop, each size and each way in a process of its own.
int rssPathReport(const char* self)
{
    std::printf("peak resident memory of the whole path from the store to the PDF file, over the loaded "
                "module, against the bare loop (the sqlite3 C API and a bare QPainter on QPdfWriter):\n");
    for (int records : {250, 4000}) {
        long growth[2] = {0, 0};
        for (int bare = 0; bare < 2; ++bare) {
            QProcess p;
            p.start(QString::fromLocal8Bit(self), {QStringLiteral("--rss-path=%1,%2").arg(records).arg(bare)});
            p.waitForFinished(-1);
            long before = 0, after = 0;
            if (std::sscanf(p.readAllStandardOutput().constData(), "%ld %ld", &before, &after) != 2) {
                std::printf("  %d records: the run failed\n", records);
                return 1;
            }
            growth[bare] = after - before;
        }
        std::printf("  %d x %d: +%ld KiB, the bare loop +%ld KiB: %.2fx (must stay within 2.0x)\n", records,
                    kRangesPerRecord, growth[0], growth[1], growth[1] > 0 ? double(growth[0]) / growth[1] : 0.0);
    }
    return 0;
}

// Two sizes, each in a fresh process so that one's peak does not hide the
// other's.
int rssReport(const char* self)
{
    std::printf("peak resident memory of one export (prepare + PDF), each size in its own process:\n");
    for (int records : {kParameterRecords / 4, kParameterRecords}) {
        QProcess p;
        p.start(QString::fromLocal8Bit(self), {QStringLiteral("--rss-run=%1").arg(records)});
        p.waitForFinished(-1);
        int n = 0, pages = 0;
        long before = 0, afterPrepare = 0, after = 0;
        long long prepared = 0;
        if (std::sscanf(p.readAllStandardOutput().constData(), "%d %d %ld %ld %ld %lld", &n, &pages, &before,
                        &afterPrepare, &after, &prepared)
            != 6) {
            std::printf("  %d records: the run failed\n", records);
            return 1;
        }
        std::printf("  %d x %d: %d pages; peak %ld KiB loaded, %ld KiB prepared (+%ld KiB, %.1f KiB a page; "
                    "%lld KiB as a prepared-report file), %ld KiB after the PDF (+%ld KiB over the prepared "
                    "pages)\n",
                    n, kRangesPerRecord, pages, before, afterPrepare, afterPrepare - before,
                    pages ? double(afterPrepare - before) / pages : 0.0, prepared, after, after - afterPrepare);
    }
    return 0;
}

}   // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rss-run=", 10) == 0)
            return rssRun(std::atoi(argv[i] + 10));
        if (std::strncmp(argv[i], "--rss-path=", 11) == 0) {
            int records = 0, bare = 0;
            std::sscanf(argv[i] + 11, "%d,%d", &records, &bare);
            return rssPathRun(records, bare != 0);
        }
        if (std::strcmp(argv[i], "--rss") == 0)
            return rssReport(argv[0]) || rssPathReport(argv[0]);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(
        {{"BM_EngineReportPdf/min_time:2.000", "BM_BareQPainterPdf/min_time:2.000",
          "prepare and PDF of 1000 x 10 rows against a bare QPainter loop", 1.5},
         {"BM_EnginePdfOfModulePages/min_time:2.000", "BM_BareQPainterPdfOfModulePages/min_time:2.000",
          "the engine's PDF of the parameter report's prepared pages (1000 x 10 through the "
          "in-process server) against a bare QPainter loop over them",
          1.5},
         {"BM_ModuleReportToPdf/250/iterations:1", "BM_BareReportToPdf/250/iterations:1",
          "the parameter report from the store to a PDF file, 250 x 10", 1.5,
          "the rows by the sqlite3 C API and their texts and lines by a bare QPainter on QPdfWriter"},
         {"BM_ModuleReportToPdf/4000/iterations:1", "BM_BareReportToPdf/4000/iterations:1",
          "the parameter report from the store to a PDF file, 4000 x 10", 1.5,
          "the rows by the sqlite3 C API and their texts and lines by a bare QPainter on QPdfWriter"},
         {"BM_ModuleReportToPdf/4000/iterations:1", "BM_ModuleReportToPdf/250/iterations:1",
          "growth of the parameter report to PDF from 250 to 4000 records (16 times the rows)", 1.25,
          "the same at 250 records, times 16", 16.0}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    LoadedModule::release();
}
