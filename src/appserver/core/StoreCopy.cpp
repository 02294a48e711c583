#include "StoreCopy.h"
#include "AdminTransaction.h"
#include "ColumnTypes.h"
#include "DemoData.h"
#include "Migrations.h"
#include "StoreAdmin.h"
#include <vector>

namespace appserver {

using store::Database;
using store::Statement;

namespace {

struct Columns
{
    QStringList names;
    std::vector<FieldType> types;
};

// The table's columns as the target declares them; both stores have the
// same names in the same order.
Columns columnsOf(Database& db, const QString& table)
{
    const store::TableInfo* info = db.tableInfo(table);
    if (!info)
        throw AppServerError(QStringLiteral("La tabla %1 no está en el almacén.").arg(table));
    Columns c;
    for (const store::TableColumn& col : info->columns) {
        store::DeclaredType d;
        store::parseDeclaredType(col.declaredType, d);
        c.names << col.name.toUpper();
        c.types.push_back(d.type);
    }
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
        throw AppServerError(QStringLiteral("El almacén de destino no está vacío: %1 tiene %2 fila(s). La copia va a un "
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

} // namespace

QList<CopiedTable> copyStore(Database& from, Database& to, const std::function<void(const CopiedTable&)>& done)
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
            QStringList marks;
            for (int i = 0; i < c.names.size(); ++i)
                marks << QStringLiteral("?");
            const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(table, c.names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
            Statement& rows = from.cached(QStringLiteral("SELECT %1 FROM %2").arg(c.names.join(QLatin1Char(',')), table));
            CopiedTable t{table, 0};
            QVector<QVariant> values(c.names.size());
            while (rows.step()) {
                for (int i = 0; i < c.names.size(); ++i)
                    values[i] = rows.value(i, c.types[size_t(i)]);
                to.run(insert, values);
                ++t.rows;
            }
            rows.reset();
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
                fields << (rows.isNull(i) ? QStringLiteral("<nulo>") : valueText(rows.value(i, c.types[size_t(i)]), c.types[size_t(i)]));
            out << fields.join(QLatin1Char('|'));
        }
        rows.reset();
    }
    // Sorted here: the two stores' collations order texts differently.
    out.sort();
    return out;
}

} // namespace appserver
