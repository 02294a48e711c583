#include "ClientQueryProgram.h"
#include "SqliteDb.h"
#include <sqlite3.h>
#include <cstring>

namespace appserver {

namespace {

// Set in an OpenRead's p5 when p2 names a register that holds the root page.
constexpr int kRootPageInRegister = 0x10;

bool opcodeIs(const unsigned char* op, const char* name)
{
    return op && std::strcmp(reinterpret_cast<const char*>(op), name) == 0;
}

}   // namespace

ProgramReads programReads(sqlite3* db, const QString& text)
{
    // The same text behind EXPLAIN compiles to the same program, listed
    // instead of run; what follows the first statement is not compiled.
    store::SqliteStatement explain(db, QStringLiteral("EXPLAIN ") + text);
    sqlite3_stmt* s = explain.handle();
    ProgramReads reads;
    // Columns of EXPLAIN: addr, opcode, p1, p2, p3, p4, p5, comment.
    while (explain.step()) {
        const unsigned char* op = sqlite3_column_text(s, 1);
        const bool write = opcodeIs(op, "OpenWrite");
        if (opcodeIs(op, "OpenRead") || opcodeIs(op, "ReopenIdx") || write) {
            ProgramReads::Cursor c;
            c.rootPage = sqlite3_column_int(s, 3);
            c.database = sqlite3_column_int(s, 4);
            c.rootFromRegister = (sqlite3_column_int(s, 6) & kRootPageInRegister) != 0;
            c.writes = write;
            reads.cursors.push_back(c);
        } else if (op && op[0] == 'V' && op[1] >= 'A' && op[1] <= 'Z') {
            // VOpen, VFilter, VColumn...: the pragma_*, json_each, dbstat
            // and sqlite_dbpage tables read what no root page shows.
            reads.virtualTable = true;
        }
    }
    return reads;
}

QHash<int, QString> tablesByRootPage(sqlite3* db, const QByteArray& schema)
{
    // The schema's name is the server's own, never the client's.
    store::SqliteStatement st(db, QStringLiteral("SELECT rootpage, tbl_name FROM \"%1\".sqlite_schema "
                                                 "WHERE rootpage > 0")
                                      .arg(QString::fromUtf8(schema)));
    QHash<int, QString> tables;
    while (st.step())
        tables.insert(sqlite3_column_int(st.handle(), 0), st.value(1, FieldType::String).toString().toUpper());
    return tables;
}

int databaseIndex(sqlite3* db, const QByteArray& schema)
{
    store::SqliteStatement st(db, QStringLiteral("SELECT seq FROM pragma_database_list WHERE name = ?"));
    st.bind(1, QString::fromUtf8(schema));
    return st.step() ? sqlite3_column_int(st.handle(), 0) : -1;
}

}   // namespace appserver
