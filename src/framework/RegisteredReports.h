#pragma once
#include "ZIDiDuduvARExport.h"
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace vreport {
struct PreparedReport;
class PageSink;
class ReportExportFilter;
}   // namespace vreport

// The reports that a loaded module offers outside its window. A module's
// data module registers its report when it is created (and it leaves the
// list when that object is destroyed), so that a host can write the report
// with no window shown: the host links this library, loads the module
// through its ordinary exports, then calls exportRegisteredReport.
struct ZIDIDUDUVAR_EXPORT RegisteredReport
{
    QString name;
    // One run from scratch, exactly as the module's preview shows it.
    std::function<vreport::PreparedReport()> prepare;
    // The report's own export filters (with its settings).
    std::vector<std::shared_ptr<vreport::ReportExportFilter>> filters;
    // The same run handing each page to a sink as it is finished (and then
    // finishing the sink), for an output that writes pages as they come;
    // empty when the report offers no such run.
    std::function<void(vreport::PageSink&)> prepareInto = {};
};

// Registers the report of owner (replacing an earlier one of the same owner).
ZIDIDUDUVAR_EXPORT void registerReport(QObject* owner, RegisteredReport report);
ZIDIDUDUVAR_EXPORT void unregisterReports(QObject* owner);
ZIDIDUDUVAR_EXPORT int registeredReportCount();

// Prepares the first registered report and writes it with its filter of
// that suffix ("pdf", "xlsx", "rtf"). Throws Exception with a Spanish text
// when no report is registered, the format is not offered or the writing
// fails.
ZIDIDUDUVAR_EXPORT void exportRegisteredReport(const QString& format, const QString& file);
