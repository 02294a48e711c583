// The fastest fair way to put the demo's ranges on screen: a QTableView on a
// QSqlQueryModel over the demo store's NM_PDIND, nothing else. It prints
// "pintado" on the error stream once its first paint is done and ends.
//   bench_startup_baseline STORE.sqlite COMPANY
#include <QApplication>
#include <QHeaderView>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTimer>
#include <cstdio>

namespace {
// Sees the view's first paint; the report waits until the whole repaint of
// the window is done.
class FirstPaint : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [] {
                std::fprintf(stderr, "pintado\n");
                std::fflush(stderr);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    bool seen_ = false;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "uso: bench_startup_baseline ALMACEN.sqlite EMPRESA\n");
        return 2;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    if (!db.open())
        return 1;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG, RAN_FECH FROM NM_PDIND "
                             "WHERE COD_EMPR = ? ORDER BY INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG"));
    q.addBindValue(QString::fromLocal8Bit(argv[2]).toInt());
    q.exec();
    QSqlQueryModel model;
    model.setQuery(std::move(q));

    QTableView view;
    view.setModel(&model);
    view.resize(1000, 700);
    FirstPaint probe;
    view.viewport()->installEventFilter(&probe);
    view.show();
    return app.exec();
}
