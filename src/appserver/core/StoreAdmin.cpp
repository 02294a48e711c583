/*
 * Administers the users, programs and schema of a store through one owned database connection,
 * db_. A change to an existing user follows a fixed path: the arguments are checked and the code
 * folded by userCode() first, then an AdminTransaction opens, requireUser() confirms the row, the
 * statements run and commit() ends it. An error is thrown as AppServerError before the commit is
 * reached. requireUser(), count() and writeCompanyGrants() open no transaction themselves, so they
 * belong inside a caller's. On a new store upgrade() has to come first, since the constructors
 * create no tables.
 */
#include "StoreAdmin.h"
#include "AdminText.h"
#include "AdminTransaction.h"
#include "DemoData.h"
#include "Migrations.h"
#include "SqliteDb.h"

namespace appserver {

using store::SqliteDb;
using store::Statement;

namespace {
// Takes characters already folded by asciiUpper(); a lower case letter is refused here.
bool isCodeCharacter(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

// ASCII only: Unicode's upper case would turn "ß" into "SS", another user.
char32_t asciiUpper(char32_t c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// The type follows the company code in the login line, where a blank would
// split it.
void checkType(const QString& type)
{
    // Counted in code points, so a character outside the basic plane counts as one, not as two
    // QChars.
    const QList<uint> t = type.toUcs4();
    if (t.isEmpty() || t.size() > StoreAdmin::kUserTypeSize)
        throw AppServerError(QStringLiteral("El tipo de usuario debe tener uno o dos caracteres."));
    for (char32_t c : t)
        if (QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control)
            throw AppServerError(QStringLiteral("El tipo de usuario no admite espacios ni caracteres de control (%1).")
                                     .arg(shownCharacter(c)));
}

}   // namespace

// Folds before it checks: "ana.1" becomes "ANA.1", while "ñ" passes asciiUpper() unchanged and is
// then refused. The error shows the character as typed, not the folded one.
QString StoreAdmin::userCode(const QString& code)
{
    const QList<uint> in = code.toUcs4();
    if (in.isEmpty() || in.size() > kUserCodeSize)
        throw AppServerError(QStringLiteral("El código de usuario debe tener entre 1 y 8 caracteres."));
    QString out;
    for (char32_t c : in) {
        const char32_t u = asciiUpper(c);
        if (!isCodeCharacter(u))
            throw AppServerError(QStringLiteral("El código de usuario solo admite letras de la A a la Z, dígitos, "
                                                "\"_\", \"-\" y \".\"; no admite %1.")
                                     .arg(shownCharacter(c)));
        // The narrowing to 16 bits loses nothing: isCodeCharacter() has let only ASCII through.
        out += QChar(char16_t(u));
    }
    return out;
}

void StoreAdmin::checkNewUser(const NewUser& user)
{
    // The folded code is dropped; here only the exception of a bad code matters.
    userCode(user.code);
    checkLabel(QStringLiteral("El nombre del usuario"), user.name, kUserNameSize);
    checkType(user.type);
}

// Takes ownership of the connection, which must not be null: the methods dereference db_ without a
// test.
StoreAdmin::StoreAdmin(std::unique_ptr<store::Database> db) : db_(std::move(db)) {}

// Opens the file but leaves its schema as it is; a missing or older one is brought up by
// upgrade().
StoreAdmin::StoreAdmin(const QString& sqliteFile)
    : StoreAdmin(std::make_unique<SqliteDb>(sqliteFile, SqliteDb::Mode::ReadWrite))
{}

// Defined here and not in the header, where Database is only declared: the unique_ptr needs the
// complete type to delete it.
StoreAdmin::~StoreAdmin() = default;
StoreAdmin::StoreAdmin(StoreAdmin&&) noexcept = default;
StoreAdmin& StoreAdmin::operator=(StoreAdmin&&) noexcept = default;

int StoreAdmin::schemaVersion() { return store::schemaVersion(*db_); }

int StoreAdmin::upgrade() { return store::migrate(*db_); }

// Replaces by DELETE and INSERT instead of an UPDATE, so a code that was there before starts as
// active again, even after setActive(false). Program grants in GN_UPROG are not touched. The
// companies are not checked for existence; checkCompaniesExist() does that when the caller asks.
void StoreAdmin::addUser(const NewUser& user, const QString& password, HashCost cost)
{
    checkNewUser(user);
    const QString code = userCode(user.code);
    if (password.isEmpty())
        throw AppServerError(QStringLiteral("La contraseña no puede estar vacía."));
    // Hashed before the transaction opens, so that the work of hashing does not prolong it.
    const QString hash = hashPassword(password, cost);
    AdminTransaction t(*db_);
    db_->run(QStringLiteral("DELETE FROM GN_USUAR WHERE COD_USUA = ?"), {code});
    db_->run(QStringLiteral("INSERT INTO GN_USUAR (COD_USUA, NOM_USUA, CLA_USUA, TIP_USUA, EST_USUA) "
                            "VALUES (?, ?, ?, ?, 'S')"),
             {code, user.name, hash, user.type});
    // Clears the earlier grants, which makes user.companies the complete new set; grantCompanies()
    // by contrast only adds.
    db_->run(QStringLiteral("DELETE FROM GN_UEMPR WHERE COD_USUA = ?"), {code});
    writeCompanyGrants(code, user.companies);
    t.commit();
}

void StoreAdmin::setPassword(const QString& code, const QString& password, HashCost cost)
{
    if (password.isEmpty())
        throw AppServerError(QStringLiteral("La contraseña no puede estar vacía."));
    const QString c = userCode(code);
    const QString hash = hashPassword(password, cost);
    AdminTransaction t(*db_);
    // Without this test the UPDATE of an unknown code would change no row and still commit as if
    // it had worked.
    requireUser(c);
    db_->run(QStringLiteral("UPDATE GN_USUAR SET CLA_USUA = ? WHERE COD_USUA = ?"), {hash, c});
    t.commit();
}

void StoreAdmin::setUserName(const QString& code, const QString& name)
{
    checkLabel(QStringLiteral("El nombre del usuario"), name, kUserNameSize);
    const QString c = userCode(code);
    AdminTransaction t(*db_);
    requireUser(c);
    db_->run(QStringLiteral("UPDATE GN_USUAR SET NOM_USUA = ? WHERE COD_USUA = ?"), {name, c});
    t.commit();
}

void StoreAdmin::setUserType(const QString& code, const QString& type)
{
    checkType(type);
    const QString c = userCode(code);
    AdminTransaction t(*db_);
    requireUser(c);
    db_->run(QStringLiteral("UPDATE GN_USUAR SET TIP_USUA = ? WHERE COD_USUA = ?"), {type, c});
    t.commit();
}

// Writes the flag users() reads back: "S" is active, anything else is not. The password and the
// grants stay, so activating again restores the user as it was.
void StoreAdmin::setActive(const QString& code, bool active)
{
    const QString c = userCode(code);
    AdminTransaction t(*db_);
    requireUser(c);
    db_->run(QStringLiteral("UPDATE GN_USUAR SET EST_USUA = ? WHERE COD_USUA = ?"),
             {active ? QStringLiteral("S") : QStringLiteral("N"), c});
    t.commit();
}

void StoreAdmin::grantCompanies(const QString& code, const QList<int>& companies)
{
    const QString c = userCode(code);
    AdminTransaction t(*db_);
    requireUser(c);
    writeCompanyGrants(c, companies);
    t.commit();
}

void StoreAdmin::revokeCompanies(const QString& code, const QList<int>& companies)
{
    const QString c = userCode(code);
    AdminTransaction t(*db_);
    requireUser(c);
    // Revoking a company the user does not have deletes no row and is no error; an empty list
    // changes nothing.
    for (int company : companies)
        db_->run(QStringLiteral("DELETE FROM GN_UEMPR WHERE COD_USUA = ? AND COD_EMPR = ?"), {c, company});
    t.commit();
}

// A company given twice is one grant.
void StoreAdmin::writeCompanyGrants(const QString& code, const QList<int>& companies)
{
    for (int company : companies) {
        // Deleting first makes the insert repeatable: with 3 already granted and {3, 5, 3} given,
        // 3 is removed and written again on each pass, and the result is one row each for 3 and 5.
        // Grants outside the list stay.
        db_->run(QStringLiteral("DELETE FROM GN_UEMPR WHERE COD_USUA = ? AND COD_EMPR = ?"), {code, company});
        db_->run(QStringLiteral("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES (?, ?)"), {code, company});
    }
}

// Works in two passes: the users are read to the end first, with companies and programs left
// empty, and each entry is then completed by two queries on its code.
QList<UserEntry> StoreAdmin::users()
{
    AdminTransaction t(*db_);
    QList<UserEntry> out;
    Statement& s =
        db_->cached(QStringLiteral("SELECT COD_USUA, NOM_USUA, TIP_USUA, EST_USUA FROM GN_USUAR ORDER BY COD_USUA"));
    while (s.step())
        out.push_back({s.value(0, FieldType::String).toString(),
                       s.value(1, FieldType::String).toString(),
                       s.value(2, FieldType::String).toString(),
                       s.value(3, FieldType::String).toString() == QLatin1String("S"),
                       {},
                       {}});
    s.reset();
    for (UserEntry& u : out) {
        Statement& g =
            db_->cached(QStringLiteral("SELECT COD_EMPR FROM GN_UEMPR WHERE COD_USUA = ? ORDER BY COD_EMPR"));
        g.bind(1, u.code);
        while (g.step())
            u.companies << g.value(0, FieldType::Int16).toInt();
        // Reset before the next user comes round, when the same SQL text is asked for again and
        // bound to another code.
        g.reset();
        Statement& p =
            db_->cached(QStringLiteral("SELECT NOM_PROG FROM GN_UPROG WHERE COD_USUA = ? ORDER BY NOM_PROG"));
        p.bind(1, u.code);
        while (p.step())
            u.programs << p.value(0, FieldType::String).toString();
        p.reset();
    }
    t.commit();
    return out;
}

namespace {
constexpr int kProgramNameSize = 40;
constexpr int kProgramPathSize = 255;
}   // namespace

// Adding a name that exists replaces its path. The grants refer to the program by name and are
// left alone, so they hold for the new path.
void StoreAdmin::addProgram(const QString& name, const QString& path)
{
    checkLabel(QStringLiteral("El nombre del programa"), name, kProgramNameSize);
    checkLabel(QStringLiteral("La ruta del programa"), path, kProgramPathSize);
    AdminTransaction t(*db_);
    db_->run(QStringLiteral("DELETE FROM GN_PROGR WHERE NOM_PROG = ?"), {name});
    db_->run(QStringLiteral("INSERT INTO GN_PROGR (NOM_PROG, PAT_PROG) VALUES (?, ?)"), {name, path});
    t.commit();
}

void StoreAdmin::removeProgram(const QString& name)
{
    AdminTransaction t(*db_);
    db_->run(QStringLiteral("DELETE FROM GN_PROGR WHERE NOM_PROG = ?"), {name});
    // Reads the count of the DELETE just above, so it must come before the grants are deleted,
    // which would overwrite it.
    if (db_->changes() == 0)
        throw AppServerError(QStringLiteral("El programa %1 no existe.").arg(name));
    db_->run(QStringLiteral("DELETE FROM GN_UPROG WHERE NOM_PROG = ?"), {name});
    t.commit();
}

void StoreAdmin::grantProgram(const QString& code, const QString& program)
{
    const QString c = userCode(code);
    AdminTransaction t(*db_);
    requireUser(c);
    // The program name is compared as given; unlike the user code it is not folded.
    if (count(QStringLiteral("SELECT COUNT(*) FROM GN_PROGR WHERE NOM_PROG = ?"), {program}) == 0)
        throw AppServerError(QStringLiteral("El programa %1 no existe.").arg(program));
    db_->run(QStringLiteral("DELETE FROM GN_UPROG WHERE COD_USUA = ? AND NOM_PROG = ?"), {c, program});
    db_->run(QStringLiteral("INSERT INTO GN_UPROG (COD_USUA, NOM_PROG) VALUES (?, ?)"), {c, program});
    t.commit();
}

void StoreAdmin::revokeProgram(const QString& code, const QString& program)
{
    const QString c = userCode(code);
    AdminTransaction t(*db_);
    requireUser(c);
    db_->run(QStringLiteral("DELETE FROM GN_UPROG WHERE COD_USUA = ? AND NOM_PROG = ?"), {c, program});
    t.commit();
}

QList<Program> StoreAdmin::programs()
{
    AdminTransaction t(*db_);
    QList<Program> out;
    Statement& s = db_->cached(QStringLiteral("SELECT NOM_PROG, PAT_PROG FROM GN_PROGR ORDER BY NOM_PROG"));
    while (s.step())
        out.push_back({s.value(0, FieldType::String).toString(), s.value(1, FieldType::String).toString()});
    s.reset();
    t.commit();
    return out;
}

// Inserts just the names that are missing, so a path changed through addProgram() survives a later
// call.
void StoreAdmin::addModulePrograms()
{
    AdminTransaction t(*db_);
    for (const Program& p : modulePrograms())
        if (count(QStringLiteral("SELECT COUNT(*) FROM GN_PROGR WHERE NOM_PROG = ?"), {p.name}) == 0)
            db_->run(QStringLiteral("INSERT INTO GN_PROGR (NOM_PROG, PAT_PROG) VALUES (?, ?)"), {p.name, p.path});
    t.commit();
}

// Expects the code as userCode() returns it: "ana" would not match a stored "ANA".
void StoreAdmin::requireUser(const QString& code)
{
    if (count(QStringLiteral("SELECT COUNT(*) FROM GN_USUAR WHERE COD_USUA = ?"), {code}) == 0)
        throw AppServerError(QStringLiteral("El usuario %1 no existe.").arg(code));
}

// Runs a query whose first column is a number and answers that number, or 0 when there is no row.
// The value is taken out before the reset, which ends the row.
int StoreAdmin::count(const QString& sql, const QVector<QVariant>& values)
{
    Statement& s = db_->cached(sql);
    s.bindAll(values);
    const int n = s.step() ? s.value(0, FieldType::Int32).toInt() : 0;
    s.reset();
    return n;
}

// True as soon as GN_EMPRE has one company, whether or not it came from the demo data.
bool StoreAdmin::hasDemoData()
{
    AdminTransaction t(*db_);
    const bool any = count(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE"), {}) > 0;
    t.commit();
    return any;
}

// Any company at all makes this return early, without adding the module's programs either.
// hasDemoData() and addModulePrograms() each open a transaction of their own, so they are called
// outside the one here; the programs follow in a separate commit.
void StoreAdmin::addDemoData()
{
    if (hasDemoData())
        return;
    AdminTransaction t(*db_);
    writeDemoData(*db_);
    t.commit();
    addModulePrograms();
}

// Opens no transaction, so the script has to bring its own if it needs one. The schema is
// forgotten afterwards because the script may have altered tables.
void StoreAdmin::runScript(const QString& sql)
{
    db_->execScript(sql);
    db_->forgetSchema();
}

}   // namespace appserver
