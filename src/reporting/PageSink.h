#pragma once
#include "VReportExport.h"

namespace vreport {

struct PreparedPage;
struct PreparedReport;

// Takes the pages of a preparation as each one is finished, so that an
// output writing a file need not keep the whole report: the preview keeps
// every page (a PreparedReport), a PDF file only the page being drawn.
class VREPORT_EXPORT PageSink
{
public:
    virtual ~PageSink();
    // Before the first page: the report's name, title and time (no pages).
    virtual void begin(const PreparedReport& report);
    virtual void addPage(PreparedPage&& page) = 0;
    // After the last page; throws when the output cannot be completed.
    virtual void finish() {}
};

}   // namespace vreport
