#include "Database.h"
#include <stdexcept>

namespace appserver::store {

StoreError::~StoreError() = default;
Statement::~Statement() = default;
Database::~Database() = default;

QString writersBusyText()
{
    return QStringLiteral("Servidor ocupado: otros usuarios están guardando cambios; intente de nuevo en un momento.");
}

void Statement::bindAll(const QVector<QVariant>& values)
{
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
}

// Only a store that queues writes is asked to.
void Statement::queue(int) { throw std::logic_error("this store runs each write at once"); }
void Database::queueSavepoint() { throw std::logic_error("this store queues no writes"); }
void Database::rollbackToSavepoint() { throw std::logic_error("this store queues no writes"); }

int TableInfo::indexOf(const QString& column) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(column, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void Database::run(const QString& sql, const QVector<QVariant>& values)
{
    Statement& s = cached(sql);
    s.bindAll(values);
    s.step();
    s.reset();
}

// table and column are the server's own names, never a client's.
qint64 Database::nextNumber(const QString& table, const QString& column)
{
    Statement& s = cached(QStringLiteral("SELECT COALESCE(MAX(%1), 0) + 1 FROM %2").arg(column, table));
    s.step();
    const qint64 n = s.value(0, FieldType::Float).toLongLong();
    s.reset();
    return n;
}

ReadScope::~ReadScope()
{
    try {
        db_.endRead();
    } catch (...) {
        // As for a rollback: the connection's recover() decides its fate.
    }
}

}   // namespace appserver::store
