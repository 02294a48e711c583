#pragma once
#include "AppServerTypes.h"
#include "Database.h"
#include "PgConnection.h"
#include "PgError.h"
#include "PgResult.h"
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;

namespace appserver::store::pg {

// A connection to PostgreSQL, opened from a URI
// (postgresql://user@host:port/db?..., or postgresql:///db?host=/socket/dir).
// Values travel as parameters ($1, $2...), never inside the text. A
// transaction's BEGIN and grants wait to go out with its next statement,
// and a rollback is not waited for: a read costs the round trips of its
// own statements only.
class PgDb
{
public:
    explicit PgDb(const QString& uri);
    ~PgDb();
    PgDb(const PgDb&) = delete;
    PgDb& operator=(const PgDb&) = delete;

    // One statement with its parameters: null, bool, integers, double,
    // text, or bytes (sent as BYTEA).
    PgResult exec(const QString& sql, const QVector<QVariant>& params = {});
    void execScript(const QString& sql);   // trusted statements, no parameters, no results

    // A named prepared statement of this connection ('$n' parameters),
    // and the description of its result columns.
    PgResult prepare(const QByteArray& name, const QString& sql);
    // A statement prepared on the connection outside any transaction (with
    // what waits for the next statement left waiting), where a text it
    // refuses aborts nothing; none is prepared while one is open.
    enum class Aside { Prepared, Refused, NotNow };
    Aside prepareAside(const QByteArray& name, const QByteArray& sql);
    // Rows in binary where binaryRows (see canReadBinary), else as text.
    PgResult execPrepared(const QByteArray& name, const QVector<QVariant>& params, bool binaryRows = false);
    // The same for a statement of a read (see beginRead) whose rows all
    // come in its result: when nothing of the transaction has gone out yet,
    // its ROLLBACK goes in the same round trip, and a later statement of
    // the read begins it again with the same grants, as a statement of a
    // read-committed transaction sees the rows as of its own start anyway.
    PgResult execPreparedInRead(const QByteArray& name, const QVector<QVariant>& params, bool binaryRows = false);
    // Whether PgResult reads a column of this type in binary as it reads
    // its text: the integers, the floating numbers, the texts and BYTEA.
    static bool canReadBinary(unsigned typeOid);

    // A cursor of the open transaction for sql with its parameters, and its
    // first batch of rows: in one round trip with what is queued (the
    // transaction's BEGIN and grants), after closing the cursor of that name
    // first where closeFirst. Then its next batches; a batch short of rows
    // is its last. Rows come in binary where binaryRows.
    PgResult openCursor(const QByteArray& cursor, const QByteArray& sql, const QVector<QVariant>& params,
                        bool closeFirst, int batchRows, bool binaryRows);
    PgResult fetchCursor(const QByteArray& cursor, int batchRows, bool binaryRows);
    // A prepared statement with rows sent with the next one that goes out,
    // in its round trip; keep takes its result once it has come. Never sent
    // when the transaction ends before.
    void queueRead(const QByteArray& name, const QVector<QVariant>& params, bool binaryRows,
                   std::function<void(PgResult&&)> keep);
    // Sends what waits for the next statement now, in one round trip.
    void sendQueued();
    // Changes at every transaction's start and end through this connection,
    // so that a cursor known by it is known to be of the current one.
    quint64 transactionSerial() const { return transactionSerial_; }
    void transactionBegun() { ++transactionSerial_; }
    bool isOpen() const;
    // Open, and not closed by the server while it was idle: what the server
    // sent since (its farewell before it closes) is read without waiting.
    bool isAlive();

    // Writes of the open transaction that go out without waiting for their
    // answers (libpq's pipeline mode), many in one round trip: a prepared
    // statement without rows, tagged by its sender. Every other call waits
    // for their answers first; one that failed aborted the transaction, so
    // that any call but a rollback then fails with its error, and a commit
    // also fails while what came of them is not taken.
    void queuePrepared(const QByteArray& name, const QVector<QVariant>& params, int tag);
    std::vector<QueuedWrite> takeQueuedWrites() { return link_.takeQueued(); }
    // The transaction's point to come back to, queued as a write; back
    // there, the transaction goes on whatever failed since.
    void queueSavepoint();
    void rollbackToSavepoint();

