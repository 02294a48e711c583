#include "StoreCopy.h"
#include "AdminTransaction.h"
#include "ColumnTypes.h"
#include "DemoData.h"
#include "Migrations.h"
#include "StoreAdmin.h"
#include <algorithm>
#include <vector>

namespace appserver {

using store::Database;
using store::Statement;

namespace {

struct Columns
{
    QStringList names;
    std::vector<FieldType> types;
    std::vector<int> key;   // the primary key's columns, in its order
};

// The table's columns as the target declares them; both stores have the
// same names in the same order.
Columns columnsOf(Database& db, const QString& table)
{
    const store::TableInfo* info = db.tableInfo(table);
    if (!info)
        throw AppServerError(QStringLiteral("La tabla %1 no está en el almacén.").arg(table));
    Columns c;
    c.key.assign(info->columns.size(), -1);
    for (size_t i = 0; i < info->columns.size(); ++i) {
        const store::TableColumn& col = info->columns[i];
        store::DeclaredType d;
        store::parseDeclaredType(col.declaredType, d);
        c.names << col.name.toUpper();
        c.types.push_back(d.type);
        if (col.keyOrdinal > 0)
            c.key[size_t(col.keyOrdinal - 1)] = int(i);
    }
    std::erase(c.key, -1);
    return c;
}

qint64 rowCount(Database& db, const QString& table)
{
    Statement& s = db.cached(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    const qint64 n = s.step() ? s.value(0, FieldType::Float).toLongLong() : 0;
    s.reset();
    return n;
}

bool onlyModulePrograms(Database& db)
{
    for (const Program& p : modulePrograms()) {
        Statement& s = db.cached(QStringLiteral("SELECT COUNT(*) FROM GN_PROGR WHERE NOM_PROG = ? AND PAT_PROG = ?"));
        s.bindAll({p.name, p.path});
        const bool found = s.step() && s.value(0, FieldType::Int32).toInt() == 1;
        s.reset();
        if (!found)
            return false;
    }
    return rowCount(db, QStringLiteral("GN_PROGR")) == modulePrograms().size();
}

void requireEmpty(Database& db)
{
    for (const QString& table : store::dataTables()) {
        const qint64 n = rowCount(db, table);
        if (n == 0 || (table == QLatin1String("GN_PROGR") && onlyModulePrograms(db)))
            continue;
        throw AppServerError(
            QStringLiteral("El almacén de destino no está vacío: %1 tiene %2 fila(s). La copia va a un "
                           "almacén nuevo, sin datos.")
                .arg(table)
                .arg(n));
    }
}

// A reading of one moment of the store, over every company's rows.
class Snapshot
{
public:
    explicit Snapshot(Database& db) : db_(db)
    {
        db_.beginSnapshot();
        db_.grantEveryCompany();
    }
    ~Snapshot()
    {
        try {
            db_.rollback();
        } catch (...) {
            // As for any reading that fails: the connection is not used again.
        }
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

private:
    Database& db_;
};

// Reads a table a batch at a time in the order of its key, each batch after
// the last key read, so that a table of any size takes the memory of one
// batch (PostgreSQL hands over a statement's whole result at once).
class KeyPages
{
public:
    KeyPages(Database& db, const QString& table, const Columns& c, int batchRows) : db_(db), c_(c), batch_(batchRows)
    {
        QStringList key, marks;
        for (int k : c.key) {
            key << c.names[k];
            marks << QStringLiteral("?");
        }
        const QString order = key.join(QLatin1Char(','));
        first_ = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 LIMIT %4")
                     .arg(c.names.join(QLatin1Char(',')), table, order)
                     .arg(batch_);
        next_ = QStringLiteral("SELECT %1 FROM %2 WHERE (%3) > (%4) ORDER BY %3 LIMIT %5")
                    .arg(c.names.join(QLatin1Char(',')), table, order, marks.join(QLatin1Char(',')))
                    .arg(batch_);
    }

    // The rows of the next batch, each as the target's columns read them;
    // empty at the end.
    QList<QVector<QVariant>> next()
    {
        QList<QVector<QVariant>> out;
        if (done_)
            return out;
        Statement& s = db_.cached(last_.isEmpty() ? first_ : next_);
        for (int i = 0; i < last_.size(); ++i)
            s.bind(i + 1, last_[i]);
        while (s.step()) {
            QVector<QVariant> row(c_.names.size());
            for (int i = 0; i < c_.names.size(); ++i)
                row[i] = s.value(i, c_.types[size_t(i)]);
            out << row;
        }
        s.reset();
        done_ = out.size() < batch_;
        if (!out.isEmpty()) {
            last_.clear();
            for (int k : c_.key)
                last_ << out.last()[k];
        }
        return out;
    }

private:
    Database& db_;
    const Columns& c_;
    const int batch_;
    QString first_, next_;
    QVector<QVariant> last_;
    bool done_ = false;
};

// Many rows to a statement: a round trip to the server each, not each row.
constexpr int kRowsPerInsert = 50;

void insertRows(Database& db, const QString& table, const Columns& c, const QList<QVector<QVariant>>& rows)
{
    QStringList marks;
    for (int i = 0; i < c.names.size(); ++i)
        marks << QStringLiteral("?");
    const QString oneRow = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    for (qsizetype at = 0; at < rows.size(); at += kRowsPerInsert) {
        const qsizetype n = std::min<qsizetype>(kRowsPerInsert, rows.size() - at);
        QStringList tuples;
        QVector<QVariant> values;
        values.reserve(n * c.names.size());
        for (qsizetype r = at; r < at + n; ++r) {
            tuples << oneRow;
            values += rows[r];
        }
        db.run(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                   .arg(table, c.names.join(QLatin1Char(',')), tuples.join(QLatin1Char(','))),
               values);
    }
}

}   // namespace

QList<CopiedTable> copyStore(Database& from, Database& to, const std::function<void(const CopiedTable&)>& done,
                             int batchRows)
{
    store::migrate(from);
    store::migrate(to);
    QList<CopiedTable> copied;
    {
        const Snapshot read(from);
        AdminTransaction write(to);
        requireEmpty(to);
        to.run(QStringLiteral("DELETE FROM GN_PROGR"), {});   // the module's, which the source has its own of
        for (const QString& table : store::dataTables()) {
            const Columns c = columnsOf(to, table);
            CopiedTable t{table, 0};
            KeyPages pages(from, table, c, batchRows);
            for (QList<QVector<QVariant>> batch = pages.next(); !batch.isEmpty(); batch = pages.next()) {
                insertRows(to, table, c, batch);
                t.rows += batch.size();
            }
            copied << t;
            if (done)
                done(t);
        }
        write.commit();
    }
    // The numbering (PostgreSQL's sequences) carries on from the rows copied.
    store::migrate(to);
    return copied;
}

QStringList storeRows(Database& db)
{
    const Snapshot read(db);
    QStringList out;
    for (const QString& table : store::dataTables()) {
        const Columns c = columnsOf(db, table);
        Statement& rows = db.cached(QStringLiteral("SELECT %1 FROM %2").arg(c.names.join(QLatin1Char(',')), table));
        while (rows.step()) {
            QStringList fields{table};
            for (int i = 0; i < c.names.size(); ++i)
                fields << (rows.isNull(i) ? QStringLiteral("<nulo>")
                                          : valueText(rows.value(i, c.types[size_t(i)]), c.types[size_t(i)]));
            out << fields.join(QLatin1Char('|'));
        }
        rows.reset();
    }
    // Sorted here: the two stores' collations order texts differently.
    out.sort();
    return out;
}

}   // namespace appserver
