#include "SheetGrid.h"
#include "TextRows.h"
#include <algorithm>
#include <limits>

namespace vreport {

namespace {

// The tallest row a spreadsheet keeps, in points.
constexpr double kMaxRowHeight = 409;
// Less space than this below a row's texts is never an empty row.
constexpr double kMinEmptyRow = 2;
// The height of the one row of a page without texts or pictures.
constexpr double kEmptyPageRow = 15;
// The narrowest last column, in points.
constexpr double kMinLastColumn = 20;

// Sorted values with near ones folded into the first of them.
std::vector<double> distinctEdges(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::vector<double> edges;
    for (double v : values)
        if (edges.empty() || v - edges.back() > kSameEdgePoints)
            edges.push_back(v);
    return edges;
}

template <typename Fn>
void forEachPrimitive(const SheetPage& page, Fn fn)
{
    for (const PreparedBand* band : page.bands)
        for (const Primitive& p : band->items)
            fn(p);
}

}   // namespace

SheetGrid::SheetGrid(const std::vector<SheetPage>& pages, bool keepEmptyRows)
{
    // Columns: every text's left edge, and the leftmost picture's when it
    // lies further left, so that pictures find a cell to hang from.
    std::vector<double> lefts;
    double imageLeft = std::numeric_limits<double>::max();
    for (const SheetPage& page : pages) {
        forEachPrimitive(page, [&](const Primitive& p) {
            if (const auto* t = std::get_if<TextRun>(&p))
                lefts.push_back(t->rect.left());
            else if (const auto* i = std::get_if<ImageRun>(&p))
                imageLeft = std::min(imageLeft, i->rect.left());
        });
    }
    if (imageLeft != std::numeric_limits<double>::max()
        && (lefts.empty() || imageLeft < *std::min_element(lefts.begin(), lefts.end())))
        lefts.push_back(imageLeft);
    edges_ = distinctEdges(lefts);
    if (edges_.empty())
        edges_.push_back(0);

    double lastRight = edges_.back() + kMinLastColumn;
    for (const SheetPage& page : pages)
        forEachPrimitive(page, [&](const Primitive& p) {
            if (const auto* t = std::get_if<TextRun>(&p); t && columnAt(t->rect.left()) == columnCount() - 1)
                lastRight = std::max(lastRight, t->rect.right());
        });
    for (size_t c = 0; c + 1 < edges_.size(); ++c)
        widths_.push_back(edges_[c + 1] - edges_[c]);
    widths_.push_back(lastRight - edges_.back());

    // Rows, page after page.
    for (const SheetPage& page : pages) {
        std::vector<double> tops;
        double pageBottom = 0;
        forEachPrimitive(page, [&](const Primitive& p) {
            if (const auto* t = std::get_if<TextRun>(&p)) {
                tops.push_back(t->rect.top());
                pageBottom = std::max(pageBottom, t->rect.bottom());
            } else if (const auto* i = std::get_if<ImageRun>(&p)) {
                tops.push_back(i->rect.top());
                pageBottom = std::max(pageBottom, i->rect.bottom());
            }
        });
        const std::vector<double> starts = distinctEdges(tops);
        std::vector<double> contentBottom(starts.size(), 0);
        forEachPrimitive(page, [&](const Primitive& p) {
            QRectF r;
            if (const auto* t = std::get_if<TextRun>(&p))
                r = t->rect;
            else if (const auto* i = std::get_if<ImageRun>(&p))
                r = i->rect;
            else
                return;
            const auto it = std::upper_bound(starts.begin(), starts.end(), r.top() + kSameEdgePoints);
            const size_t k = size_t(std::max<ptrdiff_t>(0, (it - starts.begin()) - 1));
            contentBottom[k] = std::max(contentBottom[k], r.bottom());
        });

        PageRows pageRows;
        pageRows.firstRow = rowCount_;
        const auto addRow = [&](double top, double height, bool filler) {
            // A space taller than a spreadsheet row becomes several rows.
            while (height > kMaxRowHeight) {
                pageRows.rows.push_back({top, kMaxRowHeight, filler});
                top += kMaxRowHeight;
                height -= kMaxRowHeight;
            }
            pageRows.rows.push_back({top, height, filler});
        };
        for (size_t k = 0; k < starts.size(); ++k) {
            const double top = starts[k];
            const double next = k + 1 < starts.size() ? starts[k + 1] : std::max(pageBottom, top + 1);
            const double bottom = std::clamp(contentBottom[k], top + 1, next);
            // Room for another line of the row's texts is an empty row.
            if (keepEmptyRows && next - bottom > std::max(kMinEmptyRow, bottom - top)) {
                addRow(top, bottom - top, false);
                addRow(bottom, next - bottom, true);
            } else {
                addRow(top, next - top, false);
            }
        }
        // A page with nothing to show still takes a row: its page break
        // must not fall on the next page's.
        if (pageRows.rows.empty())
            addRow(0, kEmptyPageRow, true);
        rowCount_ += int(pageRows.rows.size());
        pages_.push_back(std::move(pageRows));
    }
}

int SheetGrid::columnAt(double x) const
{
    const auto it = std::upper_bound(edges_.begin(), edges_.end(), x + kSameEdgePoints);
    return std::max(0, int(it - edges_.begin()) - 1);
}

int SheetGrid::lastColumnBefore(double x) const
{
    const auto it = std::lower_bound(edges_.begin(), edges_.end(), x - kSameEdgePoints);
    return std::max(0, int(it - edges_.begin()) - 1);
}

int SheetGrid::rowAt(int page, double y) const
{
    const PageRows& p = pages_[size_t(page)];
    int found = 0;
    for (size_t i = 0; i < p.rows.size(); ++i)
        if (!p.rows[i].filler && p.rows[i].top <= y + kSameEdgePoints)
            found = int(i);
    return p.firstRow + found;
}

int SheetGrid::rowFrom(int page, double y) const
{
    const PageRows& p = pages_[size_t(page)];
    for (size_t i = 0; i < p.rows.size(); ++i)
        if (p.rows[i].top >= y - kSameEdgePoints)
            return p.firstRow + int(i);
    return -1;
}

}   // namespace vreport
