#pragma once
#include "AppServerCoreExport.h"

namespace appserver::store {

class SqliteDb;

// The schema is built by numbered migrations; the number reached is kept in
// the database itself, so an older file is brought up to date on open.
APPSERVER_CORE_EXPORT int schemaVersion(SqliteDb& db);   // 0 for an empty file
APPSERVER_CORE_EXPORT int latestSchemaVersion();
// Brings the schema up to target (tests stop at an older version); answers
// the version reached.
APPSERVER_CORE_EXPORT int migrate(SqliteDb& db, int target = latestSchemaVersion());

} // namespace appserver::store
