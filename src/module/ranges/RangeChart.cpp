/*
 * Turns a range table into one drawn page in two steps: layoutRangeChart works out every
 * rectangle, and drawRangeChart turns them into primitives, later ones painting over earlier ones.
 * Both steps must get the same input and page size, because the range rectangles are matched to
 * the table by index and the axes are built again from the stored upper ends. rangeChartReport
 * runs both steps for a landscape sheet and wraps the result as a report.
 */
#include "RangeChart.h"
#include "FindingText.h"
#include <QMap>
#include <cmath>
#include <set>

using vreport::LineRun;
using vreport::ShapeRun;
using vreport::TextRun;

namespace {

constexpr double kMargin = 28;
constexpr double kLegendWidth = 190;
constexpr double kAxisRoom = 40;
constexpr double kTitleRoom = 46;
const QColor kGapInk(90, 90, 90);
const QColor kOverlapInk(200, 0, 0);
const QColor kOverlapFill(220, 0, 0, 90);

vreport::TextFont font(double points, bool bold = false)
{
    vreport::TextFont f;
    f.pointSize = points;
    f.bold = bold;
    return f;
}

TextRun text(const QRectF& rect, const QString& s, double points, Qt::Alignment align, bool bold = false)
{
    TextRun t;
    t.rect = rect;
    t.text = s;
    t.font = font(points, bold);
    t.alignment = align;
    return t;
}

// Diagonal strokes across the rectangle, 6 points apart.
void hatch(std::vector<vreport::Primitive>& out, const QRectF& r)
{
    const double step = 6, w = r.width(), h = r.height();
    // Here c is where a rising 45° stroke meets the bottom edge, counted from the left. The start
    // is a multiple of 6 at or above -h, so one stroke begins in the bottom left corner. With w =
    // h = 12, c takes -12, -6, 0 and 6, and the stroke for -6 runs from 6 above that corner to 6
    // along the top edge.
    for (double c = -h + std::fmod(h, step); c < w; c += step) {
        const double x0 = std::max(c, 0.0), x1 = std::min(w, c + h);
        // Drops strokes that would only touch a corner, such as c = -12 above. A rectangle without
        // width or height gets no stroke at all.
        if (x1 <= x0)
            continue;
        out.push_back(LineRun{QPointF(r.left() + x0, r.bottom() - (x0 - c)),
                              QPointF(r.left() + x1, r.bottom() - (x1 - c)), 0.6, kGapInk});
    }
}

}   // namespace

// The floor of 1e-9 keeps span_ above zero when both ends are equal, as position divides by it.
ChartAxis::ChartAxis(double from, double to, double pixelsFrom, double pixelsTo)
    : from_(from), to_(to), pixelsFrom_(pixelsFrom), pixelsTo_(pixelsTo), span_(std::log1p(std::max(to - from, 1e-9)))
{}

double ChartAxis::position(double v) const
{
    // Values outside the axis land on its nearer end. On an axis from 0 to 99, v = 9 gives log(10)
    // / log(100) = 0.5, the middle. pixelsFrom_ may be the larger one, which is how the vertical
    // axis grows upwards.
    const double f = std::log1p(std::clamp(v, from_, to_) - from_) / span_;
    return pixelsFrom_ + f * (pixelsTo_ - pixelsFrom_);
}

QList<double> ChartAxis::ticks(const QList<double>& bounds, double from, double to)
{
    // The set sorts the bounds and merges equal ones, so a bound shared by two ranges gets a
    // single tick.
    std::set<double> used(bounds.begin(), bounds.end());
    used.insert(from);
    used.insert(to);
    if (used.size() <= 12)
        return QList<double>(used.begin(), used.end());
    // With more than 12 distinct values the bounds give way to round steps. For 0 to 99 these are
    // 0, 1, 2, 5, 10, 20, 50 and 99. The strict comparisons keep either end from appearing twice.
    QList<double> out{from};
    for (double decade = 1; decade <= to; decade *= 10)
        for (double m : {1.0, 2.0, 5.0})
            if (m * decade > from && m * decade < to)
                out << m * decade;
    out << to;
    return out;
}

QColor rangeTypeColour(int order)
{
    // Light enough for the hatching and the red of an overlap to show over them.
    static const QColor palette[] = {{141, 211, 199}, {255, 255, 179}, {190, 186, 218}, {128, 177, 211},
                                     {253, 180, 98},  {179, 222, 105}, {252, 205, 229}, {217, 217, 217},
                                     {188, 128, 189}, {204, 235, 197}};
    // The colours repeat after ten, so order 10 looks like order 0. The order must not be
    // negative, or the index would be too.
    return palette[order % int(std::size(palette))];
}

