#include "PgConnection.h"
#include "AppServerTypes.h"
#include <libpq-fe.h>
#include <cstdlib>
#include <utility>

namespace appserver::store::pg {

namespace {

// Writes in flight at most: their answers wait in the socket and in libpq's
// buffer (a few tens of bytes each) until read, so a long delta is read
// back in parts, at a round trip each.
constexpr std::size_t kMaxInFlight = 4096;

constexpr const char* kLockNotAvailable = "55P03";

QString fromUtf8(const char* s) { return QString::fromUtf8(s ? s : "").trimmed(); }

// The password of a URI or key-value text, when it carries one.
QString passwordOf(const QString& uri)
{
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(uri.toUtf8().constData(), &err);
    if (err)
        PQfreemem(err);
    QString password;
    for (PQconninfoOption* o = opts; o && o->keyword; ++o)
        if (qstrcmp(o->keyword, "password") == 0 && o->val)
            password = QString::fromUtf8(o->val);
    PQconninfoFree(opts);
    return password;
}

QString scrubbed(QString message, const QString& password)
{
    if (!password.isEmpty())
        message.replace(password, QStringLiteral("****"));
    return message;
}

}   // namespace

PgError::PgError(const QString& message, const QString& sqlState, bool internals)
    : StoreError(message, internals), state_(sqlState)
{}

PgError::~PgError() = default;

PgConnection::PgConnection(const QString& uri) : password_(passwordOf(uri))
{
    // The URI is expanded as the database name; the encoding is fixed so
    // that every text travels as UTF-8 whatever the server's default.
    const QByteArray u = uri.toUtf8();
    const char* keys[] = {"dbname", "client_encoding", "application_name", nullptr};
    const char* values[] = {u.constData(), "UTF8", "vemora-appserver", nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_)
        throw AppServerError(QStringLiteral("No hay memoria para conectar con PostgreSQL."));
    // Notices (a policy not there yet to drop) are no news for anyone.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    if (PQstatus(conn_) != CONNECTION_OK) {
        const QString reason = scrubbed(fromUtf8(PQerrorMessage(conn_)), password_);
        const QString where =
            QStringLiteral("%1:%2/%3").arg(fromUtf8(PQhost(conn_)), fromUtf8(PQport(conn_)), fromUtf8(PQdb(conn_)));
        PQfinish(conn_);
        conn_ = nullptr;
        throw PgError(QStringLiteral("No se pudo conectar con PostgreSQL en %1: %2").arg(where, reason), QString(),
                      true);
    }
}

PgConnection::~PgConnection()
{
    if (conn_)
        PQfinish(conn_);
}

bool PgConnection::isOpen() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

PgError PgConnection::error(pg_result* result, const QString& what) const
{
    const QString state = result ? QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
    // Only writers wait for a lock within a bound, for the writers' lock:
    // out of time, the store is busy with the others, which a client is told.
    if (state == QLatin1String(kLockNotAvailable)) {
        PQclear(result);
        return PgError(writersBusyText(), state);
    }
    QString reason = result ? fromUtf8(PQresultErrorMessage(result)) : QString();
    if (reason.isEmpty())
        reason = fromUtf8(PQerrorMessage(conn_));
    if (result)
        PQclear(result);
    return PgError(scrubbed(QStringLiteral("Error de PostgreSQL al %1: %2").arg(what, reason), password_), state, true);
}

pg_conn* PgConnection::idle()
{
    settle();
    awaitRollback();
    return conn_;
}

// The synchronous calls of libpq read and drop what an earlier command
// left unread (a rollback not waited for); a pipeline needs it read first.
void PgConnection::awaitRollback()
{
    if (!std::exchange(rollbackInFlight_, false))
        return;
    while (pg_result* r = PQgetResult(conn_))
        PQclear(r);
}

void PgConnection::enterPipeline(const QString& what)
{
    if (!inFlight_.empty())
        return;
    awaitRollback();
    if (PQenterPipelineMode(conn_) != 1)
        throw error(nullptr, what);
}

