#pragma once
#include "AppServerCoreExport.h"
#include "AppServerTypes.h"
#include "Database.h"
#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <mutex>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace appserver::store {

// An error of the SQLite library; the extended result code lets callers
// tell constraint violations from other failures.
class APPSERVER_CORE_EXPORT SqliteError : public StoreError
{
public:
    SqliteError(const QString& message, int extendedCode, bool internals = false);
    ~SqliteError() override;
    int extendedCode() const { return code_; }
    bool isUniqueViolation() const override;
    bool isInterrupt() const override;   // stopped by a progress handler or sqlite3_interrupt

private:
    int code_;
};

// One prepared statement of an SQLite connection.
class APPSERVER_CORE_EXPORT SqliteStatement final : public Statement
{
public:
    SqliteStatement(sqlite3* db, const QString& sql);
    ~SqliteStatement() override;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Whatever follows the first statement in the text (blank when one).
    const QString& tail() const { return tail_; }
    bool isReadOnly() const;

    void bind(int index, const QVariant& value) override;
    bool step() override;
    void reset() override;

    int columnCount() const override;
    QString columnName(int col) const override;
    QString declaredType(int col) const override;
    QString originTable(int col) const override;
    QString originColumn(int col) const override;
    bool isNull(int col) const override;
    QVariant value(int col, FieldType type) const override;
    QVariant naturalValue(int col) const override;
    void appendTo(int col, FieldType type, ColumnStore& out) const override;
    qint64 packetBytes(int col) const override;

    sqlite3_stmt* handle() const { return stmt_; }

private:
    [[noreturn]] void fail() const;

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    QString tail_;
    std::vector<char> utf8_;   // a text value's bytes until SQLite has copied them
};

// A connection to an SQLite file. ReadWrite makes a missing file, readable
// and writable by its owner only whatever the umask; an existing file keeps
// its mode, and SQLite's -wal, -shm and -journal files take the file's.
class APPSERVER_CORE_EXPORT SqliteDb final : public Database
{
public:
    enum class Mode { ReadWrite, ReadOnly };
    SqliteDb(const QString& file, Mode mode);
    ~SqliteDb() override;
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    sqlite3* handle() const { return db_; }
    const QString& file() const { return file_; }

    // Takes the group's and others' access from a store file and from
    // SQLite's files beside it, before a password hash goes in (a file
    // made by other means, or copied, may have kept them).
    static void restrictToOwner(const QString& file);

    void exec(const QString& sql);   // one or more statements, no results
    Dialect dialect() const override { return Dialect::Sqlite; }
    void execScript(const QString& sql) override { exec(sql); }
    Statement& cached(const QString& sql) override;
    int changes() const override;

    // Columns of a table of the main database; cached until the schema moves.
    const TableInfo* tableInfo(const QString& table) override;
    void forgetSchema() override;
    void prepareSchemaChange() override;

    void begin() override;
    void commit() override;
    void rollback() override;
    void beginSnapshot() override;
    bool recover() override;
    // A copy of the whole file, made by SQLite's online backup while other
    // connections read and write, into file (new, or empty).
    void backupTo(const QString& file);

private:
    void releaseWriterTurn();

    sqlite3* db_ = nullptr;
    QString file_;
    QHash<QString, std::shared_ptr<SqliteStatement>> statements_;
    QHash<QString, std::shared_ptr<TableInfo>> tables_;
    std::shared_ptr<std::timed_mutex> writers_;   // of this file, in this process
    bool holdsWriterTurn_ = false;
};

}   // namespace appserver::store
