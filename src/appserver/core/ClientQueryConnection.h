#pragma once
#include "SqliteDb.h"
#include <QSet>
#include <QStringList>
#include <memory>

namespace appserver {

// The one connection on which a session's own query text runs. It is opened
// read only; per-session temporary views with the tables' names shadow the
// allowed tables and show only the granted companies' rows, in key order; an authorizer
// refuses anything but reading those views (no writes, PRAGMA, ATTACH, other
// tables), and the text must be one statement. A statement still running
// when the time limit is over is interrupted.
class ClientQueryConnection
{
public:
    // tables: the allowed tables, each keyed by the column COD_EMPR.
    ClientQueryConnection(const QString& file, const QStringList& tables, const QSet<int>& companies,
                          int timeLimitMs);
    ~ClientQueryConnection();

    // The prepared statement of the text, or an AppServerError that says why
    // it was refused. The time limit runs from here; a step past it fails
    // with an SqliteError that isInterrupt().
    std::unique_ptr<store::Statement> prepare(const QString& text);

    struct Guard;

private:
    std::unique_ptr<store::SqliteDb> db_;
    std::unique_ptr<Guard> guard_;
};

} // namespace appserver
