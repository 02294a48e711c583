// A keystroke in a cell of the ranges grid over 10 000 ranges, to the grid
// repainted: the key goes through the host's application object to the
// cell editor the grid always shows, then every visible cell is painted
// again by the grid's delegate (tinted current row, a calculated column and
// a get-text column), more than the keystroke itself dirties. Against one
// 60 Hz frame (16.7 ms), and against the same keystroke and repaint in a
// plain QTableView with Qt's own delegate over a vector of the same rows,
// the fastest fair way to show and type into such a table. A Tab to the
// next cell, which writes the text into the field, is measured the same way.
#include "DataSetBenchSupport.h"
#include "DataSetModel.h"
#include "SDataSource.h"
#include "TVemoraDBgrid.h"
#include "Application.h"
#include <QLineEdit>
#include <QTableView>
#include <QTest>

namespace {

constexpr int kRows = 10000;

void BM_Frame60Hz(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(1.0 / 60.0);
}
BENCHMARK(BM_Frame60Hz)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

struct RangesGrid
{
    RangesGrid() : connection(packetConnection(rangePacket(kRows))), ds(rangesDataSet(connection.get()))
    {
        ds->OnCalcFields = [](SClientDataSet& d) {
            d.FieldByName("DtfNmbRang")->setAsString(QString("Tipo %1").arg(d.FieldByName("COD_RANG")->AsInteger()));
        };
        ds->FieldByName("RAN_FECH")->OnGetText = [](TField& f, QString& text, bool) {
            text = QStringLiteral("Valide con Fecha Rango %1 del encabezado").arg(f.AsInteger());
        };
        source.setDataSet(ds.get());
        grid.setDataSource(&source);
        grid.setColumns({{"INF_ANOS"},
                         {"SUP_ANOS"},
                         {"INF_SMLV"},
                         {"SUP_SMLV"},
                         {"COD_RANG", -1, true},
                         {"DtfNmbRang", 64},
                         {"RAN_FECH", 319, false, {"1", "2", "3"}}});
        grid.setAlwaysShowEditor(true);
        grid.resize(674, 400);
        ds->open();
        ds->setRecNo(kRows / 2);
        grid.show();
        grid.activateWindow();
        // Offscreen a window may never be reported active: the keys reach
        // the focused cell either way, so the wait is only a courtesy.
        (void)QTest::qWaitForWindowActive(&grid);
        grid.setFocus();
        grid.setCurrentIndex(grid.model()->index(kRows / 2 - 1, 1));
        QCoreApplication::processEvents();
    }
    QLineEdit* editor() { return qobject_cast<QLineEdit*>(grid.indexWidget(grid.currentIndex())); }

    std::unique_ptr<SDCOMConnection> connection;
    std::unique_ptr<SClientDataSet> ds;
    SDataSource source;
    TVemoraDBgrid grid;
};

// A keystroke and its undo, alternately, so the text stays short.
void typeAndRepaint(benchmark::State& state, QAbstractItemView& view, QLineEdit* editor)
{
    if (!editor) {
        state.SkipWithError("no cell editor open");
        return;
    }
    bool typed = false;
    for (auto _ : state) {
        QTest::keyClick(editor, typed ? Qt::Key_Backspace : Qt::Key_7);
        typed = !typed;
        view.viewport()->repaint();
    }
}

void BM_RangesGridKeystroke(benchmark::State& state)
{
    RangesGrid g;
    typeAndRepaint(state, g.grid, g.editor());
    g.ds->cancel();
}
BENCHMARK(BM_RangesGridKeystroke)->Unit(benchmark::kMillisecond);

// Tab takes the text into the field (the record goes into edit, the
// calculated field is computed again), the next cell's editor opens and
// the grid repaints; Shift+Tab comes back the same way.
void BM_RangesGridTabToNextCell(benchmark::State& state)
{
    RangesGrid g;
    int n = 0;
    for (auto _ : state) {
        QLineEdit* editor = g.editor();
        if (!editor) {
            state.SkipWithError("no cell editor open");
            break;
        }
        editor->setText(QString::number(n % 90));
        QTest::keyClick(editor, Qt::Key_Tab, (n % 2) ? Qt::ShiftModifier : Qt::NoModifier);
        QCoreApplication::sendPostedEvents();   // the next cell's editor
        g.grid.viewport()->repaint();
        ++n;
    }
    g.ds->cancel();
}
BENCHMARK(BM_RangesGridTabToNextCell)->Unit(benchmark::kMillisecond);

class PlainModel : public QAbstractTableModel
{
public:
    explicit PlainModel(const appserver::DataPacket& p) : rows_(p.rows.begin(), p.rows.end()) {}
    int rowCount(const QModelIndex& = {}) const override { return int(rows_.size()); }
    int columnCount(const QModelIndex& = {}) const override { return 7; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        const auto& r = rows_[std::size_t(i.row())];
        return i.column() < r.size() ? r[i.column()].toString() : QString();
    }
    Qt::ItemFlags flags(const QModelIndex&) const override
    {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    }

private:
    std::vector<appserver::Row> rows_;
};

void BM_PlainTableKeystroke(benchmark::State& state)
{
    PlainModel model(rangePacket(kRows));
    QTableView view;
    view.setModel(&model);
    view.resize(674, 400);
    view.show();
    view.activateWindow();
    (void)QTest::qWaitForWindowActive(&view);   // as for the grid above
    const QModelIndex cell = model.index(kRows / 2 - 1, 1);
    view.setCurrentIndex(cell);
    view.edit(cell);
    QCoreApplication::processEvents();
    typeAndRepaint(state, view, qobject_cast<QLineEdit*>(view.indexWidget(cell)));
}
BENCHMARK(BM_PlainTableKeystroke)->Unit(benchmark::kMillisecond);

}   // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(
        {{"BM_RangesGridKeystroke", "BM_Frame60Hz/iterations:1/manual_time",
          "keystroke to repaint in the ranges grid over 10 000 ranges vs one frame", 0.25, "one 60 Hz frame"},
         {"BM_RangesGridKeystroke", "BM_PlainTableKeystroke",
          "keystroke to repaint in the ranges grid vs the same in a plain table view", 0,
          "QTableView, Qt's delegate, a vector of the rows"},
         {"BM_RangesGridTabToNextCell", "BM_Frame60Hz/iterations:1/manual_time",
          "Tab into the next cell (text into the field) to repaint vs one frame", 0.25, "one 60 Hz frame"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
