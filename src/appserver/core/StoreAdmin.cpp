#include "StoreAdmin.h"
#include "DemoData.h"
#include "Migrations.h"
#include "SqliteDb.h"

namespace appserver {

using store::SqliteDb;
using store::Statement;

namespace {
QString normalisedCode(const QString& code)
{
    const QString c = code.trimmed().toUpper();
    if (c.isEmpty() || c.size() > 8)
        throw AppServerError(QStringLiteral("El código de usuario debe tener entre 1 y 8 caracteres."));
    return c;
}

} // namespace

StoreAdmin::StoreAdmin(const QString& sqliteFile)
    : db_(std::make_unique<SqliteDb>(sqliteFile, SqliteDb::Mode::ReadWrite))
{
}

StoreAdmin::~StoreAdmin() = default;

int StoreAdmin::schemaVersion()
{
    return store::schemaVersion(*db_);
}

int StoreAdmin::upgrade()
{
    return store::migrate(*db_);
}

void StoreAdmin::addUser(const NewUser& user, const QString& password, HashCost cost)
{
    const QString code = normalisedCode(user.code);
    if (password.isEmpty())
        throw AppServerError(QStringLiteral("La contraseña no puede estar vacía."));
    if (user.type.trimmed().isEmpty() || user.type.size() > 2)
        throw AppServerError(QStringLiteral("El tipo de usuario debe tener uno o dos caracteres."));
    const QString hash = hashPassword(password, cost);
    store::Transaction t(*db_);
    db_->run(QStringLiteral("DELETE FROM GN_USUAR WHERE COD_USUA = ?"), {code});
    db_->run(QStringLiteral("INSERT INTO GN_USUAR (COD_USUA, NOM_USUA, CLA_USUA, TIP_USUA, EST_USUA) "
                             "VALUES (?, ?, ?, ?, 'S')"),
        {code, user.name, hash, user.type});
    db_->run(QStringLiteral("DELETE FROM GN_UEMPR WHERE COD_USUA = ?"), {code});
    for (int c : user.companies)
        db_->run(QStringLiteral("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES (?, ?)"), {code, c});
    t.commit();
}

void StoreAdmin::setPassword(const QString& code, const QString& password, HashCost cost)
{
    if (password.isEmpty())
        throw AppServerError(QStringLiteral("La contraseña no puede estar vacía."));
    db_->run(QStringLiteral("UPDATE GN_USUAR SET CLA_USUA = ? WHERE COD_USUA = ?"),
        {hashPassword(password, cost), normalisedCode(code)});
    if (db_->changes() == 0)
        throw AppServerError(QStringLiteral("El usuario %1 no existe.").arg(code));
}

void StoreAdmin::setActive(const QString& code, bool active)
{
    db_->run(QStringLiteral("UPDATE GN_USUAR SET EST_USUA = ? WHERE COD_USUA = ?"),
        {active ? QStringLiteral("S") : QStringLiteral("N"), normalisedCode(code)});
}

void StoreAdmin::grantCompanies(const QString& code, const QList<int>& companies)
{
    const QString c = normalisedCode(code);
    store::Transaction t(*db_);
    for (int company : companies) {
        db_->run(QStringLiteral("DELETE FROM GN_UEMPR WHERE COD_USUA = ? AND COD_EMPR = ?"), {c, company});
        db_->run(QStringLiteral("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES (?, ?)"), {c, company});
    }
    t.commit();
}

void StoreAdmin::addProgram(const QString& name, const QString& path)
{
    store::Transaction t(*db_);
    db_->run(QStringLiteral("DELETE FROM GN_PROGR WHERE NOM_PROG = ?"), {name});
    db_->run(QStringLiteral("INSERT INTO GN_PROGR (NOM_PROG, PAT_PROG) VALUES (?, ?)"), {name, path});
    t.commit();
}

void StoreAdmin::grantProgram(const QString& code, const QString& program)
{
    const QString c = normalisedCode(code);
    store::Transaction t(*db_);
    db_->run(QStringLiteral("DELETE FROM GN_UPROG WHERE COD_USUA = ? AND NOM_PROG = ?"), {c, program});
    db_->run(QStringLiteral("INSERT INTO GN_UPROG (COD_USUA, NOM_PROG) VALUES (?, ?)"), {c, program});
    t.commit();
}

bool StoreAdmin::hasDemoData()
{
    Statement& s = db_->cached(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE"));
    s.step();
    const bool any = s.value(0, FieldType::Int32).toInt() > 0;
    s.reset();
    return any;
}

void StoreAdmin::addDemoData()
{
    if (hasDemoData())
        return;
    store::Transaction t(*db_);
    writeDemoData(*db_);
    t.commit();
}

void StoreAdmin::runScript(const QString& sql)
{
    db_->exec(sql);
    db_->forgetSchema();
}

} // namespace appserver
