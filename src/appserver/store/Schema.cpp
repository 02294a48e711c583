#include "Schema.h"
#include <QStringList>
#include <initializer_list>
#include <vector>

namespace appserver::store {

namespace {

enum class Type { SmallInt, Integer, Double, Char, VarChar, Timestamp, Blob };

struct Column
{
    const char* name;
    Type type;
    int size = 0;   // of CHAR and VARCHAR
    bool notNull = false;
};

struct Table
{
    const char* name;
    std::vector<Column> columns;
    QStringList key;
};

struct Index
{
    const char* name;
    const char* table;
    QStringList columns;
    bool unique = false;
};

constexpr bool kNotNull = true;

// A TIMESTAMP column holds a day count (days since 30 December 1899) on
// both stores; PostgreSQL spells it with a domain of DOUBLE PRECISION, which
// tells a date-time from a plain number, and BLOB as BYTEA.
QString typeName(const Column& c, Dialect d)
{
    switch (c.type) {
    case Type::SmallInt: return QStringLiteral("SMALLINT");
    case Type::Integer: return QStringLiteral("INTEGER");
    case Type::Double: return QStringLiteral("DOUBLE PRECISION");
    case Type::Char: return QStringLiteral("CHAR(%1)").arg(c.size);
    case Type::VarChar: return QStringLiteral("VARCHAR(%1)").arg(c.size);
    case Type::Timestamp:
        return d == Dialect::Sqlite ? QStringLiteral("TIMESTAMP") : QStringLiteral("VEMORA_FECHA_HORA");
    case Type::Blob: return d == Dialect::Sqlite ? QStringLiteral("BLOB") : QStringLiteral("BYTEA");
    }
    return {};
}

QString createTable(const Table& t, Dialect d, const QString& name = {})
{
    QStringList lines;
    for (const Column& c : t.columns)
        lines << QStringLiteral("  %1 %2%3")
                     .arg(QLatin1String(c.name), typeName(c, d), c.notNull ? QStringLiteral(" NOT NULL") : QString());
    if (!t.key.isEmpty())
        lines << QStringLiteral("  PRIMARY KEY (%1)").arg(t.key.join(QStringLiteral(", ")));
    return QStringLiteral("CREATE TABLE %1 (\n%2\n);\n")
        .arg(name.isEmpty() ? QLatin1String(t.name) : name, lines.join(QStringLiteral(",\n")));
}

QString createIndex(const Index& i)
{
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4);\n")
        .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), QLatin1String(i.name), QLatin1String(i.table),
             i.columns.join(QStringLiteral(", ")));
}

// A table given a new form: made anew beside the old one, filled from it
// (a column the old one lacks takes its given value), and put in its place.
QString rebuildTable(const Table& from, const Table& to, const QString& newColumn, const QString& value, Dialect d)
{
    const QString temporary = QLatin1String(to.name) + QStringLiteral("_NUEVA");
    QStringList into, taken;
    for (const Column& c : to.columns) {
        into << QLatin1String(c.name);
        taken << (QLatin1String(c.name) == newColumn ? value : QString::fromLatin1(c.name));
    }
    return createTable(to, d, temporary)
           + QStringLiteral("INSERT INTO %1 (%2)\n  SELECT %3 FROM %4;\n")
                 .arg(temporary, into.join(QStringLiteral(", ")), taken.join(QStringLiteral(", ")),
                      QLatin1String(from.name))
           + QStringLiteral("DROP TABLE %1;\nALTER TABLE %2 RENAME TO %1;\n").arg(QLatin1String(from.name), temporary);
}

// The tables, in the order the first version made them.
const Table kVersionTable{"VEMORA_ESQUEMA", {{"VERSION", Type::Integer, 0, kNotNull}}, {}};

const Table kCompanies{"GN_EMPRE",
                       {{"COD_EMPR", Type::SmallInt, 0, kNotNull},
                        {"INI_EMPR", Type::Char, 10, kNotNull},
                        {"NOM_EMPR", Type::Char, 80, kNotNull},
                        {"BMP_REPO", Type::Blob},
                        {"NIT_EMPR", Type::Double, 0, kNotNull},
                        {"PAI_EMPR", Type::SmallInt}},
                       {"COD_EMPR"}};

