#pragma once
#include "AppServerCoreExport.h"
#include "Schema.h"

namespace appserver::store {

class Database;

APPSERVER_CORE_EXPORT int schemaVersion(Database& db);   // 0 for an empty store
// Brings the schema up to target (tests stop at an older version), in one
// writing transaction, with the store's own rules set again after it;
// answers the version reached. Safe to run at once from several processes.
APPSERVER_CORE_EXPORT int migrate(Database& db, int target = latestSchemaVersion());

}   // namespace appserver::store
