// The picture of the range table drawn again after an edit: the layout of a
// table of 400 ranges (the coverage check included), its page primitives
// and their painting on a window-sized image, against a quarter of a 60 Hz
// frame; and, for scale, the same rectangles painted straight with QPainter.
#include "ranges/RangeChart.h"
#include "RatioReporter.h"
#include "ReportPainter.h"
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

const QSizeF kWindow(760, 480);

RangeChartInput input()
{
    RangeChartInput in;
    int id = 0;
    for (int y = 0; y < 40; ++y)
        for (int s = 0; s < 10; ++s)
            in.table << ranges::IndemnityRange{
                ++id, {y * 2.5, y * 2.5 + 2.5}, {s * 100.0, s * 100.0 + 100}, 1 + (y + s) % 6, 1};
    for (int t = 1; t <= 6; ++t)
        in.typeNames.insert(t, QStringLiteral("Tipo de indemnización %1").arg(t));
    in.title = QStringLiteral("Rangos de indemnización — Empresa de prueba");
    return in;
}

void BM_RangeChartRepaintAfterEdit(benchmark::State& state)
{
    RangeChartInput in = input();
    QImage image(kWindow.toSize(), QImage::Format_ARGB32_Premultiplied);
    int edit = 0;
    for (auto _ : state) {
        in.table[edit % in.table.size()].smlv.to += 0.5;   // the typed bound
        ++edit;
        const RangeChartGeometry g = layoutRangeChart(in, kWindow);
        const vreport::PreparedPage page = drawRangeChart(in, g, kWindow);
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::white);
        vreport::ReportPainter::paintPage(p, page, 1.0);
    }
}
BENCHMARK(BM_RangeChartRepaintAfterEdit)->Unit(benchmark::kMillisecond);

// The rectangles alone, painted straight: the least any picture of them costs.
void BM_PlainRectangles(benchmark::State& state)
{
    const RangeChartInput in = input();
    const RangeChartGeometry g = layoutRangeChart(in, kWindow);
    QImage image(kWindow.toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(image.rect(), Qt::white);
        for (qsizetype i = 0; i < g.rangeRects.size(); ++i) {
            p.setBrush(rangeTypeColour(in.table[i].type));
            p.drawRect(g.rangeRects[i]);
        }
    }
}
BENCHMARK(BM_PlainRectangles)->Unit(benchmark::kMillisecond);

// A quarter of a 60 Hz frame, as a run of exactly that long.
void BM_QuarterFrame60Hz(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(0.25 / 60);
}
BENCHMARK(BM_QuarterFrame60Hz)->UseManualTime()->Unit(benchmark::kMillisecond);

}   // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({
        {"BM_RangeChartRepaintAfterEdit", "BM_QuarterFrame60Hz/manual_time",
         "picture of 400 ranges laid out and painted after an edit", 1.0, "a quarter of a 60 Hz frame (4.17 ms)"},
        {"BM_RangeChartRepaintAfterEdit", "BM_PlainRectangles", "picture of 400 ranges against its bare rectangles", 0,
         "the same rectangles painted straight with QPainter, no layout, axes, labels or legend"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
