#pragma once
#include "ReportExportFilter.h"
#include "VReportExport.h"
#include <QByteArray>
#include <QString>

namespace vreport {

struct PreparedReport;

// The layout goes out as on the page: every text and picture in a frame
// placed on the page at its place and size (exact heights, nothing sized
// anew), lines and shapes as drawing objects, one section per page.
struct VREPORT_EXPORT RtfSettings
{
    bool picturesAsPng = true;   // off, JPEG pictures keep their own bytes
    // The page header and footer bands as the text of each section's
    // header and footer; off, they stay in the page body like any band.
    bool headersFooters = true;
    QString creator;   // the document's author and comment
};

VREPORT_EXPORT QByteArray rtfDocument(const PreparedReport& report, const RtfSettings& settings = {},
                                      const ProgressFn& progress = {});
VREPORT_EXPORT void writeRtf(const PreparedReport& report, const QString& file, const RtfSettings& settings = {},
                             const ProgressFn& progress = {});

class VREPORT_EXPORT RtfExportFilter : public ReportExportFilter
{
public:
    explicit RtfExportFilter(RtfSettings settings = {});
    QString name() const override;
    QString fileFilter() const override;
    QString suffix() const override;
    void write(const PreparedReport& report, const QString& file, const ProgressFn& progress) const override;
    const RtfSettings& settings() const { return settings_; }

private:
    RtfSettings settings_;
};

}   // namespace vreport
