#pragma once
#include "AppServerCoreExport.h"
#include "PasswordHash.h"
#include <QList>
#include <QString>
#include <memory>

namespace appserver {

namespace store { class Database; }

struct NewUser
{
    QString code;        // 1 to 8 of A-Z, 0-9, '_', '-', '.'; lower case letters are kept upper case
    QString name;        // at most 60 characters, no control characters
    QString type;        // one or two characters, no blanks: the user type the host appends to the company code
    QList<int> companies;
};

// Administration of a store, SQLite or PostgreSQL alike: schema, users,
// grants, programs, seed data. Used by the admin commands, the demo set-up
// and the tests.
class APPSERVER_CORE_EXPORT StoreAdmin
{
public:
    explicit StoreAdmin(std::unique_ptr<store::Database> db);
    explicit StoreAdmin(const QString& sqliteFile);   // creates the file when missing
    ~StoreAdmin();
    StoreAdmin(StoreAdmin&&) noexcept;
    StoreAdmin& operator=(StoreAdmin&&) noexcept;

    // The size of GN_USUAR's columns, which the checks below keep to.
    static constexpr int kUserCodeSize = 8;
    static constexpr int kUserNameSize = 60;
    static constexpr int kUserTypeSize = 2;

    // A user code as it is stored: ASCII letters folded to upper case, and
    // nothing outside A-Z, 0-9, '_', '-', '.' (so no two spellings meet in
    // one code, and no blank splits a login line). Throws on a bad code.
    static QString userCode(const QString& code);
    // Throws, with the reason in Spanish, when the user could not be stored
    // as given; touches no store, so a caller can check before opening one.
    static void checkNewUser(const NewUser& user);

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

    store::Database& db() { return *db_; }

private:
    void writeCompanyGrants(const QString& code, const QList<int>& companies);

    std::unique_ptr<store::Database> db_;
};

} // namespace appserver
