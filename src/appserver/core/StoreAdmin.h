#pragma once
#include "AppServerCoreExport.h"
#include "PasswordHash.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <optional>

namespace appserver {

namespace store {
class Database;
}

struct NewUser
{
    QString code;   // 1 to 8 of A-Z, 0-9, '_', '-', '.'; lower case letters are kept upper case
    QString name;   // at most 60 characters, no control characters
    QString type;   // one or two characters, no blanks: the user type the host appends to the company code
    QList<int> companies;
};

// A company (GN_EMPRE): the report prints its name, tax id and logo.
struct Company
{
    int code = 0;
    QString initials;   // INI_EMPR, at most 10 characters
    QString name;   // NOM_EMPR, at most 80 characters
    qint64 nit = 0;   // NIT_EMPR, the tax id
    std::optional<int> country;   // PAI_EMPR
    QByteArray logo;   // BMP_REPO, a PNG or JPEG picture; empty: none
};

// What a change of a company sets; what is not given stays.
struct CompanyChange
{
    std::optional<QString> initials;
    std::optional<QString> name;
    std::optional<qint64> nit;
    std::optional<int> country;
    std::optional<QByteArray> logo;
};

// An entry of a company's lists: an indemnity type (NM_TINDE) or a
// prototype (NM_TPROT, whose kind "B" marks the bases the parameter record
// chooses from).
struct CatalogEntry
{
    int company = 0;
    int code = 0;
    QString name;
    QString kind;   // prototypes only
};

struct UserEntry
{
    QString code;
    QString name;
    QString type;
    bool active = true;
    QList<int> companies;
    QStringList programs;
};

struct Program
{
    QString name;
    QString path;
};

// What removing a company would take with it.
struct CompanyRows
{
    int parameters = 0;
    int ranges = 0;
    int grants = 0;
    int notes = 0;
    bool any() const { return parameters || ranges || grants || notes; }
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

    // Every change below throws AppServerError, with the reason in Spanish,
    // and writes nothing, when its input is wrong or names what is not there.

    // Adds the user (or replaces its name, type, password and grants).
    void addUser(const NewUser& user, const QString& password, HashCost cost = HashCost::Interactive);
    void setPassword(const QString& code, const QString& password, HashCost cost = HashCost::Interactive);
    void setUserName(const QString& code, const QString& name);
    void setUserType(const QString& code, const QString& type);
    void setActive(const QString& code, bool active);
    void grantCompanies(const QString& code, const QList<int>& companies);
    void revokeCompanies(const QString& code, const QList<int>& companies);
    QList<UserEntry> users();

    // The programs the credentials method answers the paths of, and which
    // user may have which.
    void addProgram(const QString& name, const QString& path);
    void removeProgram(const QString& name);   // and its grants
    void grantProgram(const QString& code, const QString& program);
    void revokeProgram(const QString& code, const QString& program);
    QList<Program> programs();
    // The module's own programs, as a new store gets them; kept when there.
    void addModulePrograms();

    bool companyExists(int code);
    // Throws "La empresa N no existe." for the first of them that does not:
    // what the admin commands ask before a grant.
    void checkCompaniesExist(const QList<int>& companies);
    void addCompany(const Company& company);
    void changeCompany(int code, const CompanyChange& change);
    QList<Company> companies();
    CompanyRows rowsOf(int company);
    // Removes the company with its types and prototypes; refused while it
    // has parameters, ranges, grants or notes, unless withData (then they
    // go too). The change history stays: it is the record of what was.
    void removeCompany(int code, bool withData);

    void addType(const CatalogEntry& type);
    void renameType(int company, int code, const QString& name);
    void removeType(int company, int code);   // refused while a range has it
    QList<CatalogEntry> types(int company);
    void addPrototype(const CatalogEntry& prototype);
    void changePrototype(int company, int code, const std::optional<QString>& name, const std::optional<QString>& kind);
    void removePrototype(int company, int code);   // refused while a parameter record has it
    QList<CatalogEntry> prototypes(int company);

    bool hasDemoData();
    void addDemoData();   // three companies with their parameters; idempotent

    void runScript(const QString& sql);   // trusted SQL (fixtures, upgrades by hand)

    store::Database& db() { return *db_; }

private:
    void writeCompanyGrants(const QString& code, const QList<int>& companies);
    void requireUser(const QString& code);
    void requireCompany(int code);
    CompanyRows countRows(int company);
    int count(const QString& sql, const QVector<QVariant>& values);

    std::unique_ptr<store::Database> db_;
};

}   // namespace appserver
