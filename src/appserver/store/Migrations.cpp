/*
 * Reads the schema number kept in the store and runs, in one transaction, the scripts that lead
 * from it to the target.
 */
#include "Migrations.h"
#include "Database.h"
#include <algorithm>

namespace appserver::store {

int schemaVersion(Database& db)
{
    if (!db.tableInfo(QStringLiteral("VEMORA_ESQUEMA")))
        return 0;
    Statement& s = db.cached(QStringLiteral("SELECT MAX(VERSION) FROM VEMORA_ESQUEMA"));
    // MAX over an empty table still gives one row, holding NULL, which counts as 0.
    const int v = s.step() && !s.isNull(0) ? s.value(0, FieldType::Int32).toInt() : 0;
    s.reset();
    return v;
}

int migrate(Database& db, int target)
{
    db.prepareSchemaChange();
    Transaction t(db);
    // Read inside the transaction, so a process that waited for another's migration repeats no
    // script.
    int v = schemaVersion(db);
    if (v > latestSchemaVersion())
        throw AppServerError(QStringLiteral("La base de datos tiene la versión de esquema %1, más nueva que la "
                                            "que conoce este programa (%2).")
                                 .arg(v)
                                 .arg(latestSchemaVersion()));
    // Script v leads to v + 1: an empty store runs 0, 1 and 2 and ends at 3.
    for (; v < std::min(target, latestSchemaVersion()); ++v)
        db.execScript(migrationScript(v, db.dialect()));
    db.forgetSchema();
    // Needs the row that script 0 inserts.
    db.run(QStringLiteral("UPDATE VEMORA_ESQUEMA SET VERSION = ?"), {v});
    db.schemaChanged(v);
    t.commit();
    db.forgetSchema();
    return v;
}

}   // namespace appserver::store
