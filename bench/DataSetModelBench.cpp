// The grid model over 100 000 ranges: display texts of one visible page
// (30 rows, with a calculated field and a get-text handler) against one
// 60 Hz frame (16.7 ms); and a table view that resizes, scrolls and paints,
// against the same view over a plain vector of the rows.
#include "DataSetBenchSupport.h"
#include "DataSetModel.h"
#include <QApplication>
#include <QScrollBar>
#include <QTableView>
#include <chrono>
#include <thread>

namespace {

constexpr int kRows = 100000;
constexpr int kPage = 30;

struct Grid
{
    Grid() : connection(packetConnection(rangePacket(kRows))), ds(rangesDataSet(connection.get()))
    {
        ds->OnCalcFields = [](SClientDataSet& d) {
            d.FieldByName("DtfNmbRang")->setAsString(QString("Tipo %1").arg(d.FieldByName("COD_RANG")->AsInteger()));
        };
        ds->FieldByName("RAN_FECH")->OnGetText = [](TField& f, QString& text, bool) {
            static const QString texts[] = {"", "Valide con Fecha Rango 1 del encabezado",
                                            "Valide con Fecha Rango 2 del encabezado",
                                            "Valide con Fecha Liquidación en proceso Liquidación Definitiva"};
            const int v = f.AsInteger();
            text = v >= 1 && v <= 3 ? texts[v] : QString();
        };
        source.setDataSet(ds.get());
        model.setDataSource(&source);
        ds->open();
    }
    std::unique_ptr<SDCOMConnection> connection;
    std::unique_ptr<SClientDataSet> ds;
    SDataSource source;
    DataSetModel model;
};

// Built on the first call, which both benchmarks make before their loops, so opening 100 000 rows
// isn't timed. By then main has made the QApplication.
Grid& grid()
{
    static Grid g;
    return g;
}

// What a frame allows, as the baseline the page is reported against.
void BM_Frame60Hz(benchmark::State& state)
{
    // Does no work: it reports a sixtieth of a second, 16.67 ms, whatever the machine's speed, so
    // one iteration is enough.
    for (auto _ : state)
        state.SetIterationTime(1.0 / 60.0);
}
BENCHMARK(BM_Frame60Hz)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PageDisplayTexts(benchmark::State& state)
{
    Grid& g = grid();
    int first = kRows / 2;
    for (auto _ : state) {
        for (int r = first; r < first + kPage; ++r)
            for (int c = 0; c < g.model.columnCount(); ++c) {
                const QModelIndex i = g.model.index(r, c);
                benchmark::DoNotOptimize(g.model.data(i, Qt::DisplayRole));
                benchmark::DoNotOptimize(g.model.data(i, Qt::TextAlignmentRole));
            }
        // Moves one page on, so that successive iterations read different rows. The remainder is
        // at most 99969, which keeps the last row of the page, 99969 + 29, inside the data.
        first = (first + kPage) % (kRows - kPage);
    }
}
BENCHMARK(BM_PageDisplayTexts)->Unit(benchmark::kMillisecond);

// The same rows in a plain vector behind the simplest table model: what
// the view costs by itself.
class PlainModel : public QAbstractTableModel
{
public:
    explicit PlainModel(const appserver::DataPacket& p) : rows_(p.rows.begin(), p.rows.end()), columns_(12) {}
    int rowCount(const QModelIndex& = {}) const override { return int(rows_.size()); }
    int columnCount(const QModelIndex& = {}) const override { return columns_; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        const auto& r = rows_[std::size_t(i.row())];
        // The packet's rows have 11 values while the model announces 12 columns, so the last
        // column lies past the row's end and shows an empty text.
        return i.column() < r.size() ? r[i.column()].toString() : QString();
    }

private:
    std::vector<appserver::Row> rows_;
    int columns_;
};

// Runs the same steps on either model, so the difference between the two results comes from the
// models. The view is made and shown before the loop.
void resizeScrollPaint(benchmark::State& state, QAbstractItemModel& model)
{
    QTableView view;
    view.setModel(&model);
    view.resize(800, 600);
    view.show();
    QImage canvas(QSize(1000, 800), QImage::Format_ARGB32);
    int step = 0;
    for (auto _ : state) {
        // Switches between 800 x 600 and 1000 x 800, so each iteration after the first has a new
        // size to lay out. The canvas has the larger size and holds both.
        view.resize(800 + (step % 2) * 200, 600 + (step % 2) * 200);
        // Jumps 7919 rows at a time, to 0, 7919, 15838 and so on, so each paint shows rows that
        // weren't in view before. The remainder needs a maximum above 0, which 100 000 rows in a
        // window this small give.
        view.verticalScrollBar()->setValue((step * 7919) % view.verticalScrollBar()->maximum());
        view.render(&canvas);
        ++step;
    }
}

void BM_PlainModelView(benchmark::State& state)
{
    PlainModel model(rangePacket(kRows));
    resizeScrollPaint(state, model);
}
BENCHMARK(BM_PlainModelView)->Unit(benchmark::kMillisecond);

void BM_DataSetModelView(benchmark::State& state) { resizeScrollPaint(state, grid().model); }
BENCHMARK(BM_DataSetModelView)->Unit(benchmark::kMillisecond);

}   // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin when it is made. With
    // offscreen the views need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Google Benchmark adds the fixed iteration count and the manual timing to a benchmark's name,
    // so the frame's entry has to spell out both.
    RatioReporter reporter({{"BM_PageDisplayTexts", "BM_Frame60Hz/iterations:1/manual_time",
                             "display texts of a 30-row page vs one frame", 0.1},
                            {"BM_DataSetModelView", "BM_PlainModelView",
                             "resize, scroll and paint of a 100 000-row grid vs the same view on a plain model", 1.5}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
