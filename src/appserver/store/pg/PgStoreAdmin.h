#pragma once
#include "PgMigrations.h"
#include "StoreAdmin.h"
#include <memory>

namespace appserver::store::pg {

class PgDb;

// The admin operations of StoreAdmin on a PostgreSQL store, with the same
// checks and the same rows.
class PgStoreAdmin
{
public:
    explicit PgStoreAdmin(const QString& uri, const PgAccessRoles& roles = {});
    ~PgStoreAdmin();

    int schemaVersion();
    int upgrade();   // creates or upgrades the schema and the access rules; answers the version

    // Adds the user (or replaces its name, type, password and grants).
    void addUser(const NewUser& user, const QString& password, HashCost cost = HashCost::Interactive);
    void setPassword(const QString& code, const QString& password, HashCost cost = HashCost::Interactive);
    void setActive(const QString& code, bool active);
    void grantCompanies(const QString& code, const QList<int>& companies);
    void addProgram(const QString& name, const QString& path);
    void grantProgram(const QString& code, const QString& program);

    PgDb& db() { return *db_; }

private:
    std::unique_ptr<PgDb> db_;
    PgAccessRoles roles_;
};

// True for a store URI that names PostgreSQL (postgresql:// or postgres://).
bool isPostgresUri(const QString& uri);

} // namespace appserver::store::pg
