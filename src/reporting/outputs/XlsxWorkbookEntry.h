#pragma once
#include "XlsxExport.h"

namespace vreport {

// The workbook writer as a library of its own, opened with the first .xlsx:
// libxlsxwriter, with its zip and crypto libraries, is not loaded by a
// program that writes none. The library sits beside vreport; its entry does
// what writeXlsx promises and raises what it raises.
inline constexpr char kXlsxWorkbookLibrary[] = "libvreport_xlsx.so";
inline constexpr char kXlsxWorkbookEntry[] = "vreportWriteXlsx";
using XlsxWorkbookEntry = void (*)(const PreparedReport& report, const QString& file, const XlsxSettings& settings,
                                   const ProgressFn& progress);

}   // namespace vreport