const Table kPrototypes{"NM_TPROT",
                        {{"COD_EMPR", Type::SmallInt, 0, kNotNull},
                         {"COD_PROT", Type::SmallInt, 0, kNotNull},
                         {"NOM_PROT", Type::Char, 40},
                         {"TIP_PROT", Type::Char, 1, kNotNull}},
                        {"COD_EMPR", "COD_PROT"}};

const Table kIndemnityTypes{"NM_TINDE",
                            {{"COD_EMPR", Type::SmallInt, 0, kNotNull},
                             {"NOM_TIND", Type::Char, 40},
                             {"COD_TIND", Type::SmallInt, 0, kNotNull}},
                            {"COD_EMPR", "COD_TIND"}};

const Table kParameters{"NM_PINDE",
                        {{"ACT_USUA", Type::Char, 8, kNotNull},
                         {"ACT_HORA", Type::Timestamp, 0, kNotNull},
                         {"ACT_ESTA", Type::Char, 1, kNotNull},
                         {"COD_EMPR", Type::SmallInt, 0, kNotNull},
                         {"PRO_BASE", Type::SmallInt},
                         {"LIM_SMLV", Type::SmallInt, 0, kNotNull},
                         {"POR_RETE", Type::Double},
                         {"FEC_UNO1", Type::Timestamp},
                         {"FEC_DOS2", Type::Timestamp},
                         {"PRO_REBO", Type::SmallInt, 0, kNotNull},
                         {"CAS_CONT", Type::Integer},
                         {"DES_DIAN", Type::Char, 1}},
                        {"COD_EMPR"}};

const Table kRanges{"NM_PDIND",
                    {{"ACT_USUA", Type::VarChar, 8, kNotNull},
                     {"ACT_HORA", Type::Timestamp, 0, kNotNull},
                     {"ACT_ESTA", Type::VarChar, 1, kNotNull},
                     {"COD_EMPR", Type::SmallInt, 0, kNotNull},
                     {"INF_ANOS", Type::Double, 0, kNotNull},
                     {"SUP_ANOS", Type::Double, 0, kNotNull},
                     {"INF_SMLV", Type::Double, 0, kNotNull},
                     {"SUP_SMLV", Type::Double, 0, kNotNull},
                     {"COD_RANG", Type::SmallInt, 0, kNotNull},
                     {"RAN_FECH", Type::SmallInt},
                     {"RMT_PDIN", Type::Integer, 0, kNotNull}},
                    {"COD_EMPR", "INF_ANOS", "SUP_ANOS", "INF_SMLV", "SUP_SMLV", "COD_RANG"}};
const Index kRangeNumbers{"NM_PDIND_RMT", "NM_PDIND", {"RMT_PDIN"}, true};

const Table kUsers{"GN_USUAR",
                   {{"COD_USUA", Type::VarChar, 8, kNotNull},
                    {"NOM_USUA", Type::VarChar, 60, kNotNull},
                    {"CLA_USUA", Type::VarChar, 255, kNotNull},
                    {"TIP_USUA", Type::VarChar, 2, kNotNull},
                    {"EST_USUA", Type::Char, 1, kNotNull}},
                   {"COD_USUA"}};

const Table kCompanyGrants{"GN_UEMPR",
                           {{"COD_USUA", Type::VarChar, 8, kNotNull}, {"COD_EMPR", Type::SmallInt, 0, kNotNull}},
                           {"COD_USUA", "COD_EMPR"}};

const Table kPrograms{
    "GN_PROGR", {{"NOM_PROG", Type::VarChar, 40, kNotNull}, {"PAT_PROG", Type::VarChar, 255, kNotNull}}, {"NOM_PROG"}};

const Table kProgramGrants{"GN_UPROG",
                           {{"COD_USUA", Type::VarChar, 8, kNotNull}, {"NOM_PROG", Type::VarChar, 40, kNotNull}},
                           {"COD_USUA", "NOM_PROG"}};

