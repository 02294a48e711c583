#pragma once
#include "AppServerCoreExport.h"
#include <QList>
#include <QString>
#include <functional>

namespace appserver {

namespace store {
class Database;
}

struct CopiedTable
{
    QString table;
    qint64 rows = 0;
};

// Copies every data table of one store into another, SQLite or PostgreSQL
// either way: both are brought to the current schema first; the rows are
// read from one snapshot of the source (writers there go on) and written in
// one transaction of the target, which must be empty (but for the module's
// programs that init registers); then the target's numbering carries on
// from the rows copied. Throws AppServerError, writing nothing, when the
// target holds data. Each table's count goes to done as it is copied. The
// source is read batchRows rows at a time.
APPSERVER_CORE_EXPORT QList<CopiedTable> copyStore(store::Database& from, store::Database& to,
                                                   const std::function<void(const CopiedTable&)>& done = {},
                                                   int batchRows = 5000);

// Every row of every data table as text, one line a row, sorted: two
// stores hold the same data when these are equal.
APPSERVER_CORE_EXPORT QStringList storeRows(store::Database& db);

}   // namespace appserver
