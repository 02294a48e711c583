/*
 * Runs the administrative writes on users, companies and programs against one PostgreSQL
 * connection, opened from the URI and owned by the object. User codes pass through
 * StoreAdmin::userCode before they reach a statement, so the same user is always looked up in the
 * same form. Operations that write several rows share one transaction and count only once commit
 * is reached. The tables must exist first, which is what upgrade sees to.
 */
#include "PgStoreAdmin.h"
#include "PgDb.h"

namespace appserver::store::pg {

bool isPostgresUri(const QString& uri)
{
    return uri.startsWith(QLatin1String("postgresql://")) || uri.startsWith(QLatin1String("postgres://"));
}

PgStoreAdmin::PgStoreAdmin(const QString& uri, const PgAccessRoles& roles)
    : db_(std::make_unique<PgDb>(uri))
    , roles_(roles)
{
}

PgStoreAdmin::~PgStoreAdmin() = default;

int PgStoreAdmin::schemaVersion()
{
    return pg::schemaVersion(*db_);
}

int PgStoreAdmin::upgrade()
{
    return migrate(*db_, roles_);
}

void PgStoreAdmin::addUser(const NewUser& user, const QString& password, HashCost cost)
{
    // The checks and the hash come before the transaction opens, so bad input throws with nothing
    // deleted and the transaction does not stay open while the hash is computed.
    StoreAdmin::checkNewUser(user);
    const QString code = StoreAdmin::userCode(user.code);
    if (password.isEmpty())
        throw AppServerError(QStringLiteral("La contraseña no puede estar vacía."));
    const QString hash = hashPassword(password, cost);
    PgTransaction t(*db_);
    db_->exec(QStringLiteral("DELETE FROM GN_USUAR WHERE COD_USUA = $1"), {code});
    // The row is written anew with state 'S', the value setActive(true) writes, so adding an
    // existing user again also makes an inactive one active.
    db_->exec(QStringLiteral("INSERT INTO GN_USUAR (COD_USUA, NOM_USUA, CLA_USUA, TIP_USUA, EST_USUA) "
                             "VALUES ($1, $2, $3, $4, 'S')"),
              {code, user.name, hash, user.type});
    db_->exec(QStringLiteral("DELETE FROM GN_UEMPR WHERE COD_USUA = $1"), {code});
    // A company listed twice meets its own row and is skipped instead of failing the whole
    // transaction.
    for (int c : user.companies)
        db_->exec(QStringLiteral("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES ($1, $2) ON CONFLICT DO NOTHING"),
                  {code, c});
    t.commit();
}

void PgStoreAdmin::setPassword(const QString& code, const QString& password, HashCost cost)
{
    if (password.isEmpty())
        throw AppServerError(QStringLiteral("La contraseña no puede estar vacía."));
    const PgResult r = db_->exec(QStringLiteral("UPDATE GN_USUAR SET CLA_USUA = $1 WHERE COD_USUA = $2"),
                                 {hashPassword(password, cost), StoreAdmin::userCode(code)});
    // No row matched the code: the update itself would pass in silence.
    if (r.affectedRows() == 0)
        throw AppServerError(QStringLiteral("El usuario %1 no existe.").arg(code));
}

void PgStoreAdmin::setActive(const QString& code, bool active)
{
    db_->exec(QStringLiteral("UPDATE GN_USUAR SET EST_USUA = $1 WHERE COD_USUA = $2"),
              {active ? QStringLiteral("S") : QStringLiteral("N"), StoreAdmin::userCode(code)});
}

void PgStoreAdmin::grantCompanies(const QString& code, const QList<int>& companies)
{
    const QString c = StoreAdmin::userCode(code);
    PgTransaction t(*db_);
    // Only adds: companies granted earlier stay, and addUser is the one that replaces the list.
    for (int company : companies)
        db_->exec(QStringLiteral("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES ($1, $2) ON CONFLICT DO NOTHING"),
                  {c, company});
    t.commit();
}

void PgStoreAdmin::addProgram(const QString& name, const QString& path)
{
    db_->exec(QStringLiteral("INSERT INTO GN_PROGR (NOM_PROG, PAT_PROG) VALUES ($1, $2) "
                             "ON CONFLICT (NOM_PROG) DO UPDATE SET PAT_PROG = EXCLUDED.PAT_PROG"),
              {name, path});
}

void PgStoreAdmin::grantProgram(const QString& code, const QString& program)
{
    db_->exec(QStringLiteral("INSERT INTO GN_UPROG (COD_USUA, NOM_PROG) VALUES ($1, $2) ON CONFLICT DO NOTHING"),
              {StoreAdmin::userCode(code), program});
}

} // namespace appserver::store::pg