// Notes as the first version kept them, then with their company in the
// key, like the records they are written on.
const Table kNotesFirst{"GN_NOTAS",
                        {{"FOR_NOTA", Type::VarChar, 40, kNotNull},
                         {"CAM_NOTA", Type::VarChar, 40, kNotNull},
                         {"LLA_NOTA", Type::VarChar, 200, kNotNull},
                         {"TEX_NOTA", Type::VarChar, 4000},
                         {"ACT_USUA", Type::VarChar, 8, kNotNull},
                         {"ACT_HORA", Type::Timestamp, 0, kNotNull}},
                        {"FOR_NOTA", "CAM_NOTA", "LLA_NOTA"}};
const Table kNotes{"GN_NOTAS",
                   {{"FOR_NOTA", Type::VarChar, 40, kNotNull},
                    {"CAM_NOTA", Type::VarChar, 40, kNotNull},
                    {"LLA_NOTA", Type::VarChar, 200, kNotNull},
                    {"COD_EMPR", Type::SmallInt, 0, kNotNull},
                    {"TEX_NOTA", Type::VarChar, 4000},
                    {"ACT_USUA", Type::VarChar, 8, kNotNull},
                    {"ACT_HORA", Type::Timestamp, 0, kNotNull}},
                   {"FOR_NOTA", "CAM_NOTA", "LLA_NOTA", "COD_EMPR"}};

// The change history of the logged providers: one row per changed field,
// numbered by the server. Its index follows the numbering, so a change of
// many records appends to it instead of touching every page of an index by
// record key; a record's history is found among its company's and table's,
// newest first.
const Table kHistory{"GN_HISTO",
                     {{"NUM_HIST", Type::Integer, 0, kNotNull},
                      {"COD_EMPR", Type::SmallInt},
                      {"TAB_HIST", Type::VarChar, 40, kNotNull},
                      {"LLA_HIST", Type::VarChar, 200, kNotNull},
                      {"OPE_HIST", Type::Char, 1, kNotNull},
                      {"CAM_HIST", Type::VarChar, 40, kNotNull},
                      {"ANT_HIST", Type::VarChar, 4000},
                      {"NUE_HIST", Type::VarChar, 4000},
                      {"ACT_USUA", Type::VarChar, 8, kNotNull},
                      {"ACT_HORA", Type::Timestamp, 0, kNotNull}},
                     {"NUM_HIST"}};
const Index kHistoryByTable{"GN_HISTO_TABLA", "GN_HISTO", {"COD_EMPR", "TAB_HIST", "NUM_HIST"}};

// PostgreSQL's own objects: the date-time domain, and VEMORA_CONCESION,
// the companies an open transaction was granted, keyed on its transaction
// id, which row-level security reads; its rows are written inside that
// transaction and never outlive it in meaning.
const char* const kPostgresOwn = R"SQL(CREATE DOMAIN VEMORA_FECHA_HORA AS DOUBLE PRECISION;
CREATE TABLE VEMORA_CONCESION (
  XID XID8 NOT NULL,
  COD_EMPR SMALLINT NOT NULL
);
CREATE INDEX VEMORA_CONCESION_XID ON VEMORA_CONCESION (XID, COD_EMPR);
)SQL";

QString firstVersion(Dialect d)
{
    QString sql = d == Dialect::Postgres ? QString::fromLatin1(kPostgresOwn) : QString();
    for (const Table* t : {&kVersionTable, &kCompanies, &kPrototypes, &kIndemnityTypes, &kParameters, &kRanges})
        sql += createTable(*t, d);
    sql += createIndex(kRangeNumbers);
    for (const Table* t : {&kUsers, &kCompanyGrants, &kPrograms, &kProgramGrants, &kNotesFirst})
        sql += createTable(*t, d);
    return sql + QStringLiteral("INSERT INTO VEMORA_ESQUEMA (VERSION) VALUES (0);\n");
}

// Notes get a company in their key (0 for those kept so far); the change
// history begins.
QString secondVersion(Dialect d)
{
    return rebuildTable(kNotesFirst, kNotes, QStringLiteral("COD_EMPR"), QStringLiteral("0"), d)
           + createTable(kHistory, d) + createIndex(kHistoryByTable);
}

