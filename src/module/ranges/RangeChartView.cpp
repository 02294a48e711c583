/*
 * Keeps a finished page and paints from it. A new convention or title, a resize or a change in the
 * source leads to relayout, which rebuilds geometry and page together, while paintEvent only draws
 * the result. The source is held by plain pointer and must outlive its use here.
 */
#include "RangeChartView.h"
#include "RangeTableSource.h"
#include "ReportPainter.h"
#include <QPainter>
#include <QTimer>

RangeChartView::RangeChartView(RangeTableSource* source, QWidget* parent) : QWidget(parent), source_(source)
{
    // Qt no longer clears the background, so paintEvent has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(source_, &RangeTableSource::changed, this, &RangeChartView::scheduleRelayout);
    relayout();
}

void RangeChartView::setConvention(ranges::BoundConvention convention)
{
    convention_ = convention;
    relayout();
}

void RangeChartView::setTitle(const QString& title)
{
    title_ = title;
    relayout();
}

RangeChartInput RangeChartView::input() const { return {source_->table(), source_->typeNames(), convention_, title_}; }

// Several changes in one event (a post fires a few) make one layout.
void RangeChartView::scheduleRelayout()
{
    if (pending_)
        return;
    pending_ = true;
    // With this as context, the call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, &RangeChartView::relayout);
}

void RangeChartView::relayout()
{
    pending_ = false;
    // Below 420 by 260 the page stops shrinking and the widget shows only part of it. The fixed
    // margins and legend would otherwise leave no room for the plot.
    const QSizeF size = QSizeF(this->size()).expandedTo(QSizeF(420, 260));
    const RangeChartInput in = input();
    geometry_ = layoutRangeChart(in, size);
    page_ = drawRangeChart(in, geometry_, size);
    update();
}

void RangeChartView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void RangeChartView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    vreport::ReportPainter::paintPage(p, page_, 1.0);
}
