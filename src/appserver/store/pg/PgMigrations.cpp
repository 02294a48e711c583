#include "PgMigrations.h"
#include "PgDb.h"
#include <algorithm>

namespace appserver::store::pg {

namespace {

// The SQLite store's migrations in PostgreSQL's spelling: BLOB is BYTEA,
// and a TIMESTAMP column holds the same day count as there (days since 30
// December 1899, a DOUBLE PRECISION) under the domain VEMORA_FECHA_HORA,
// which tells a date-time from a plain number. VEMORA_CONCESION is this
// store's own: the companies an open transaction was granted, keyed on its
// transaction id, which row-level security reads; its rows are written
// inside that transaction and never outlive it in meaning.
const char* const kMigration1 = R"SQL(
CREATE DOMAIN VEMORA_FECHA_HORA AS DOUBLE PRECISION;
CREATE TABLE VEMORA_CONCESION (
  XID XID8 NOT NULL,
  COD_EMPR SMALLINT NOT NULL
);
CREATE INDEX VEMORA_CONCESION_XID ON VEMORA_CONCESION (XID, COD_EMPR);
CREATE TABLE VEMORA_ESQUEMA (
  VERSION INTEGER NOT NULL
);
CREATE TABLE GN_EMPRE (
  COD_EMPR SMALLINT NOT NULL,
  INI_EMPR CHAR(10) NOT NULL,
  NOM_EMPR CHAR(80) NOT NULL,
  BMP_REPO BYTEA,
  NIT_EMPR DOUBLE PRECISION NOT NULL,
  PAI_EMPR SMALLINT,
  PRIMARY KEY (COD_EMPR)
);
CREATE TABLE NM_TPROT (
  COD_EMPR SMALLINT NOT NULL,
  COD_PROT SMALLINT NOT NULL,
  NOM_PROT CHAR(40),
  TIP_PROT CHAR(1) NOT NULL,
  PRIMARY KEY (COD_EMPR, COD_PROT)
);
CREATE TABLE NM_TINDE (
  COD_EMPR SMALLINT NOT NULL,
  NOM_TIND CHAR(40),
  COD_TIND SMALLINT NOT NULL,
  PRIMARY KEY (COD_EMPR, COD_TIND)
);
CREATE TABLE NM_PINDE (
  ACT_USUA CHAR(8) NOT NULL,
  ACT_HORA VEMORA_FECHA_HORA NOT NULL,
  ACT_ESTA CHAR(1) NOT NULL,
  COD_EMPR SMALLINT NOT NULL,
  PRO_BASE SMALLINT,
  LIM_SMLV SMALLINT NOT NULL,
  POR_RETE DOUBLE PRECISION,
  FEC_UNO1 VEMORA_FECHA_HORA,
  FEC_DOS2 VEMORA_FECHA_HORA,
  PRO_REBO SMALLINT NOT NULL,
  CAS_CONT INTEGER,
  DES_DIAN CHAR(1),
  PRIMARY KEY (COD_EMPR)
);
CREATE TABLE NM_PDIND (
  ACT_USUA VARCHAR(8) NOT NULL,
  ACT_HORA VEMORA_FECHA_HORA NOT NULL,
  ACT_ESTA VARCHAR(1) NOT NULL,
  COD_EMPR SMALLINT NOT NULL,
  INF_ANOS DOUBLE PRECISION NOT NULL,
  SUP_ANOS DOUBLE PRECISION NOT NULL,
  INF_SMLV DOUBLE PRECISION NOT NULL,
  SUP_SMLV DOUBLE PRECISION NOT NULL,
  COD_RANG SMALLINT NOT NULL,
  RAN_FECH SMALLINT,
  RMT_PDIN INTEGER NOT NULL,
  PRIMARY KEY (COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG)
);
CREATE UNIQUE INDEX NM_PDIND_RMT ON NM_PDIND (RMT_PDIN);
CREATE TABLE GN_USUAR (
  COD_USUA VARCHAR(8) NOT NULL,
  NOM_USUA VARCHAR(60) NOT NULL,
  CLA_USUA VARCHAR(255) NOT NULL,
  TIP_USUA VARCHAR(2) NOT NULL,
  EST_USUA CHAR(1) NOT NULL,
  PRIMARY KEY (COD_USUA)
);
CREATE TABLE GN_UEMPR (
  COD_USUA VARCHAR(8) NOT NULL,
  COD_EMPR SMALLINT NOT NULL,
  PRIMARY KEY (COD_USUA, COD_EMPR)
);
CREATE TABLE GN_PROGR (
  NOM_PROG VARCHAR(40) NOT NULL,
  PAT_PROG VARCHAR(255) NOT NULL,
  PRIMARY KEY (NOM_PROG)
);
CREATE TABLE GN_UPROG (
  COD_USUA VARCHAR(8) NOT NULL,
  NOM_PROG VARCHAR(40) NOT NULL,
  PRIMARY KEY (COD_USUA, NOM_PROG)
);
CREATE TABLE GN_NOTAS (
  FOR_NOTA VARCHAR(40) NOT NULL,
  CAM_NOTA VARCHAR(40) NOT NULL,
  LLA_NOTA VARCHAR(200) NOT NULL,
  TEX_NOTA VARCHAR(4000),
  ACT_USUA VARCHAR(8) NOT NULL,
  ACT_HORA VEMORA_FECHA_HORA NOT NULL,
  PRIMARY KEY (FOR_NOTA, CAM_NOTA, LLA_NOTA)
);
INSERT INTO VEMORA_ESQUEMA (VERSION) VALUES (0);
)SQL";

// As in the SQLite store: notes get a company in their key (0 for those
// kept so far), and the change history is numbered by the server.
const char* const kMigration2 = R"SQL(
CREATE TABLE GN_NOTAS_NUEVA (
  FOR_NOTA VARCHAR(40) NOT NULL,
  CAM_NOTA VARCHAR(40) NOT NULL,
  LLA_NOTA VARCHAR(200) NOT NULL,
  COD_EMPR SMALLINT NOT NULL,
  TEX_NOTA VARCHAR(4000),
  ACT_USUA VARCHAR(8) NOT NULL,
  ACT_HORA VEMORA_FECHA_HORA NOT NULL,
  PRIMARY KEY (FOR_NOTA, CAM_NOTA, LLA_NOTA, COD_EMPR)
);
INSERT INTO GN_NOTAS_NUEVA (FOR_NOTA, CAM_NOTA, LLA_NOTA, COD_EMPR, TEX_NOTA, ACT_USUA, ACT_HORA)
  SELECT FOR_NOTA, CAM_NOTA, LLA_NOTA, 0, TEX_NOTA, ACT_USUA, ACT_HORA FROM GN_NOTAS;
DROP TABLE GN_NOTAS;
ALTER TABLE GN_NOTAS_NUEVA RENAME TO GN_NOTAS;
CREATE TABLE GN_HISTO (
  NUM_HIST INTEGER NOT NULL,
  COD_EMPR SMALLINT,
  TAB_HIST VARCHAR(40) NOT NULL,
  LLA_HIST VARCHAR(200) NOT NULL,
  OPE_HIST CHAR(1) NOT NULL,
  CAM_HIST VARCHAR(40) NOT NULL,
  ANT_HIST VARCHAR(4000),
  NUE_HIST VARCHAR(4000),
  ACT_USUA VARCHAR(8) NOT NULL,
  ACT_HORA VEMORA_FECHA_HORA NOT NULL,
  PRIMARY KEY (NUM_HIST)
);
CREATE INDEX GN_HISTO_TABLA ON GN_HISTO (COD_EMPR, TAB_HIST, NUM_HIST);
)SQL";

