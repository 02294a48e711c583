#include "ReportPreparer.h"

namespace vreport {
PreparedReport prepareReport(const ReportDefinition& definition, const DataLinks&,
                             const PrepareOptions&)
{
    PreparedReport r;
    r.name = definition.name;
    r.title = definition.title;
    return r;
}
}
