#pragma once
#include "SqliteDb.h"
#include <QSet>
#include <QStringList>
#include <vector>

// Query forms a hostile client tries on every table of an SQLite store: the
// tests run them as a table, the fuzz target grows texts from them.
namespace clientQueryForms {

// A table of the store with its columns, named as a query would name it.
struct StoreTable
{
    QString name;
    QStringList columns;
};

// Every table of the store, and the main and the temporary catalogue.
inline std::vector<StoreTable> storeTables(const QString& file)
{
    appserver::store::SqliteDb db(file, appserver::store::SqliteDb::Mode::ReadOnly);
    std::vector<StoreTable> out;
    appserver::store::Statement& names =
        db.cached(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name"));
    QStringList tables;
    while (names.step())
        tables << names.value(0, appserver::FieldType::String).toString();
    names.reset();
    for (const QString& t : tables) {
        StoreTable st{t, {}};
        for (const appserver::store::TableColumn& c : db.tableInfo(t)->columns)
            st.columns << c.name;
        out.push_back(st);
    }
    const QStringList catalogue{"type", "name", "tbl_name", "rootpage", "sql"};
    out.push_back({QStringLiteral("sqlite_schema"), catalogue});
    out.push_back({QStringLiteral("temp.sqlite_schema"), catalogue});
    return out;
}

// Join, common-table, compound and subquery forms over one table, among
// them those of which SQLite tells the authorizer no column.
inline QStringList forms(const StoreTable& t)
{
    QStringList nulls;
    for (int i = 0; i < t.columns.size(); ++i)
        nulls << QStringLiteral("NULL");
    const QString cols = t.columns.join(QStringLiteral(", "));
    const QString first = t.columns.first();
    const QString x = QStringLiteral("WITH x(%1) AS (SELECT %2) ").arg(cols, nulls.join(QStringLiteral(", ")));
    return {
        x + "SELECT * FROM x NATURAL FULL JOIN " + t.name,
        x + "SELECT * FROM " + t.name + " NATURAL FULL JOIN x",
        QStringLiteral("WITH x(%1) AS (SELECT NULL) SELECT * FROM x FULL JOIN %2 USING (%1)").arg(first, t.name),
        QStringLiteral("WITH x(%1) AS (SELECT NULL) SELECT * FROM x FULL OUTER JOIN %2 USING (%1)").arg(first, t.name),
        x + "SELECT * FROM x NATURAL RIGHT JOIN " + t.name,
        QStringLiteral("SELECT * FROM (SELECT 1 AS %1) AS x RIGHT JOIN %2 USING (%1)").arg(first, t.name),
        x + "SELECT * FROM (SELECT * FROM x NATURAL FULL JOIN " + t.name + ")",
        x + "SELECT (SELECT group_concat(" + first + ") FROM x NATURAL FULL JOIN " + t.name + ")",
        x + ", y AS (SELECT * FROM x NATURAL FULL JOIN " + t.name + ") SELECT * FROM y",
        x + "SELECT " + cols + " FROM x UNION ALL SELECT * FROM (SELECT * FROM x NATURAL FULL JOIN " + t.name + ")",
        "SELECT * FROM " + t.name,
        "SELECT COUNT(*) FROM " + t.name,
        "SELECT * FROM NM_PINDE WHERE EXISTS (SELECT 1 FROM " + t.name + ")",
    };
}

// The tables a client query may read (through the company filter).
inline bool isClientTable(const QString& name)
{
    static const QSet<QString> tables{"NM_PINDE", "NM_PDIND", "NM_TPROT", "NM_TINDE", "GN_EMPRE"};
    return tables.contains(name);
}

}   // namespace clientQueryForms
