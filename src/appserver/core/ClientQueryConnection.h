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
// tables), and the text must be one statement.
class ClientQueryConnection
{
public:
    // tables: the allowed tables, each keyed by the column COD_EMPR.
    ClientQueryConnection(const QString& file, const QStringList& tables, const QSet<int>& companies);
    ~ClientQueryConnection();

    // The prepared statement of the text, or an AppServerError that says why
    // it was refused.
    std::unique_ptr<store::Statement> prepare(const QString& text);

    struct Guard;

private:
    std::unique_ptr<store::SqliteDb> db_;
    std::unique_ptr<Guard> guard_;
};

} // namespace appserver
