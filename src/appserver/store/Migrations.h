#pragma once
#include "AppServerCoreExport.h"

namespace appserver::store {

class SqliteDb;

// The schema is built by numbered migrations; the number reached is kept in
// the database itself, so an older file is brought up to date on open.
APPSERVER_CORE_EXPORT int schemaVersion(SqliteDb& db);   // 0 for an empty file
APPSERVER_CORE_EXPORT int latestSchemaVersion();
APPSERVER_CORE_EXPORT int migrate(SqliteDb& db);          // answers the version reached

} // namespace appserver::store
