#pragma once
#include "PdfDocumentEdit.h"
#include "VReportExport.h"

namespace vreport::pdfedit {

// pdfedit::rewritePdf from libvreport_pdfedit.so, opened beside this
// library on the first call and kept open. A library that cannot be opened
// is an Exception that says so.
VREPORT_EXPORT void rewritePdfFromLibrary(const std::string& input, int output, const DocumentEdit& edit);

}   // namespace vreport::pdfedit
