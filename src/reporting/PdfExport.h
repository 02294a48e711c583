#pragma once
#include "ReportExportFilter.h"
#include "VReportExport.h"
#include <QString>

namespace vreport {

struct VREPORT_EXPORT PdfSettings
{
    QString title;                   // empty: the report's title
    QString author;
    QString subject;
    QString creator = QStringLiteral("vreport");
    int imageQuality = 95;           // JPEG quality of the photographs
};

// Writes the prepared pages as PDF; author and subject go into the document
// information afterwards through libqpdf.
VREPORT_EXPORT void writePdf(const PreparedReport& report, const QString& file,
                             const PdfSettings& settings = {}, const ProgressFn& progress = {});

class VREPORT_EXPORT PdfExportFilter : public ReportExportFilter
{
public:
    explicit PdfExportFilter(PdfSettings settings = {});
    QString name() const override;
    QString fileFilter() const override;
    QString suffix() const override;
    void write(const PreparedReport& report, const QString& file,
               const ProgressFn& progress) const override;
    const PdfSettings& settings() const { return settings_; }

private:
    PdfSettings settings_;
};

} // namespace vreport
