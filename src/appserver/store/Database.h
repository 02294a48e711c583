#pragma once
#include "AppServerCoreExport.h"
#include "AppServerTypes.h"
#include "Schema.h"
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>
#include <exception>
#include <vector>

namespace appserver::store {

// A failure of the store. Callers tell a refused duplicate key and a
// statement stopped for its time from other failures, whichever store it is.
class APPSERVER_CORE_EXPORT StoreError : public AppServerError
{
public:
    // internals: the message holds the library's own text (English) and may
    // name files, sockets or databases of the server; for its log and its
    // operator, never for a client.
    explicit StoreError(const QString& message, bool internals = false) : AppServerError(message), internals_(internals)
    {}
    ~StoreError() override;
    bool holdsInternals() const { return internals_; }
    virtual bool isUniqueViolation() const = 0;
    virtual bool isInterrupt() const = 0;

private:
    bool internals_;
};

// One statement of a store with '?' placeholders, prepared once and run
// again with new values. Values are read as the field type asks, so that a
// date-time stored as a number still comes back as its day count, and a
// blank-padded text the way the client wrote it.
class APPSERVER_CORE_EXPORT Statement
{
public:
    virtual ~Statement();

    virtual void bind(int index, const QVariant& value) = 0;   // 1-based
    void bindAll(const QVector<QVariant>& values);
    virtual bool step() = 0;   // true on a row
    virtual void reset() = 0;   // also clears the bindings

    virtual int columnCount() const = 0;
    virtual QString columnName(int col) const = 0;
    // The column's declared type when the store knows it without the origin
    // table (empty otherwise: the origin column's type applies, or the values').
    virtual QString declaredType(int col) const = 0;
    virtual QString originTable(int col) const = 0;   // empty for an expression
    virtual QString originColumn(int col) const = 0;
    virtual bool isNull(int col) const = 0;
    virtual QVariant value(int col, FieldType type) const = 0;
    virtual QVariant naturalValue(int col) const = 0;   // by the stored value's own kind
    // Appends the value, read as the type asks, to a packet's column of that
    // type. A store that can hand over its bytes as they are does so here.
    virtual void appendTo(int col, FieldType type, ColumnStore& out) const { out.append(value(col, type)); }
    // Sends this write (a statement without rows) with its bindings and
    // does not wait for its answer, on a store whose Database::queuesWrites():
    // what came of it is read from Database::takeQueuedWrites under tag.
    virtual void queue(int tag);
    // What the value takes in a data packet beyond its cell: a text as
    // UTF-16 (twice its UTF-8 bytes at most), a blob as its bytes.
    virtual qint64 packetBytes(int col) const = 0;

    // A reader's description of the columns for a provider, kept with the
    // prepared statement, whose columns stay what they are: valid while
    // the store's schema is the one it was made from
    // (Database::schemaGeneration).
    struct KeptColumns
    {
        const void* provider = nullptr;
        QString providerName;
        quint64 schema = 0;
        QVector<ColumnDef> columns;
        std::vector<bool> typed;
    };
    KeptColumns& keptColumns() { return keptColumns_; }

private:
    KeptColumns keptColumns_;
};

// What came of a write sent without waiting for its answer.
struct QueuedWrite
{
    int tag = 0;   // the sender's
    bool ran = false;   // false: never run, as a write queued before it failed
    int changes = 0;   // rows it touched
    std::exception_ptr error;   // its failure (a StoreError), null when it ran
    bool duplicateKey = false;   // the failure is a refused duplicate key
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

// A connection to the store the providers, writes and methods of the
// application server run on: an SQLite file or a PostgreSQL database, with
// the same tables and the same meaning.
class APPSERVER_CORE_EXPORT Database
{
public:
    virtual ~Database();

    virtual Dialect dialect() const = 0;
    // Trusted statements of the server's own (the schema, fixtures): no
    // parameters, no results.
    virtual void execScript(const QString& sql) = 0;

    // A prepared statement kept for reuse, reset and unbound.
    virtual Statement& cached(const QString& sql) = 0;
    // A statement of the cache, bound, that a store able to pipeline sends
    // with the next statement, in its round trip, its rows kept until it is
    // stepped; on the others it runs when stepped. Its rows are of that
    // moment, not of the step.
    virtual void sendWithNext(Statement& st) { Q_UNUSED(st) }
    // Runs one statement of the cache with the values bound in order.
    void run(const QString& sql, const QVector<QVariant>& values);
    virtual int changes() const = 0;   // rows the last INSERT, UPDATE or DELETE touched

