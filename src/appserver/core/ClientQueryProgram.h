#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

struct sqlite3;

namespace appserver {

// What a compiled statement reads, taken from its own program rather than
// from the parser's account of it: each b-tree cursor it opens (database,
// root page) and whether it opens a virtual table.
struct ProgramReads
{
    struct Cursor
    {
        int database = 0;
        int rootPage = 0;
        bool rootFromRegister = false;   // the page is only known when it runs
        bool writes = false;
    };
    std::vector<Cursor> cursors;
    bool virtualTable = false;
};

// The program of the first statement of the text, as EXPLAIN lists it.
// Compiling it asks the connection's authorizer the same questions as the
// statement itself.
ProgramReads programReads(sqlite3* db, const QString& text);

// The tables and indexes of a schema of the connection by root page, each
// under the name of its table (upper case).
QHash<int, QString> tablesByRootPage(sqlite3* db, const QByteArray& schema);

// The position of an attached schema among the connection's databases, as
// a program's cursors number them; -1 when not attached.
int databaseIndex(sqlite3* db, const QByteArray& schema);

}   // namespace appserver
