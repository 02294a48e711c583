#include "Migrations.h"
#include "SqliteDb.h"
#include <QStringList>
#include <algorithm>

namespace appserver::store {

namespace {

// Portable SQL, but for BLOB, which PostgreSQL spells BYTEA (the column
// types read both). TIMESTAMP columns hold day counts here.
const char* const kMigration1 = R"SQL(
CREATE TABLE VEMORA_ESQUEMA (
  VERSION INTEGER NOT NULL
);
CREATE TABLE GN_EMPRE (
  COD_EMPR SMALLINT NOT NULL,
  INI_EMPR CHAR(10) NOT NULL,
  NOM_EMPR CHAR(80) NOT NULL,
  BMP_REPO BLOB,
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
  ACT_HORA TIMESTAMP NOT NULL,
  ACT_ESTA CHAR(1) NOT NULL,
  COD_EMPR SMALLINT NOT NULL,
  PRO_BASE SMALLINT,
  LIM_SMLV SMALLINT NOT NULL,
  POR_RETE DOUBLE PRECISION,
  FEC_UNO1 TIMESTAMP,
  FEC_DOS2 TIMESTAMP,
  PRO_REBO SMALLINT NOT NULL,
  CAS_CONT INTEGER,
  DES_DIAN CHAR(1),
  PRIMARY KEY (COD_EMPR)
);
CREATE TABLE NM_PDIND (
  ACT_USUA VARCHAR(8) NOT NULL,
  ACT_HORA TIMESTAMP NOT NULL,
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
  ACT_HORA TIMESTAMP NOT NULL,
  PRIMARY KEY (FOR_NOTA, CAM_NOTA, LLA_NOTA)
);
INSERT INTO VEMORA_ESQUEMA (VERSION) VALUES (0);
)SQL";

// Notes belong to a company, like the records they are written on; the
// notes kept so far get company 0. The change history of the logged
// providers: one row per changed field, numbered by the server. Its index
// follows the numbering, so a change of many records appends to it instead
// of touching every page of an index by record key; a record's history is
// found among its company's and table's, newest first.
const char* const kMigration2 = R"SQL(
CREATE TABLE GN_NOTAS_NUEVA (
  FOR_NOTA VARCHAR(40) NOT NULL,
  CAM_NOTA VARCHAR(40) NOT NULL,
  LLA_NOTA VARCHAR(200) NOT NULL,
  COD_EMPR SMALLINT NOT NULL,
  TEX_NOTA VARCHAR(4000),
  ACT_USUA VARCHAR(8) NOT NULL,
  ACT_HORA TIMESTAMP NOT NULL,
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
  ACT_HORA TIMESTAMP NOT NULL,
  PRIMARY KEY (NUM_HIST)
);
CREATE INDEX GN_HISTO_TABLA ON GN_HISTO (COD_EMPR, TAB_HIST, NUM_HIST);
)SQL";

const char* const kMigrations[] = {kMigration1, kMigration2};

bool hasVersionTable(SqliteDb& db)
{
    Statement& s = db.cached(QStringLiteral(
        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'VEMORA_ESQUEMA'"));
    const bool found = s.step();
    s.reset();
    return found;
}

} // namespace

int latestSchemaVersion()
{
    return int(std::size(kMigrations));
}

int schemaVersion(SqliteDb& db)
{
    if (!hasVersionTable(db))
        return 0;
    Statement& s = db.cached(QStringLiteral("SELECT MAX(VERSION) FROM VEMORA_ESQUEMA"));
    const int v = s.step() ? s.value(0, FieldType::Int32).toInt() : 0;
    s.reset();
    return v;
}

int migrate(SqliteDb& db, int target)
{
    // WAL lets sessions read while another one writes.
    db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    Transaction t(db);
    int v = schemaVersion(db);
    if (v > latestSchemaVersion())
        throw AppServerError(QStringLiteral("La base de datos tiene la versión de esquema %1, más nueva que la "
                                            "que conoce este programa (%2).")
                                 .arg(v)
                                 .arg(latestSchemaVersion()));
    for (; v < std::min(target, latestSchemaVersion()); ++v)
        db.exec(QString::fromUtf8(kMigrations[v]));
    db.exec(QStringLiteral("UPDATE VEMORA_ESQUEMA SET VERSION = %1").arg(v));
    t.commit();
    db.forgetSchema();
    return v;
}

} // namespace appserver::store
