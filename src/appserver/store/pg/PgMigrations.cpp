#include "PgMigrations.h"
#include "Migrations.h"
#include "PgDatabase.h"
#include "PgDb.h"
#include <algorithm>

namespace appserver::store::pg {

namespace {

bool roleExists(PgDb& db, const QString& role)
{
    return db.exec(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = $1"), {role}).rowCount() > 0;
}

// A role that could pass by row-level security is refused, not used.
void ensureRole(PgDb& db, const QString& role, bool login)
{
    if (!roleExists(db, role))
        db.execScript(
            QStringLiteral("CREATE ROLE %1 %2 NOSUPERUSER NOBYPASSRLS NOCREATEDB NOCREATEROLE")
                .arg(PgDb::quoteIdentifier(role), login ? QStringLiteral("LOGIN") : QStringLiteral("NOLOGIN")));
    const PgResult r =
        db.exec(QStringLiteral(
                    "SELECT rolsuper OR rolbypassrls OR rolcreaterole OR rolcreatedb FROM pg_roles WHERE rolname = $1"),
                {role});
    if (r.text(0, 0) == QLatin1String("t"))
        throw AppServerError(QStringLiteral("El rol %1 de PostgreSQL tiene privilegios de más (superusuario, "
                                            "BYPASSRLS, CREATEROLE o CREATEDB); no sirve para las consultas.")
                                 .arg(role));
}

// Functions whose effects reach past a client query's own transaction,
// which always ends in a rollback: locks and sleeps that hold up other
// sessions, notifications, settings, signals to other backends.
const char* const kOutsideEffects[] = {"pg_advisory_lock(bigint)",
                                       "pg_advisory_lock(integer, integer)",
                                       "pg_advisory_lock_shared(bigint)",
                                       "pg_advisory_lock_shared(integer, integer)",
                                       "pg_advisory_xact_lock(bigint)",
                                       "pg_advisory_xact_lock(integer, integer)",
                                       "pg_advisory_xact_lock_shared(bigint)",
                                       "pg_advisory_xact_lock_shared(integer, integer)",
                                       "pg_try_advisory_lock(bigint)",
                                       "pg_try_advisory_lock(integer, integer)",
                                       "pg_try_advisory_lock_shared(bigint)",
                                       "pg_try_advisory_lock_shared(integer, integer)",
                                       "pg_try_advisory_xact_lock(bigint)",
                                       "pg_try_advisory_xact_lock(integer, integer)",
                                       "pg_try_advisory_xact_lock_shared(bigint)",
                                       "pg_try_advisory_xact_lock_shared(integer, integer)",
                                       "pg_advisory_unlock(bigint)",
                                       "pg_advisory_unlock(integer, integer)",
                                       "pg_advisory_unlock_shared(bigint)",
                                       "pg_advisory_unlock_shared(integer, integer)",
                                       "pg_advisory_unlock_all()",
                                       "pg_notify(text, text)",
                                       "pg_sleep(double precision)",
                                       "pg_sleep_for(interval)",
                                       "pg_sleep_until(timestamp with time zone)",
                                       "set_config(text, text, boolean)",
                                       "pg_cancel_backend(integer)",
                                       "pg_terminate_backend(integer, bigint)"};

// Statistics that count or sample the rows of every company, past
// row-level security.
const char* const kRowStatistics[] = {"pg_stat_all_tables",
                                      "pg_stat_user_tables",
                                      "pg_stat_xact_all_tables",
                                      "pg_stat_xact_user_tables",
                                      "pg_statio_all_tables",
                                      "pg_statio_user_tables",
                                      "pg_stats",
                                      "pg_stats_ext",
                                      "pg_stats_ext_exprs"};

// PUBLIC may run them (and read the statistics), and a grant to PUBLIC
// cannot be taken from one role alone: they are taken from PUBLIC in this
// database and given back to the database's owner. Only a superuser may do so (they belong to the system);
// the owner's own run leaves them, and the writers' lock does not depend on it.
void revokeOutsideEffects(PgDb& db)
{
    if (db.exec(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = current_user")).text(0, 0)
        != QLatin1String("t"))
        return;
    const QString owner = db.exec(QStringLiteral("SELECT pg_get_userbyid(datdba) FROM pg_database "
                                                 "WHERE datname = current_database()"))
                              .text(0, 0);
    QStringList functions;
    for (const char* f : kOutsideEffects)
        functions << QStringLiteral("pg_catalog.") + QLatin1String(f);
    QStringList views;
    for (const char* v : kRowStatistics)
        views << QStringLiteral("pg_catalog.") + QLatin1String(v);
    db.execScript(
        QStringLiteral("REVOKE EXECUTE ON FUNCTION %1 FROM PUBLIC;\n"
                       "GRANT EXECUTE ON FUNCTION %1 TO %3;\n"
                       "REVOKE SELECT ON %2 FROM PUBLIC;\n"
                       "GRANT SELECT ON %2 TO %3;\n")
            .arg(functions.join(QStringLiteral(", ")), views.join(QStringLiteral(", ")), PgDb::quoteIdentifier(owner)));
}

// Idempotent: run after every upgrade, so a store made before a table was
// added still gets its policy.
void setAccess(PgDb& db, PgAccessRoles roles)
{
    const QString database = db.exec(QStringLiteral("SELECT current_database()")).text(0, 0);
    if (roles.readOnly.isEmpty())
        roles.readOnly = database + QStringLiteral("_consulta");
    if (roles.queryLogin.isEmpty())
        roles.queryLogin = database + QStringLiteral("_guardia");
    if (roles.readOnly.isEmpty() || roles.queryLogin.isEmpty() || roles.readOnly == roles.queryLogin)
        throw AppServerError(
            QStringLiteral("Los roles de consulta de PostgreSQL deben tener nombres propios y distintos."));
    ensureRole(db, roles.readOnly, false);
    ensureRole(db, roles.queryLogin, true);
    const QString ro = PgDb::quoteIdentifier(roles.readOnly);
    const QString login = PgDb::quoteIdentifier(roles.queryLogin);
    // The writers' lock (see PgDatabase::begin): a table no one but its
    // owner may lock, so no client query can take it.
    QString sql =
        QStringLiteral("CREATE TABLE IF NOT EXISTS VEMORA_ESCRITURA ();\n"
                       "REVOKE ALL ON VEMORA_ESCRITURA FROM PUBLIC;\n"
                       "GRANT %1 TO %2;\n"
                       "GRANT USAGE ON SCHEMA %3 TO %1, %2;\n"
                       "GRANT SELECT ON VEMORA_CONCESION TO %1;\n"
                       "GRANT INSERT ON VEMORA_CONCESION TO %2;\n")
            .arg(ro, login, PgDb::quoteIdentifier(db.exec(QStringLiteral("SELECT current_schema()")).text(0, 0)));
    // The granted companies as one array, computed once a statement: the
    // planner compares the company with it inside the index scan, keeping
    // the index's order (an IN over the grants' rows became a bitmap scan
    // and a sort that spilled to disk on large results).
    for (const QString& t : clientTables())
        sql +=
            QStringLiteral("GRANT SELECT ON %1 TO %2;\n"
                           "ALTER TABLE %1 ENABLE ROW LEVEL SECURITY;\n"
                           "ALTER TABLE %1 FORCE ROW LEVEL SECURITY;\n"
                           "DROP POLICY IF EXISTS VEMORA_EMPRESAS ON %1;\n"
                           "CREATE POLICY VEMORA_EMPRESAS ON %1 USING (COD_EMPR = ANY (ARRAY(SELECT unnest(g.EMPRESAS) "
                           "FROM VEMORA_CONCESION g WHERE g.XID = pg_current_xact_id_if_assigned())));\n")
                .arg(t, ro);
    db.execScript(sql);
    revokeOutsideEffects(db);
}

}   // namespace

QString numberSequence(const QString& table, const QString& column)
{
    return QStringLiteral("vemora_%1_%2").arg(table, column).toLower();
}

namespace {
// The server numbers ranges (NM_PDIND.RMT_PDIN) across all companies.
const char* const kNumbered[][2] = {{"NM_PDIND", "RMT_PDIN"}};

// Each sequence carries on from the highest number stored, which only a
// transaction granted every company sees.
void setNumberSequences(PgDb& db)
{
    db.grantEveryCompany();
    for (const auto& n : kNumbered) {
        const QString table = QString::fromLatin1(n[0]), column = QString::fromLatin1(n[1]);
        const QString seq = PgDb::quoteIdentifier(numberSequence(table, column));
        db.execScript(QStringLiteral("CREATE SEQUENCE IF NOT EXISTS %1 AS INTEGER").arg(seq));
        db.exec(QStringLiteral("SELECT setval($1::regclass, GREATEST(m.top, s.last_value), m.top > 0 OR s.is_called) "
                               "FROM (SELECT COALESCE(MAX(%1), 0) AS top FROM %2) m, %3 s")
                    .arg(column, table, seq),
                {numberSequence(table, column)});
    }
}
}   // namespace

bool accessRulesCurrent(PgDb& db)
{
    return db.exec(QStringLiteral("SELECT to_regclass('vemora_escritura') IS NOT NULL")).text(0, 0)
           == QLatin1String("t");
}

QStringList clientTables()
{
    return {QStringLiteral("NM_PINDE"), QStringLiteral("NM_PDIND"), QStringLiteral("NM_TPROT"),
            QStringLiteral("NM_TINDE"), QStringLiteral("GN_EMPRE")};
}

void applyAccessRules(PgDb& db, const PgAccessRoles& roles)
{
    setAccess(db, roles);
    setNumberSequences(db);
    // Grants a client statement kept by ending its transaction early:
    // no other transaction can match them, but they need not stay.
    db.exec(QStringLiteral("DELETE FROM VEMORA_CONCESION"));
}

int schemaVersion(PgDb& db)
{
    PgDatabase store(db);
    return store::schemaVersion(store);
}

int migrate(PgDb& db, const PgAccessRoles& roles, int target)
{
    PgDatabase store(db, roles);
    return store::migrate(store, target);
}

}   // namespace appserver::store::pg