    // Whether writes of the open transaction can go out without waiting
    // for their answers, many in one round trip (Statement::queue). Any
    // other call waits for them first; a failed one aborts the transaction,
    // so that the calls after it fail and it never commits.
    virtual bool queuesWrites() const { return false; }
    // Waits for the writes queued, and tells what came of each, in the
    // order sent, since the last time it was asked.
    virtual std::vector<QueuedWrite> takeQueuedWrites() { return {}; }
    // A point of the open transaction, queued as a write, and the way back
    // to it: whatever was written since is undone, and a transaction that
    // failed since goes on.
    virtual void queueSavepoint();
    virtual void rollbackToSavepoint();

    // Columns of a table, with the declared types the SQLite store gives
    // them (CHAR(n), VARCHAR(n), SMALLINT, INTEGER, DOUBLE PRECISION,
    // TIMESTAMP, BLOB or BYTEA); cached. Null when there is no such table.
    virtual const TableInfo* tableInfo(const QString& table) = 0;
    // Drops what the connection knows of the tables, after their DDL ran.
    virtual void forgetSchema() = 0;
    // Changes whenever the connection forgets what it knew of the tables,
    // so that what was derived from them is known to be stale.
    quint64 schemaGeneration() const { return schemaGeneration_; }

    // Around a migration (see Migrations.h): what must be set before its
    // transaction, and the store's own rules, set again inside it once the
    // tables stand at version.
    virtual void prepareSchemaChange() {}
    virtual void schemaChanged(int version) { Q_UNUSED(version) }

    // A transaction that writes. Writers of one store go one at a time, so
    // that numbers taken as the highest plus one are never taken twice.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;   // nothing when no transaction is open

    // The rows of a call that reads only. A store that enforces the grants
    // itself needs a transaction for them; the others read as they are.
    virtual void beginRead() {}
    virtual void endRead() {}
    // The rows of a reading that must see every table as of one moment (a
    // copy, a backup) while writers go on; ended by rollback().
    virtual void beginSnapshot() = 0;
    // Lets the open transaction reach the rows of these companies, on a
    // store that enforces the grants itself (the server checks them all
    // the same).
    virtual void grantCompanies(const QSet<int>& companies) { Q_UNUSED(companies) }
    // All of them, for the administration's work on every company's rows.
    virtual void grantEveryCompany() {}

    // The next number of a column the server numbers across the whole
    // table, inside the writing transaction: the highest plus one where the
    // connection sees every row; a sequence where it sees only some.
    virtual qint64 nextNumber(const QString& table, const QString& column);

    // Brings the connection back to a clean state after a call that may
    // have failed half way (a statement stepping, a transaction open);
    // false when it cannot be trusted again.
    virtual bool recover() = 0;
    // Whether an idle connection still reaches its store, told without a
    // round trip: false once the other end has closed it (a restarted
    // server, a terminated backend).
    virtual bool isAlive() { return true; }

protected:
    void schemaForgotten() { ++schemaGeneration_; }

private:
    quint64 schemaGeneration_ = 1;
};

// What a writer is told when the other writers of the store kept it
// waiting past its bound.
APPSERVER_CORE_EXPORT QString writersBusyText();

// Rolls back unless committed: a store's Database, or a bare connection
// with the same begin, commit and rollback.
template <class Connection>
class TransactionGuard
{
public:
    explicit TransactionGuard(Connection& db) : db_(db) { db_.begin(); }
    ~TransactionGuard()
    {
        if (!open_)
            return;
        try {
            db_.rollback();
        } catch (...) {
            // The connection reports the first error; one that fails to roll
            // back is not trusted again (Database::recover).
        }
    }
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;
    void commit()
    {
        db_.commit();
        open_ = false;
    }

private:
    Connection& db_;
    bool open_ = true;
};

using Transaction = TransactionGuard<Database>;

// The transaction of one reading call, where the store needs one.
class APPSERVER_CORE_EXPORT ReadScope
{
public:
    explicit ReadScope(Database& db) : db_(db) { db_.beginRead(); }
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    Database& db_;
};

}   // namespace appserver::store
