#include "ReportPainter.h"
namespace vreport {
void ReportPainter::paintPage(QPainter&, const PreparedPage&, double) {}
void ReportPainter::paintHighlights(QPainter&, const PreparedPage&, double, const QString&, const QColor&) {}
void ReportPainter::print(const PreparedReport&, QPrinter&, int, int) {}
}