const char* const kMigrations[] = {kMigration1, kMigration2};

// Any number, the same in every process that migrates this database.
constexpr qint64 kMigrationLock = 0x56454d4f5241LL;

bool roleExists(PgDb& db, const QString& role)
{
    return db.exec(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = $1"), {role}).rowCount() > 0;
}

// A role that could pass by row-level security is refused, not used.
void ensureRole(PgDb& db, const QString& role, bool login)
{
    if (!roleExists(db, role))
        db.execScript(QStringLiteral("CREATE ROLE %1 %2 NOSUPERUSER NOBYPASSRLS NOCREATEDB NOCREATEROLE")
                          .arg(PgDb::quoteIdentifier(role), login ? QStringLiteral("LOGIN") : QStringLiteral("NOLOGIN")));
    const PgResult r = db.exec(
        QStringLiteral("SELECT rolsuper OR rolbypassrls OR rolcreaterole OR rolcreatedb FROM pg_roles WHERE rolname = $1"),
        {role});
    if (r.text(0, 0) == QLatin1String("t"))
        throw AppServerError(QStringLiteral("El rol %1 de PostgreSQL tiene privilegios de más (superusuario, "
                                            "BYPASSRLS, CREATEROLE o CREATEDB); no sirve para las consultas.")
                                 .arg(role));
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
        throw AppServerError(QStringLiteral("Los roles de consulta de PostgreSQL deben tener nombres propios y distintos."));
    ensureRole(db, roles.readOnly, false);
    ensureRole(db, roles.queryLogin, true);
    const QString ro = PgDb::quoteIdentifier(roles.readOnly);
    const QString login = PgDb::quoteIdentifier(roles.queryLogin);
    QString sql = QStringLiteral("GRANT %1 TO %2;\n"
                                 "GRANT USAGE ON SCHEMA %3 TO %1, %2;\n"
                                 "GRANT SELECT ON VEMORA_CONCESION TO %1;\n"
                                 "GRANT INSERT ON VEMORA_CONCESION TO %2;\n")
                      .arg(ro, login, PgDb::quoteIdentifier(db.exec(QStringLiteral("SELECT current_schema()")).text(0, 0)));
    for (const QString& t : clientTables())
        sql += QStringLiteral("GRANT SELECT ON %1 TO %2;\n"
                              "ALTER TABLE %1 ENABLE ROW LEVEL SECURITY;\n"
                              "ALTER TABLE %1 FORCE ROW LEVEL SECURITY;\n"
                              "DROP POLICY IF EXISTS VEMORA_EMPRESAS ON %1;\n"
                              "CREATE POLICY VEMORA_EMPRESAS ON %1 USING (COD_EMPR IN (SELECT g.COD_EMPR FROM "
                              "VEMORA_CONCESION g WHERE g.XID = pg_current_xact_id_if_assigned()));\n")
                   .arg(t, ro);
    db.execScript(sql);
}

} // namespace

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
    db.exec(QStringLiteral("INSERT INTO VEMORA_CONCESION (XID, COD_EMPR) "
                           "SELECT pg_current_xact_id(), generate_series(-32768, 32767)"));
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
} // namespace

