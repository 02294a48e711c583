#pragma once
#include "AppServerCoreExport.h"
#include "PasswordHash.h"
#include <QList>
#include <QString>
#include <memory>

namespace appserver {

namespace store { class SqliteDb; }

struct NewUser
{
    QString code;        // at most 8 characters; kept upper case
    QString name;
    QString type;        // the user type the host appends to the company code
    QList<int> companies;
};

// Administration of a store: schema, users, grants, programs, seed data.
// Used by the admin commands, the demo set-up and the tests.
class APPSERVER_CORE_EXPORT StoreAdmin
{
public:
    explicit StoreAdmin(const QString& sqliteFile);   // creates the file when missing
    ~StoreAdmin();

    int schemaVersion();
    int upgrade();   // creates or upgrades the schema; answers the version

    // Adds the user (or replaces its name, type, password and grants).
    void addUser(const NewUser& user, const QString& password, HashCost cost = HashCost::Interactive);
    void setPassword(const QString& code, const QString& password, HashCost cost = HashCost::Interactive);
    void setActive(const QString& code, bool active);
    void grantCompanies(const QString& code, const QList<int>& companies);
    void addProgram(const QString& name, const QString& path);
    void grantProgram(const QString& code, const QString& program);

    bool hasDemoData();
    void addDemoData();   // three companies with their parameters; idempotent

    void runScript(const QString& sql);   // trusted SQL (fixtures, upgrades by hand)

    store::SqliteDb& db() { return *db_; }

private:
    std::unique_ptr<store::SqliteDb> db_;
};

} // namespace appserver
