#pragma once
#include "Database.h"
#include "PgError.h"
#include "PgResult.h"
#include <QString>
#include <exception>
#include <functional>
#include <vector>

struct pg_conn;
struct pg_result;

namespace appserver::store::pg {

// libpq's connection, and the writes sent on it whose answers are not read
// yet (libpq's pipeline mode). The handle is reached only through idle(),
// which reads those answers first, and a rollback's that was not waited
// for: a call that waits for its own answer never reads another's instead,
// and never runs in the middle of a pipeline.
class PgConnection
{
public:
    explicit PgConnection(const QString& uri);   // PgError when it cannot connect
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    pg_conn* idle();
    bool isOpen() const;
    // PostgreSQL's failure of result at what (of the connection when result
    // is null), scrubbed of the password; result is cleared.
    PgError error(pg_result* result, const QString& what) const;

    // Sends one statement without waiting for its answer: send writes it on
    // the handle, in pipeline mode (PQsendQueryParams, PQsendQueryPrepared).
    // Only inside a transaction: each round trip ends in a sync, which
    // would commit a statement outside one.
    // What a write tagged -1 came to is told only when it failed: the
    // statements that go with a transaction's first (its BEGIN, its grant).
    // A statement with rows sent so is a read: keep takes its result, and
    // only its failure is told.
    void queue(const std::function<int(pg_conn*)>& send, int tag, std::function<void(pg_result*)> keep = nullptr);
    bool hasQueued() const { return !inFlight_.empty(); }
    // One more statement after the queued writes, in the same round trip:
    // its result, or the failure of a queued write before it, or its own.
    // With thenRollback, a ROLLBACK follows it in that round trip (skipped
    // by the server when anything before it failed).
    PgResult finish(const std::function<int(pg_conn*)>& send, const QString& what, bool thenRollback = false);
    // What came of the writes queued since the last call, in order.
    std::vector<QueuedWrite> takeQueued();
    // Answers read and not taken yet.
    bool hasUntakenAnswers() const { return !answered_.empty(); }
    // The first queued write that failed, until forgetQueued(): the
    // transaction it ran in is aborted.
    const std::exception_ptr& failure() const { return failure_; }
    // At the end of a transaction, or back at a savepoint of it: the
    // queued writes' answers are read and forgotten, their failure too.
    void forgetQueued();
    // A rollback whose answer the next idle() reads.
    void sendRollback();
    bool rollbackPending() const { return rollbackInFlight_; }

private:
    void settle(pg_result** last = nullptr, bool trailing = false);
    void enterPipeline(const QString& what);
    [[noreturn]] void sendFailed(const QString& what);
    void awaitRollback();

    pg_conn* conn_ = nullptr;
    QString password_;   // scrubbed from every message
    std::vector<int> inFlight_;   // the tags of the writes sent, in order
    std::vector<std::function<void(pg_result*)>> keeps_;   // beside them, of the reads among them
    std::vector<QueuedWrite> answered_;
    std::exception_ptr failure_;
    bool rollbackInFlight_ = false;
};

}   // namespace appserver::store::pg
