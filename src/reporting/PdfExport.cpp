#include "PdfExport.h"
#include "PreparedReport.h"
namespace vreport {
void writePdf(const PreparedReport&, const QString&, const PdfSettings&, const ProgressFn&) {}
PdfExportFilter::PdfExportFilter(PdfSettings s) : settings_(std::move(s)) {}
QString PdfExportFilter::name() const { return QStringLiteral("PDF"); }
QString PdfExportFilter::fileFilter() const { return QStringLiteral("Archivos PDF (*.pdf)"); }
QString PdfExportFilter::suffix() const { return QStringLiteral("pdf"); }
void PdfExportFilter::write(const PreparedReport& r, const QString& f, const ProgressFn& p) const { writePdf(r, f, settings_, p); }
}
