#pragma once
#include "RangeChart.h"
#include <QWidget>

class RangeTableSource;

// The picture of the ranges in the grid, drawn again whenever the grid's
// rows change (an insert, a typed bound, a delete). The view reads the
// rows from the source and owns none of them.
class RangeChartView : public QWidget
{
    Q_OBJECT
public:
    explicit RangeChartView(RangeTableSource* source, QWidget* parent = nullptr);

    void setConvention(ranges::BoundConvention convention);
    void setTitle(const QString& title);
    RangeChartInput input() const;
    // The page as last laid out for the view's size.
    const vreport::PreparedPage& page() const { return page_; }
    const RangeChartGeometry& geometry() const { return geometry_; }

    QSize sizeHint() const override { return {760, 480}; }

public slots:
    void relayout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRelayout();

    RangeTableSource* source_;
    ranges::BoundConvention convention_ = ranges::BoundConvention::LowerIncluded;
    QString title_;
    RangeChartGeometry geometry_;
    vreport::PreparedPage page_;
    bool pending_ = false;
};
