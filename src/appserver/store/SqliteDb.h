#pragma once
#include "AppServerCoreExport.h"
#include "AppServerTypes.h"
#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace appserver::store {

// An error of the SQLite library; the extended result code lets callers
// tell constraint violations from other failures.
class APPSERVER_CORE_EXPORT SqliteError : public AppServerError
{
public:
    SqliteError(const QString& message, int extendedCode);
    ~SqliteError() override;
    int extendedCode() const { return code_; }
    bool isUniqueViolation() const;
    bool isInterrupt() const;   // stopped by a progress handler or sqlite3_interrupt

private:
    int code_;
};

// One prepared statement. Values are read as the field type asks, so that a
// TIMESTAMP stored as an integer still comes back as a day count.
class APPSERVER_CORE_EXPORT Statement
{
public:
    Statement(sqlite3* db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Whatever follows the first statement in the text (blank when one).
    const QString& tail() const { return tail_; }
    bool isReadOnly() const;

    void bind(int index, const QVariant& value);   // 1-based
    void bindAll(const QVector<QVariant>& values);
    bool step();                                    // true on a row
    void reset();                                   // also clears the bindings

    int columnCount() const;
    QString columnName(int col) const;
    QString declaredType(int col) const;            // empty for an expression
    QString originTable(int col) const;             // empty for an expression
    QString originColumn(int col) const;
    bool isNull(int col) const;
    QVariant value(int col, FieldType type) const;
    QVariant naturalValue(int col) const;           // by the stored value's own class

    sqlite3_stmt* handle() const { return stmt_; }

private:
    [[noreturn]] void fail() const;

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    QString tail_;
};

struct TableColumn
{
    QString name;
    QString declaredType;
    bool notNull = false;
    int keyOrdinal = 0;   // position in the primary key, 0 when not part of it
};

struct TableInfo
{
    QString name;
    std::vector<TableColumn> columns;
    int indexOf(const QString& column) const;   // letter case ignored; -1 when absent
};

// A connection to an SQLite file. ReadWrite makes a missing file, readable
// and writable by its owner only whatever the umask; an existing file keeps
// its mode, and SQLite's -wal, -shm and -journal files take the file's.
class APPSERVER_CORE_EXPORT SqliteDb
{
public:
    enum class Mode { ReadWrite, ReadOnly };
    SqliteDb(const QString& file, Mode mode);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    sqlite3* handle() const { return db_; }
    const QString& file() const { return file_; }

    void exec(const QString& sql);   // one or more statements, no results
    // A prepared statement kept for reuse, reset and unbound.
    Statement& cached(const QString& sql);
    // Runs one statement of the cache with the values bound in order.
    void run(const QString& sql, const QVector<QVariant>& values);
    int changes() const;

    // Columns of a table of the main database; cached until the schema moves.
    const TableInfo* tableInfo(const QString& table);
    void forgetSchema();

    void begin();
    void commit();
    void rollback();

private:
    sqlite3* db_ = nullptr;
    QString file_;
    QHash<QString, std::shared_ptr<Statement>> statements_;
    QHash<QString, std::shared_ptr<TableInfo>> tables_;
};

// Rolls back unless committed.
class APPSERVER_CORE_EXPORT Transaction
{
public:
    explicit Transaction(SqliteDb& db);
    ~Transaction();
    void commit();

private:
    SqliteDb& db_;
    bool open_ = true;
};

} // namespace appserver::store
