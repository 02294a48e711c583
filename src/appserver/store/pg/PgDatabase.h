#pragma once
#include "Database.h"
#include "PgDb.h"
#include "PgMigrations.h"
#include <QHash>
#include <memory>
#include <utility>

namespace appserver::store::pg {

class PgDatabase;

// '?' placeholders as PostgreSQL's $1, $2...; a '?' inside quotes stays.
QString numberedPlaceholders(const QString& sql);

// The current row of a PostgreSQL result, read as the store interface reads
// rows. The columns' origins come from the catalogue of the connection.
class PgRowReader : public Statement
{
public:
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

protected:
    explicit PgRowReader(PgDatabase& catalog) : catalog_(catalog) {}
    // The result whose columns describe the statement (before it ran) and
    // the one whose row is current.
    virtual const PgResult& described() const = 0;
    virtual const PgResult& rows() const = 0;
    virtual int row() const = 0;

    PgDatabase& catalog_;

private:
    // What each column of the current result is, asked of libpq once a
    // result instead of for every value.
    struct ColumnKind
    {
        bool binary = false, number = false, text = false, bytes = false;
        unsigned type = 0;   // its OID
    };
    const ColumnKind& kindOf(int col) const;
    mutable const void* kindsFor_ = nullptr;
    mutable std::vector<ColumnKind> kinds_;
};

// A statement of the server's own, prepared once on its connection. Its
// rows in a read transaction come through a cursor of its own, a batch at a
// time, so that a large result is never whole in memory; elsewhere (writes,
// a writer's reads) it runs as prepared.
class PgStatement final : public PgRowReader
{
public:
    PgStatement(PgDatabase& db, const QByteArray& name, const QString& sql);

    void bind(int index, const QVariant& value) override;
    bool step() override;
    void reset() override;
    void queue(int tag) override;
    // Queued on the connection to go out with the next statement; its rows
    // are read from what came back.
    void sendWithNext();

private:
    const PgResult& described() const override { return description_; }
    const PgResult& rows() const override { return result_; }
    int row() const override { return row_; }

    PgDatabase& db_;
    QByteArray name_;
    QByteArray text_;   // with $n placeholders, for the cursor
    PgResult description_;
    PgResult result_{nullptr};
    QVector<QVariant> params_;
    int paramCount_ = 0;
    bool binaryRows_ = false;   // every column one PgResult reads in binary
    bool executed_ = false;
    bool cursor_ = false;   // rows read through the cursor
    bool awaited_ = false;   // sent with the next statement, its result not yet come
    quint64 runs_ = 0;   // so that a result queued by an earlier run is not taken for this one's
    quint64 declaredIn_ = 0;   // the transaction the cursor was declared in
    // The statement with a bound on its rows, prepared beside it: a result
    // within the bound comes whole in one prepared run, planned once, and
    // needs no cursor.
    enum class Probe { Untried, Ready, None };
    Probe probe_ = Probe::Untried;
    std::vector<QVector<QVariant>> overflowed_;   // the latest parameters whose rows went past the bound
    bool openWithProbe(const QVector<QVariant>& params);
    int row_ = -1;
};

// A PostgreSQL database as the application server's store. Writers take
// one lock of the database for their transaction, as SQLite's one writer;
// every call's transaction is granted its session's companies, since the
// client tables hold only the rows of granted companies for any role.
class PgDatabase final : public Database
{
public:
    explicit PgDatabase(const QString& uri, const PgAccessRoles& roles = {});
    // On a connection of the caller's, which outlives this.
    explicit PgDatabase(PgDb& connection, const PgAccessRoles& roles = {});
    ~PgDatabase() override;

    PgDb& connection() { return db_; }

    Dialect dialect() const override { return Dialect::Postgres; }
    void execScript(const QString& sql) override { db_.execScript(sql); }
    void forgetSchema() override;
    // The roles, grants and row-level security, and the numbering sequences.
    void prepareSchemaChange() override;
    void schemaChanged(int version) override;

    Statement& cached(const QString& sql) override;
    void sendWithNext(Statement& st) override { static_cast<PgStatement&>(st).sendWithNext(); }
    int changes() const override { return changes_; }
    void setChanges(int n) { changes_ = n; }
    bool queuesWrites() const override { return true; }
    std::vector<QueuedWrite> takeQueuedWrites() override { return db_.takeQueuedWrites(); }
    void queueSavepoint() override { db_.queueSavepoint(); }
    void rollbackToSavepoint() override { db_.rollbackToSavepoint(); }
    const TableInfo* tableInfo(const QString& table) override;

    void begin() override;
    void commit() override;
    void rollback() override;
    void beginRead() override;
    void beginSnapshot() override;
    void endRead() override;
    void grantCompanies(const QSet<int>& companies) override;
    void grantEveryCompany() override { db_.grantEveryCompany(); }
    bool recover() override;
    bool isAlive() override { return db_.isAlive(); }
    // Row-level security hides the rows of other companies from the
    // highest-plus-one: a sequence per numbered column, made with the schema.
    qint64 nextNumber(const QString& table, const QString& column) override;

    // The table and column a result column comes from (empty for an
    // expression), from the catalogue; cached.
    std::pair<QString, QString> origin(unsigned tableOid, int column);
    // Whether the open transaction only reads, so that its statements may
    // read their rows through cursors.
    bool inReadTransaction() const { return reading_; }

private:
    std::unique_ptr<PgDb> own_;
    PgDb& db_;
    PgAccessRoles roles_;
    QByteArray statementPrefix_;   // unique on the connection, which others may share
    QHash<QString, std::shared_ptr<PgStatement>> statements_;
    QHash<QString, std::shared_ptr<TableInfo>> tables_;
    QHash<quint64, std::pair<QString, QString>> origins_;
    int changes_ = 0;
    bool reading_ = false;
};

}   // namespace appserver::store::pg
