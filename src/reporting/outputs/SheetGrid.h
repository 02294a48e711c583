#pragma once
#include "PreparedReport.h"
#include <QSizeF>
#include <vector>

namespace vreport {

// The bands of one prepared page that a spreadsheet shows.
struct SheetPage
{
    QSizeF size;
    std::vector<const PreparedBand*> bands;
};

struct SheetRow
{
    double top = 0;   // points, on its page
    double height = 0;   // points
    bool filler = false;   // the empty space below a row's texts
};

// A run of prepared pages laid out as one cell grid. The columns start at
// the distinct left edges of the texts (the same columns on every page, so a
// column of figures stays one column); each page's rows start at the
// distinct tops of its texts and pictures, and the space below a row's
// tallest text down to the next row, when it would hold another such row,
// is an empty row of its own when empty rows are kept. Pages follow each
// other downward.
class SheetGrid
{
public:
    SheetGrid(const std::vector<SheetPage>& pages, bool keepEmptyRows);

    int columnCount() const { return int(edges_.size()); }
    double columnLeft(int column) const { return edges_[size_t(column)]; }
    double columnWidth(int column) const { return widths_[size_t(column)]; }
    // The column whose edge is the last at or before x.
    int columnAt(double x) const;
    // The last column that starts before x (at least column 0).
    int lastColumnBefore(double x) const;

    int pageCount() const { return int(pages_.size()); }
    int pageFirstRow(int page) const { return pages_[size_t(page)].firstRow; }
    const std::vector<SheetRow>& rows(int page) const { return pages_[size_t(page)].rows; }
    // The sheet row of the page, not an empty one, whose top is the last at
    // or before y.
    int rowAt(int page, double y) const;
    // The sheet row of the page that starts at or below y; -1 when none.
    int rowFrom(int page, double y) const;
    int rowCount() const { return rowCount_; }

private:
    struct PageRows
    {
        int firstRow = 0;
        std::vector<SheetRow> rows;
    };

    std::vector<double> edges_;
    std::vector<double> widths_;
    std::vector<PageRows> pages_;
    int rowCount_ = 0;
};

}   // namespace vreport
