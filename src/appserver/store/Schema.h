#pragma once
#include "AppServerCoreExport.h"
#include <QString>
#include <QStringList>

namespace appserver::store {

// The SQL spelling a store speaks. The tables are described once; each
// dialect's DDL is produced from that description.
enum class Dialect { Sqlite, Postgres };

// The schema is built by numbered migrations; the number reached is kept in
// the database itself (VEMORA_ESQUEMA), so an older store is brought up to
// date on open.
APPSERVER_CORE_EXPORT int latestSchemaVersion();

// The statements that take a schema from version to version + 1, in the
// dialect's spelling. The SQLite text is what the stores made so far keep
// in sqlite_master, and must stay so to the byte.
APPSERVER_CORE_EXPORT QString migrationScript(int version, Dialect dialect);

// The tables whose rows are a store's data, as the latest version has
// them: neither the schema's version nor what the store's triggers keep
// (GN_UCAMB counts the grants' changes as they are written).
APPSERVER_CORE_EXPORT QStringList dataTables();

}   // namespace appserver::store
