#pragma once
#include "ReportExportFilter.h"
#include "VReportExport.h"
#include <QByteArray>
#include <QChar>
#include <QString>

namespace vreport {

struct PreparedReport;

struct VREPORT_EXPORT CsvExportSettings
{
    QChar separator = QLatin1Char(',');
};

// One record per row of texts of each printed band (left to right), in page
// and band order, as RFC 4180 has it: UTF-8, CRLF line ends, a field holding
// the separator, a quote or a line break enclosed in quotes with its quotes
// doubled.
VREPORT_EXPORT QByteArray csvDocument(const PreparedReport& report, const CsvExportSettings& settings = {},
                                      const ProgressFn& progress = {});
VREPORT_EXPORT void writeCsv(const PreparedReport& report, const QString& file, const CsvExportSettings& settings = {},
                             const ProgressFn& progress = {});

class VREPORT_EXPORT CsvExportFilter : public ReportExportFilter
{
public:
    explicit CsvExportFilter(CsvExportSettings settings = {});
    QString name() const override;
    QString fileFilter() const override;
    QString suffix() const override;
    void write(const PreparedReport& report, const QString& file, const ProgressFn& progress) const override;
    const CsvExportSettings& settings() const { return settings_; }

private:
    CsvExportSettings settings_;
};

}   // namespace vreport
