#include "PreparedReport.h"
namespace vreport {
QString PreparedReport::pageText(int) const { return {}; }
void savePreparedReport(const PreparedReport&, QIODevice&) {}
void savePreparedReport(const PreparedReport&, const QString&) {}
PreparedReport loadPreparedReport(QIODevice&) { return {}; }
PreparedReport loadPreparedReport(const QString&) { return {}; }
}
