#pragma once
#include "ReportExportFilter.h"
#include "VReportExport.h"
#include <QImage>

namespace vreport {

struct PreparedPage;

// One prepared page as an image, `dpi` dots per inch, on white.
VREPORT_EXPORT QImage renderPage(const PreparedPage& page, int dpi);

// Writes each page as a PNG picture: the file itself for a report of one
// page, NAME-1.png, NAME-2.png... beside it for more.
VREPORT_EXPORT void writePng(const PreparedReport& report, const QString& file, int dpi = 150,
                             const ProgressFn& progress = {});

class VREPORT_EXPORT PngExportFilter : public ReportExportFilter
{
public:
    explicit PngExportFilter(int dpi = 150) : dpi_(dpi) {}
    QString name() const override;
    QString fileFilter() const override;
    QString suffix() const override;
    void write(const PreparedReport& report, const QString& file, const ProgressFn& progress) const override;

private:
    int dpi_;
};

}   // namespace vreport