QStringList clientTables()
{
    return {QStringLiteral("NM_PINDE"), QStringLiteral("NM_PDIND"), QStringLiteral("NM_TPROT"),
            QStringLiteral("NM_TINDE"), QStringLiteral("GN_EMPRE")};
}

int latestSchemaVersion()
{
    return int(std::size(kMigrations));
}

int schemaVersion(PgDb& db)
{
    if (db.exec(QStringLiteral("SELECT to_regclass('vemora_esquema') IS NOT NULL")).text(0, 0) != QLatin1String("t"))
        return 0;
    const PgResult r = db.exec(QStringLiteral("SELECT MAX(VERSION) FROM VEMORA_ESQUEMA"));
    return r.isNull(0, 0) ? 0 : r.text(0, 0).toInt();
}

int migrate(PgDb& db, const PgAccessRoles& roles, int target)
{
    PgTransaction t(db);
    db.exec(QStringLiteral("SELECT pg_advisory_xact_lock($1)"), {kMigrationLock});
    int v = schemaVersion(db);
    if (v > latestSchemaVersion())
        throw AppServerError(QStringLiteral("La base de datos tiene la versión de esquema %1, más nueva que la "
                                            "que conoce este programa (%2).")
                                 .arg(v)
                                 .arg(latestSchemaVersion()));
    for (; v < std::min(target, latestSchemaVersion()); ++v)
        db.execScript(QString::fromUtf8(kMigrations[v]));
    db.exec(QStringLiteral("UPDATE VEMORA_ESQUEMA SET VERSION = $1"), {v});
    if (v >= 1) {
        setAccess(db, roles);
        setNumberSequences(db);
        // Grants a client statement kept by ending its transaction early:
        // no other transaction can match them, but they need not stay.
        db.exec(QStringLiteral("DELETE FROM VEMORA_CONCESION"));
    }
    t.commit();
    return v;
}

} // namespace appserver::store::pg
