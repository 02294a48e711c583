/*
 * Hands the stock export filters to a registry, and does so once for the process's own registry
 * when this code is loaded.
 */
#include "OutputFilters.h"
#include "CsvExport.h"
#include "HtmlExport.h"
#include "ReportExportFilter.h"
#include "RtfExport.h"
#include "TextExport.h"
#include "XlsxExport.h"

namespace vreport {

void registerOutputFilters(ReportExportRegistry& registry)
{
    registry.add(std::make_shared<XlsxExportFilter>());
    registry.add(std::make_shared<RtfExportFilter>());
    registry.add(std::make_shared<TextExportFilter>());
    registry.add(std::make_shared<HtmlExportFilter>());
    registry.add(std::make_shared<CsvExportFilter>());
}

namespace {

// The variable exists for its initializer, which runs during static initialization, so the
// registry must be usable that early.
const bool registered = [] {
    registerOutputFilters(ReportExportRegistry::instance());
    return true;
}();

}   // namespace

}   // namespace vreport
