#pragma once
#include "ReportExportFilter.h"
#include "VReportExport.h"
#include <QByteArray>
#include <QString>

namespace vreport {

struct PreparedReport;

// One UTF-8 file for all pages. Every page is a sheet of its size holding its
// texts as absolutely placed blocks, its lines and shapes in one SVG layer and
// its pictures embedded (data: addresses), so the file stands alone.
VREPORT_EXPORT QByteArray htmlDocument(const PreparedReport& report, const ProgressFn& progress = {});
VREPORT_EXPORT void writeHtml(const PreparedReport& report, const QString& file, const ProgressFn& progress = {});

class VREPORT_EXPORT HtmlExportFilter : public ReportExportFilter
{
public:
    QString name() const override;
    QString fileFilter() const override;
    QString suffix() const override;
    void write(const PreparedReport& report, const QString& file, const ProgressFn& progress) const override;
};

}   // namespace vreport