    void begin();
    // A read-committed transaction that only reads, and holds no cursor
    // unless it declares one.
    void beginRead();
    // A statement without results that goes out with the transaction's
    // BEGIN and its first statement, in the same round trip.
    void beginWith(const QByteArray& sql);
    void commit();
    void rollback();
    bool inTransaction();

    // The columns of a table of the current schema, in order, with the
    // declared types the SQLite store would give them (CHAR(n), VARCHAR(n),
    // SMALLINT, INTEGER, DOUBLE PRECISION, TIMESTAMP, BYTEA); empty when
    // there is no such table.
    std::vector<TableColumn> tableColumns(const QString& table);

    // Lets the open transaction see and write the rows of these companies
    // in the tables under row-level security; the grant ends with the
    // transaction (it is keyed on the transaction's own id).
    void grantCompanies(const QList<int>& companies);
    // Every company code there can be: for the owner's own work on all rows
    // (migrations, administration, copies).
    void grantEveryCompany();
    // For the rest of the open transaction, in milliseconds (at least 1).
    void setStatementTimeout(qint64 timeoutMs);

    // Runs one client statement as role, in a read-only transaction that
    // sees only the companies' rows and is cancelled after timeoutMs; the
    // transaction is always rolled back. The connection's own login should
    // own nothing and may do no more than the role itself, since a
    // statement can set its role back to the session's.
    PgResult runReadOnlyAs(const QString& role, const QList<int>& companies, const QString& sql, int timeoutMs);

    // The transaction runReadOnlyAs runs its statement in, for a caller that
    // reads the statement's rows itself (through a cursor): begun with the
    // grants, read only, as role, with the timeout; and its end, which also
    // resets what a statement can leave behind that a rollback does not take
    // back (session locks, settings, prepared statements).
    void beginReadOnlyAs(const QString& role, const QList<int>& companies, int timeoutMs);
    void endReadOnly();

    static QString quoteIdentifier(const QString& name);

private:
    [[noreturn]] void fail(pg_result* result, const QString& what) const;
    PgResult check(pg_result* result, const QString& what) const;
    // The connection for a call that waits for its answer, with the queued
    // writes answered; the failure of one of them, if any, instead.
    pg_conn* ready();
    void abandonReadOnly() noexcept;
    // The statements queued, then the one send sends (if any), in one
    // pipeline: the last one's result, or the first error.
    PgResult pipelined(const std::function<int(pg_conn*)>& send, const QString& what);
    void sendWaiting();
    void forgetTransaction();
    void prepareGrant();
    void queueAfterBegin();
    void grant(const QByteArray& sql, const QVector<QVariant>& params);
    void queueText(const QByteArray& sql, const QVector<QVariant>& params, int tag);

    struct Queued
    {
        Queued(QByteArray sql, QVector<QVariant> params, bool prepared = false, bool binaryRows = false,
               std::function<void(PgResult&&)> keep = {})
            : sql(std::move(sql)),
              params(std::move(params)),
              prepared(prepared),
              binaryRows(binaryRows),
              keep(std::move(keep))
        {}
        QByteArray sql;   // or, with prepared, the statement's name
        QVector<QVariant> params;
        bool prepared = false;
        bool binaryRows = false;
        std::function<void(PgResult&&)> keep;   // of a read's result
    };
    std::vector<Queued> queued_;   // what goes out with the next statement
    bool beginWaiting_ = false;   // the transaction's BEGIN is among them
    PgConnection link_;
    bool granted_ = false;   // the open transaction wrote grants
    bool reading_ = false;   // the open transaction is a plain read (beginRead)
    std::vector<Queued> grants_;   // of the open transaction, to begin it again
    bool grantPrepared_ = false;   // the grant's statement, prepared on first use
    quint64 transactionSerial_ = 0;
    quint64 cursorPlanIn_ = 0;   // the transaction that plans cursors for all rows
};

using PgTransaction = TransactionGuard<PgDb>;

}   // namespace appserver::store::pg