RangeChartGeometry layoutRangeChart(const RangeChartInput& input, const QSizeF& page)
{
    RangeChartGeometry g;
    // The title sits above the plot, the axis labels to its left and below, and the legend to its
    // right. A page of 420 by 260 leaves a plot of 134 by 118, starting at (68, 74).
    g.plot = QRectF(kMargin + kAxisRoom, kMargin + kTitleRoom, page.width() - 2 * kMargin - kAxisRoom - kLegendWidth,
                    page.height() - 2 * kMargin - kTitleRoom - kAxisRoom);
    g.findings = ranges::checkCoverage(input.table, input.convention);
    for (const auto& r : input.table)
        if (!r.inverted()) {
            // Inverted rows do not stretch the axes. The upper ends start at 1, so an empty table
            // still gets axes from 0 to 1.
            g.yearsTo = std::max(g.yearsTo, r.years.to);
            g.smlvTo = std::max(g.smlvTo, r.smlv.to);
            g.yearBounds << r.years.from << r.years.to;
            g.smlvBounds << r.smlv.from << r.smlv.to;
        }
    const ChartAxis x(0, g.yearsTo, g.plot.left(), g.plot.right());
    const ChartAxis y(0, g.smlvTo, g.plot.bottom(), g.plot.top());
    const auto area = [&](const ranges::Interval& years, const ranges::Interval& smlv) {
        // The vertical axis is built from bottom to top, so the upper wage bound gives the
        // rectangle's top edge. Swapping the two would yield a negative height.
        return QRectF(QPointF(x.position(years.from), y.position(smlv.to)),
                      QPointF(x.position(years.to), y.position(smlv.from)));
    };
    // A sorted map, so colours and legend rows follow the type codes and not the table's row
    // order. A new type with a lower code shifts the colours of those after it.
    QMap<int, int> typeOrder;
    for (const auto& r : input.table) {
        // An inverted row still adds an empty rectangle, which keeps index i the same range here
        // and in the table.
        g.rangeRects << (r.inverted() ? QRectF() : area(r.years, r.smlv));
        if (!r.inverted())
            typeOrder.insert(r.type, 0);
    }
    for (const auto& f : g.findings) {
        if (f.kind == ranges::CoverageFinding::Kind::Gap)
            g.gapRects << area(f.years, f.smlv);
        else if (f.kind == ranges::CoverageFinding::Kind::Overlap)
            g.overlapRects << area(f.years, f.smlv);
    }
    double top = g.plot.top();
    const double left = g.plot.right() + 16;
    int order = 0;
    // Each call takes the next legend row and moves top down by 18, so the order of the calls is
    // the order on the page.
    const auto entry = [&](int type, const QColor& colour, const QString& label) {
        g.legend << RangeChartLegendEntry{type, colour, QRectF(left, top, 12, 12), label};
        top += 18;
    };
    for (auto it = typeOrder.begin(); it != typeOrder.end(); ++it) {
        const QString name = input.typeNames.value(it.key());
        entry(it.key(), rangeTypeColour(order++),
              name.isEmpty() ? QStringLiteral("Tipo %1").arg(it.key())
                             : QStringLiteral("%1 %2").arg(it.key()).arg(name));
    }
    // Negative types mark the legend rows that stand for no indemnity type. drawRangeChart leaves
    // them out of its colour lookup and hatches the swatch of -1.
    entry(-1, Qt::white, QStringLiteral("Hueco: ningún rango lo cubre"));
    entry(-2, kOverlapFill, QStringLiteral("Traslape en una regla de fecha"));
    return g;
}

