#pragma once
#include "ReportExportFilter.h"
#include "VReportExport.h"
#include <QByteArray>
#include <QString>

namespace vreport {

struct PreparedReport;

struct VREPORT_EXPORT TextExportSettings
{
    // Width of one character of the text file on the page: ten to the inch,
    // the pitch of a listing printer.
    double pointsPerCharacter = 7.2;
};

// The pages as plain UTF-8 text: one line per row of texts (top to bottom),
// each text at the column of its left edge (at least one blank after the text
// before it), pages separated by a form feed.
VREPORT_EXPORT QByteArray textDocument(const PreparedReport& report, const TextExportSettings& settings = {},
                                       const ProgressFn& progress = {});
VREPORT_EXPORT void writeText(const PreparedReport& report, const QString& file,
                              const TextExportSettings& settings = {}, const ProgressFn& progress = {});

class VREPORT_EXPORT TextExportFilter : public ReportExportFilter
{
public:
    explicit TextExportFilter(TextExportSettings settings = {});
    QString name() const override;
    QString fileFilter() const override;
    QString suffix() const override;
    void write(const PreparedReport& report, const QString& file, const ProgressFn& progress) const override;
    const TextExportSettings& settings() const { return settings_; }

private:
    TextExportSettings settings_;
};

}   // namespace vreport