// What was sent before is answered by the next idle().
void PgConnection::sendFailed(const QString& what)
{
    const PgError e = error(nullptr, what);
    if (inFlight_.empty())
        PQexitPipelineMode(conn_);
    throw e;
}

void PgConnection::queue(const std::function<int(pg_conn*)>& send, int tag, std::function<void(pg_result*)> keep)
{
    if (inFlight_.size() >= kMaxInFlight)
        settle();
    enterPipeline(QStringLiteral("enviar una escritura"));
    if (send(conn_) != 1)
        sendFailed(QStringLiteral("enviar una escritura"));
    inFlight_.push_back(tag);
    keeps_.push_back(std::move(keep));
}

PgResult PgConnection::finish(const std::function<int(pg_conn*)>& send, const QString& what, bool thenRollback)
{
    if (failure_)
        std::rethrow_exception(failure_);
    enterPipeline(what);
    if (send(conn_) != 1)
        sendFailed(what);
    // Not sent, the transaction stays open for the rollback that ends it.
    const bool rollbackSent =
        thenRollback && PQsendQueryParams(conn_, "ROLLBACK", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    pg_result* r = nullptr;
    settle(&r, rollbackSent);
    const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK)
        return PgResult(r);
    if (s == PGRES_PIPELINE_ABORTED && failure_) {
        PQclear(r);
        std::rethrow_exception(failure_);
    }
    throw error(r, what);
}

namespace {
// The results of one statement of a pipeline: the first, those after it
// (none but in single-row mode) dropped up to the null that ends them.
pg_result* resultOf(pg_conn* conn)
{
    pg_result* r = PQgetResult(conn);
    if (r)
        while (pg_result* more = PQgetResult(conn))
            PQclear(more);
    return r;
}
}   // namespace

// After a failure the server skips the rest up to the sync, which ends the
// round trip; last, when given, takes the first result of the statement
// sent after the writes, and trailing says a statement without rows
// followed that one (whether it ran, the transaction's status tells).
void PgConnection::settle(pg_result** last, bool trailing)
{
    if (inFlight_.empty() && !last)
        return;
    std::vector<int> tags;
    tags.swap(inFlight_);
    std::vector<std::function<void(pg_result*)>> keeps;
    keeps.swap(keeps_);
    const bool synced = PQpipelineSync(conn_) == 1;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const int tag = tags[i];
        pg_result* r = synced ? resultOf(conn_) : nullptr;
        const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        QueuedWrite w;
        w.tag = tag;
        if (s == PGRES_TUPLES_OK && keeps[i]) {
            keeps[i](r);
            continue;
        }
        if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) {
            w.ran = true;
            w.changes = std::atoi(PQcmdTuples(r));
            PQclear(r);
        } else if (s == PGRES_PIPELINE_ABORTED) {
            PQclear(r);
        } else {
            w.ran = true;
            const PgError e = error(r, QStringLiteral("ejecutar una sentencia"));
            w.duplicateKey = e.isUniqueViolation();
            w.error = std::make_exception_ptr(e);
            if (!failure_)
                failure_ = w.error;
        }
        if (tag >= 0 || w.error)
            answered_.push_back(std::move(w));
    }
    if (last)
        *last = synced ? resultOf(conn_) : nullptr;
    if (trailing && synced)
        PQclear(resultOf(conn_));
    while (pg_result* r = synced ? PQgetResult(conn_) : nullptr) {
        const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (sync)
            break;
    }
    // Fails only on a connection that is gone, which isOpen() then tells.
    PQexitPipelineMode(conn_);
}

std::vector<QueuedWrite> PgConnection::takeQueued()
{
    settle();
    return std::exchange(answered_, {});
}

void PgConnection::forgetQueued()
{
    settle();
    answered_.clear();
    failure_ = nullptr;
}

void PgConnection::sendRollback()
{
    pg_conn* c = idle();
    forgetQueued();
    if (PQsendQuery(c, "ROLLBACK") != 1)
        throw error(nullptr, QStringLiteral("deshacer una transacción"));
    rollbackInFlight_ = true;
}

}   // namespace appserver::store::pg