// A counter of each user's changes of company grants, kept by the store
// itself on every insert, update or delete of GN_UEMPR (by the admin
// commands or by hand), so that a session re-reads its grants only when
// the counter it read last has moved. Derived data: a copy of a store
// leaves it out and lets the triggers count the grants it copies.
const Table kGrantChanges{
    "GN_UCAMB", {{"COD_USUA", Type::VarChar, 8, kNotNull}, {"NUM_CAMB", Type::Integer, 0, kNotNull}}, {"COD_USUA"}};

QString countChange(const char* row)
{
    return QStringLiteral("INSERT INTO GN_UCAMB (COD_USUA, NUM_CAMB) VALUES (%1.COD_USUA, 1) "
                          "ON CONFLICT (COD_USUA) DO UPDATE SET NUM_CAMB = GN_UCAMB.NUM_CAMB + 1;")
        .arg(QLatin1String(row));
}

QString thirdVersion(Dialect d)
{
    QString sql = createTable(kGrantChanges, d);
    if (d == Dialect::Sqlite) {
        const struct
        {
            const char* name;
            const char* event;
            std::vector<const char*> rows;
        } triggers[] = {{"GN_UEMPR_ALTA", "INSERT", {"NEW"}},
                        {"GN_UEMPR_CAMBIO", "UPDATE", {"OLD", "NEW"}},
                        {"GN_UEMPR_BAJA", "DELETE", {"OLD"}}};
        for (const auto& t : triggers) {
            sql += QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON GN_UEMPR BEGIN\n")
                       .arg(QLatin1String(t.name), QLatin1String(t.event));
            for (const char* row : t.rows)
                sql += QStringLiteral("  ") + countChange(row) + QLatin1Char('\n');
            sql += QStringLiteral("END;\n");
        }
        return sql;
    }
    // A transaction's grants as one row holding the companies, not a row
    // a company: a call writes one row whatever the user was granted, and
    // row-level security reads them as one array the planner can match
    // against the index.
    sql += QStringLiteral("DELETE FROM VEMORA_CONCESION;\n"
                          "DROP INDEX VEMORA_CONCESION_XID;\n"
                          "ALTER TABLE VEMORA_CONCESION ALTER COLUMN COD_EMPR TYPE SMALLINT[] USING ARRAY[COD_EMPR];\n"
                          "ALTER TABLE VEMORA_CONCESION RENAME COLUMN COD_EMPR TO EMPRESAS;\n"
                          "CREATE INDEX VEMORA_CONCESION_XID ON VEMORA_CONCESION (XID);\n");
    return sql
           + QStringLiteral("CREATE FUNCTION VEMORA_CAMBIO_CONCESION() RETURNS TRIGGER LANGUAGE plpgsql AS $$\n"
                            "BEGIN\n"
                            "  IF TG_OP <> 'DELETE' THEN\n    %1\n  END IF;\n"
                            "  IF TG_OP <> 'INSERT' THEN\n    %2\n  END IF;\n"
                            "  RETURN NULL;\n"
                            "END\n$$;\n"
                            "CREATE TRIGGER GN_UEMPR_CAMBIO AFTER INSERT OR UPDATE OR DELETE ON GN_UEMPR\n"
                            "  FOR EACH ROW EXECUTE FUNCTION VEMORA_CAMBIO_CONCESION();\n")
                 .arg(countChange("NEW"), countChange("OLD"));
}

using Migration = QString (*)(Dialect);
const Migration kMigrations[] = {firstVersion, secondVersion, thirdVersion};

}   // namespace

QStringList dataTables()
{
    QStringList out;
    for (const Table* t : {&kCompanies, &kPrototypes, &kIndemnityTypes, &kParameters, &kRanges, &kUsers,
                           &kCompanyGrants, &kPrograms, &kProgramGrants, &kNotes, &kHistory})
        out << QLatin1String(t->name);
    return out;
}

int latestSchemaVersion() { return int(std::size(kMigrations)); }

QString migrationScript(int version, Dialect dialect)
{
    return version >= 0 && version < latestSchemaVersion() ? kMigrations[version](dialect) : QString();
}

}   // namespace appserver::store
