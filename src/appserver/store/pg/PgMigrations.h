#pragma once
#include <QString>
#include <QStringList>
#include "Schema.h"

namespace appserver::store::pg {

class PgDb;

// The roles a PostgreSQL store grants to. Roles belong to the whole
// cluster, so by default each database has its own: DATABASE_consulta and
// DATABASE_guardia.
struct PgAccessRoles
{
    // Reads the client tables, nothing else; owns nothing, logs in never.
    QString readOnly;
    // The login of the client-query connections: a member of readOnly
    // that may only write the grants of its own transactions.
    QString queryLogin;
};

// The tables a client query may read, each under row-level security by
// COD_EMPR.
QStringList clientTables();

// The sequence that numbers a column across the whole table (the rows of
// every company), where the SQLite store takes the highest plus one.
QString numberSequence(const QString& table, const QString& column);

// Sets (again) the roles, grants and row-level security of the client
// tables and carries the numbering sequences on from the rows stored,
// inside the migrating transaction; idempotent.
void applyAccessRules(PgDb& db, const PgAccessRoles& roles);
// Whether the store has what this version's access rules make (a store
// made by an older one is upgraded again).
bool accessRulesCurrent(PgDb& db);

// The store's schema on a connection of its owner (see store::migrate).
int schemaVersion(PgDb& db);   // 0 for an empty database
int migrate(PgDb& db, const PgAccessRoles& roles = {}, int target = latestSchemaVersion());

}   // namespace appserver::store::pg
