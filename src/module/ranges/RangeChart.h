#pragma once
#include "CoverageCheck.h"
#include "PreparedReport.h"
#include <QColor>
#include <QHash>
#include <QRectF>

// The picture of a range table: years of service across, multiples of the
// minimum wage up, each range a rectangle in its indemnity type's colour,
// gaps hatched, overlaps in red, and a legend. Laid out as the report
// engine's page primitives, so that the window, the printer, the PDF and
// the PNG all draw the same page.
struct RangeChartInput
{
    QList<ranges::IndemnityRange> table;
    QHash<int, QString> typeNames;   // COD_RANG to its name
    ranges::BoundConvention convention = ranges::BoundConvention::LowerIncluded;
    QString title;
};

// A logarithmic axis (of 1 + v), so that 0–1 year beside 1–99 and 0–10 SMLV
// beside 10–999 both stay readable.
class ChartAxis
{
public:
    ChartAxis(double from, double to, double pixelsFrom, double pixelsTo);
    double position(double v) const;
    // The values worth a tick: the bounds in use when few, else 1-2-5 steps.
    static QList<double> ticks(const QList<double>& bounds, double from, double to);

private:
    double from_, to_, pixelsFrom_, pixelsTo_, span_;
};

struct RangeChartLegendEntry
{
    int type = 0;
    QColor colour;
    QRectF swatch;
    QString text;
};

// Where everything lands on a page of that size (points).
struct RangeChartGeometry
{
    QRectF plot;
    double yearsTo = 1, smlvTo = 1;   // the axes run from 0 to these
    QList<double> yearBounds, smlvBounds;   // the bounds in use, for the ticks
    QList<QRectF> rangeRects;   // one per range of the table, in its order (empty: inverted)
    QList<QRectF> gapRects;
    QList<QRectF> overlapRects;   // of width or height zero for a shared bound
    QList<RangeChartLegendEntry> legend;   // one per indemnity type in use, then gap and overlap
    QList<ranges::CoverageFinding> findings;
};

QColor rangeTypeColour(int order);
RangeChartGeometry layoutRangeChart(const RangeChartInput& input, const QSizeF& page);
vreport::PreparedPage drawRangeChart(const RangeChartInput& input, const RangeChartGeometry& g, const QSizeF& page);
// One page, A4 landscape, as printed and exported.
vreport::PreparedReport rangeChartReport(const RangeChartInput& input);
