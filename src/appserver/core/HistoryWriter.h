#pragma once
#include "RemoteDataModule.h"

namespace appserver {

namespace store {
class Database;
}

// Writes the change history of a logged provider's table (GN_HISTO), one
// row per field, inside the caller's transaction: who from the session,
// when from the server's clock, numbered by the server. Rows are written
// in batches, one statement for many; flush() writes what is left and must
// run before the transaction commits. Where queued, the batches go out as
// queued writes, tagged -1 (see store::Statement::queue).
class HistoryWriter
{
public:
    enum class Operation : char { Insert = 'I', Modify = 'M', Delete = 'E' };

    HistoryWriter(store::Database& db, const QString& table, const SessionInfo& session, bool queued = false);

    void write(const QVariant& company, const QString& key, Operation op, const QString& field, const QString& before,
               const QString& after);
    void flush();

private:
    store::Database& db_;
    QString table_;
    QString user_;
    double time_ = 0;
    qint64 next_ = 0;   // 0: not read yet
    bool queued_ = false;
    QVector<QVariant> pending_;   // the bound values of the rows not yet written
};

}   // namespace appserver
