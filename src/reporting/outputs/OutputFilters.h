#pragma once
#include "VReportExport.h"

namespace vreport {

class ReportExportRegistry;

// Adds the spreadsheet, RTF, text, HTML and CSV filters, with their default
// settings, after whatever the registry holds. Loading vreport does this for
// the process's registry; a report that wants other settings gives its
// preview its own filters.
VREPORT_EXPORT void registerOutputFilters(ReportExportRegistry& registry);

}   // namespace vreport