vreport::PreparedPage drawRangeChart(const RangeChartInput& input, const RangeChartGeometry& g, const QSizeF& page)
{
    vreport::PreparedPage out;
    out.size = page;
    vreport::PreparedBand band;
    band.name = QStringLiteral("GraficoRangos");
    band.rect = QRectF(QPointF(0, 0), page);
    auto& items = band.items;
    items.push_back(ShapeRun{QRectF(QPointF(0, 0), page), vreport::ShapeKind::Rectangle, 0, Qt::white, Qt::white});
    items.push_back(text(QRectF(kMargin, kMargin, page.width() - 2 * kMargin, 18), input.title, 12,
                         Qt::AlignLeft | Qt::AlignVCenter, true));
    items.push_back(text(QRectF(kMargin, kMargin + 16, page.width() - 2 * kMargin, 12),
                         QStringLiteral("Convención: ") + ranges::conventionName(input.convention), 8,
                         Qt::AlignLeft | Qt::AlignVCenter));

    // The fill colours are read back from the legend, so a range and its legend row cannot differ.
    QHash<int, QColor> colours;
    for (const auto& e : g.legend)
        if (e.type >= 0)
            colours.insert(e.type, e.colour);
    for (qsizetype i = 0; i < input.table.size(); ++i) {
        const QRectF& r = g.rangeRects[i];
        // Skips the placeholders of inverted rows.
        if (r.isNull())
            continue;
        items.push_back(
            ShapeRun{r, vreport::ShapeKind::Rectangle, 0.5, QColor(70, 70, 70), colours.value(input.table[i].type)});
        // The id is written only where it has room; a smaller rectangle stays without a label.
        if (r.width() > 26 && r.height() > 12)
            items.push_back(text(r, QString::number(input.table[i].id), 7, Qt::AlignCenter));
    }
    // Gaps and overlaps come after the ranges, since otherwise the range fills would cover them.
    for (const QRectF& r : g.gapRects)
        hatch(items, r);
    for (const QRectF& r : g.overlapRects) {
        // An overlap on a shared bound has no area to fill, so it becomes a thick line between its
        // corners. For a rectangle of zero width that is a vertical line, for zero height a
        // horizontal one.
        if (r.width() < 0.01 || r.height() < 0.01)
            items.push_back(LineRun{r.topLeft(), r.bottomRight(), 2.5, kOverlapInk});
        else
            items.push_back(ShapeRun{r, vreport::ShapeKind::Rectangle, 1.5, kOverlapInk, kOverlapFill});
    }

    // Axes, their ticks at the bounds in use, and their titles.
    const QRectF& p = g.plot;
    items.push_back(ShapeRun{p, vreport::ShapeKind::Rectangle, 0.8, Qt::black, Qt::transparent});
    const ChartAxis x(0, g.yearsTo, p.left(), p.right());
    const ChartAxis y(0, g.smlvTo, p.bottom(), p.top());
    // Starts far to the left so that the first label is always written. Each value gets its tick
    // mark, but a label only when it lies at least 18 points right of the last one written, which
    // may leave the final tick without text.
    double lastLabel = -1e9;
    for (double v : ChartAxis::ticks(g.yearBounds, 0, g.yearsTo)) {
        const double px = x.position(v);
        items.push_back(LineRun{QPointF(px, p.bottom()), QPointF(px, p.bottom() + 4), 0.6, Qt::black});
        if (px - lastLabel >= 18) {
            items.push_back(text(QRectF(px - 20, p.bottom() + 5, 40, 10), ranges::numberText(v), 7,
                                 Qt::AlignHCenter | Qt::AlignTop));
            lastLabel = px;
        }
    }
    // The mirror case: positions shrink as the values grow, so the start lies far below the plot
    // and the distance is taken the other way round.
    lastLabel = 1e9;
    for (double v : ChartAxis::ticks(g.smlvBounds, 0, g.smlvTo)) {
        const double py = y.position(v);
        items.push_back(LineRun{QPointF(p.left() - 4, py), QPointF(p.left(), py), 0.6, Qt::black});
        if (lastLabel - py >= 10) {
            items.push_back(text(QRectF(p.left() - 40, py - 5, 34, 10), ranges::numberText(v), 7,
                                 Qt::AlignRight | Qt::AlignVCenter));
            lastLabel = py;
        }
    }
    items.push_back(text(QRectF(p.left(), p.bottom() + 18, p.width(), 12), QStringLiteral("Años de servicio"), 8,
                         Qt::AlignHCenter | Qt::AlignTop, true));
    items.push_back(text(QRectF(kMargin - 6, p.top() - 14, kAxisRoom + 40, 12), QStringLiteral("Salario en SMLV"), 8,
                         Qt::AlignLeft | Qt::AlignVCenter, true));

    for (const auto& e : g.legend) {
        items.push_back(ShapeRun{e.swatch, vreport::ShapeKind::Rectangle, 0.5, QColor(70, 70, 70), e.colour});
        if (e.type == -1)
            hatch(items, e.swatch);
        items.push_back(text(QRectF(e.swatch.right() + 5, e.swatch.top() - 2, kLegendWidth - 24, 16), e.text, 7,
                             Qt::AlignLeft | Qt::AlignVCenter));
    }
    out.bands.push_back(std::move(band));
    return out;
}

vreport::PreparedReport rangeChartReport(const RangeChartInput& input)
{
    vreport::PageSetup setup;
    setup.orientation = vreport::Orientation::Landscape;
    const QSizeF page = setup.sizeMm() * vreport::kPointsPerMm;
    vreport::PreparedReport report;
    report.name = QStringLiteral("GraficoRangos");
    report.title = input.title;
    report.preparedAt = QDateTime::currentDateTime();
    // The same page size goes to the layout and to the drawing, as the rectangles hold only for
    // the page they were computed for.
    report.pages.push_back(drawRangeChart(input, layoutRangeChart(input, page), page));
    return report;
}
