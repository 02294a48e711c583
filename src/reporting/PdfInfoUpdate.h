#pragma once
#include "VReportExport.h"
#include <QString>

class QFileDevice;

namespace vreport {

// Copies the PDF that Qt's writer painted at `painted` into `output` and
// appends an update whose document information adds the author and the
// subject (either left out when empty) to the painted one: the painted
// bytes stay as they are, and nothing of the document but its trailer and
// its information is read. Answers false, having written nothing, when the
// file does not end as Qt's writer ends one (a cross-reference table and a
// trailer whose information is a plain dictionary without either entry):
// such a file needs a PDF library. Throws Exception when it cannot read or
// write.
VREPORT_EXPORT bool appendInformation(const QString& painted, QFileDevice& output, const QString& author,
                                      const QString& subject);

}   // namespace vreport
