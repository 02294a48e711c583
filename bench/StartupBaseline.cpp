// The fastest fair way to put the demo's ranges on screen: a QTableView on a
// QSqlQueryModel over the demo store's NM_PDIND, nothing else. It runs until
// it is ended; bench_startup sees its first paint from the X server.
//   bench_startup_baseline STORE.sqlite COMPANY
#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <cstdio>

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
    view.show();
    return app.exec();
}
