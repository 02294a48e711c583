#pragma once
#include "PreparedReport.h"
#include "VReportExport.h"
#include <QColor>
#include <QString>

class QPainter;
class QPrinter;

namespace vreport {

// Draws prepared pages through QPainter: the preview, the printer and the PDF.
class VREPORT_EXPORT ReportPainter
{
public:
    // Paints the page with its top-left at the painter's origin, scale
    // device units per point.
    static void paintPage(QPainter& painter, const PreparedPage& page, double scale);
    // Marks the text runs that contain the text (case-insensitive).
    static void paintHighlights(QPainter& painter, const PreparedPage& page, double scale, const QString& text,
                                const QColor& colour);
    // Prints every page (or fromPage..toPage, 1-based, 0 for all) on the printer.
    static void print(const PreparedReport& report, QPrinter& printer, int fromPage = 0, int toPage = 0);
};

}   // namespace vreport
