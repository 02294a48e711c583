#include "PgDb.h"
#include "PgTypes.h"
#include "ValueKind.h"
#include <libpq-fe.h>
#include <QLocale>
#include <QStringList>
#include <poll.h>
#include <stdexcept>
#include <utility>

namespace appserver::store::pg {

PgDb::PgDb(const QString& uri) : link_(uri) {}

PgDb::~PgDb() = default;

void PgDb::fail(pg_result* result, const QString& what) const { throw link_.error(result, what); }

PgResult PgDb::check(pg_result* result, const QString& what) const
{
    // A null result means that libpq could not send the command or had no memory, and counts as a
    // fatal error.
    const ExecStatusType s = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
        fail(result, what);
    return PgResult(result);
}

pg_conn* PgDb::ready()
{
    pg_conn* c = link_.idle();
    if (link_.failure())
        std::rethrow_exception(link_.failure());
    return c;
}

namespace {
// libpq reads statements and text parameters up to their first NUL: a text
// with one would reach the database cut short, meaning something else than
// what the server checked. Refused instead.
QByteArray cText(const QString& text, const char* what)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains('\0'))
        throw PgError(QStringLiteral("PostgreSQL no admite el carácter NUL en %1.").arg(QLatin1String(what)),
                      QString());
    return bytes;
}

// Parameters as libpq takes them: text, except bytes (BYTEA, binary).
struct PgParams
{
    explicit PgParams(const QVector<QVariant>& params);
    int count() const { return int(values.size()); }
    std::vector<QByteArray> data;
    // These point into data, so the object must live until the call that sends it has returned.
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<Oid> types;
};

PgParams::PgParams(const QVector<QVariant>& params)
    : data(params.size()),
      values(params.size(), nullptr),
      lengths(params.size(), 0),
      formats(params.size(), 0),
      types(params.size(), 0)
{
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        if (v.isNull())
            continue;
        switch (valueKind(v)) {
        case ValueKind::Bytes:
            data[i] = v.toByteArray();
            formats[i] = 1;
            types[i] = kByteaOid;
            break;
        case ValueKind::Boolean: data[i] = v.toBool() ? "true" : "false"; break;
        case ValueKind::Real: {
            // The shortest text the server reads back as the same double.
            const double d = v.toDouble();
            data[i] = std::isnan(d)   ? QByteArray("NaN")
                      : std::isinf(d) ? QByteArray(d > 0 ? "Infinity" : "-Infinity")
                                      : QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
            break;
        }
        default: data[i] = cText(v.toString(), "un texto"); break;
        }
        values[i] = data[i].constData();
        lengths[i] = int(data[i].size());
    }
}
}   // namespace

// What waits for the next statement goes out first, in the same round trip
// as the writes queued before and the statement itself.
PgResult PgDb::pipelined(const std::function<int(pg_conn*)>& send, const QString& what)
{
    sendWaiting();
    return link_.finish(send, what);
}

void PgDb::queueText(const QByteArray& sql, const QVector<QVariant>& params, int tag)
{
    const PgParams p(params);
    link_.queue(
        [&](pg_conn* c) {
            return PQsendQueryParams(c, sql.constData(), p.count(), p.types.data(), p.values.data(), p.lengths.data(),
                                     p.formats.data(), 0);
        },
        tag);
}

void PgDb::sendWaiting()
{
    for (const Queued& q : std::exchange(queued_, {})) {
        if (!q.prepared) {
            queueText(q.sql, q.params, -1);
            continue;
        }
        const PgParams p(q.params);
        const auto keep = q.keep;
        link_.queue(
            [&](pg_conn* c) {
                return PQsendQueryPrepared(c, q.sql.constData(), p.count(), p.values.data(), p.lengths.data(),
                                           p.formats.data(), q.binaryRows ? 1 : 0);
            },
            -1, keep ? std::function<void(pg_result*)>([keep](pg_result* r) { keep(PgResult(r)); }) : nullptr);
    }
    beginWaiting_ = false;
}

void PgDb::queueRead(const QByteArray& name, const QVector<QVariant>& params, bool binaryRows,
                     std::function<void(PgResult&&)> keep)
{
    queued_.emplace_back(name, params, true, binaryRows, std::move(keep));
}

// What waits for the next statement (a BEGIN, a grant) goes first, in the
// same round trip; tagged -1, it is told only when it fails.
void PgDb::queueAfterBegin()
{
    if (!beginWaiting_ && !link_.hasQueued() && PQtransactionStatus(link_.idle()) == PQTRANS_IDLE)
        throw std::logic_error("a write is queued outside a transaction");
    sendWaiting();
}

void PgDb::queuePrepared(const QByteArray& name, const QVector<QVariant>& params, int tag)
{
    queueAfterBegin();
    const PgParams p(params);
    link_.queue(
        [&](pg_conn* c) {
            return PQsendQueryPrepared(c, name.constData(), p.count(), p.values.data(), p.lengths.data(),
                                       p.formats.data(), 0);
        },
        tag);
}

namespace {
const QByteArray kSavepoint = QByteArrayLiteral("vemora_escrituras");
}   // namespace

void PgDb::queueSavepoint()
{
    queueAfterBegin();
    queueText("SAVEPOINT " + kSavepoint, {}, -1);
}

void PgDb::rollbackToSavepoint()
{
    link_.forgetQueued();
    check(PQexec(link_.idle(), ("ROLLBACK TO SAVEPOINT " + kSavepoint).constData()),
          QStringLiteral("volver al punto de guardado"));
}

void PgDb::sendQueued()
{
    if (queued_.empty())
        return;
    sendWaiting();
    ready();
}

PgResult PgDb::exec(const QString& sql, const QVector<QVariant>& params)
{
    PgParams p(params);
    const QByteArray text = cText(sql, "una sentencia");
    if (!queued_.empty() || link_.hasQueued())
        return pipelined(
            [&](pg_conn* c) {
                return PQsendQueryParams(c, text.constData(), p.count(), p.types.data(), p.values.data(),
                                         p.lengths.data(), p.formats.data(), 0);
            },
            QStringLiteral("ejecutar una sentencia"));
    return check(PQexecParams(ready(), text.constData(), p.count(), p.types.data(), p.values.data(), p.lengths.data(),
                              p.formats.data(), 0),
                 QStringLiteral("ejecutar una sentencia"));
}

// A transaction of which nothing went out yet has nothing the statement
// could depend on: it is prepared beside it, and the BEGIN keeps waiting.
PgResult PgDb::prepare(const QByteArray& name, const QString& sql)
{
    if (!beginWaiting_)
        sendQueued();
    check(PQprepare(ready(), name.constData(), cText(sql, "una sentencia").constData(), 0, nullptr),
          QStringLiteral("preparar una sentencia"));
    return check(PQdescribePrepared(ready(), name.constData()), QStringLiteral("describir una sentencia"));
}

PgDb::Aside PgDb::prepareAside(const QByteArray& name, const QByteArray& sql)
{
    pg_conn* const conn = ready();
    if (link_.hasQueued() || PQtransactionStatus(conn) != PQTRANS_IDLE)
        return Aside::NotNow;
    pg_result* r = PQprepare(conn, name.constData(), sql.constData(), 0, nullptr);
    const bool prepared = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    return prepared ? Aside::Prepared : Aside::Refused;
}

PgResult PgDb::execPrepared(const QByteArray& name, const QVector<QVariant>& params, bool binaryRows)
{
    PgParams p(params);
    if (!queued_.empty() || link_.hasQueued())
        return pipelined(
            [&](pg_conn* c) {
                return PQsendQueryPrepared(c, name.constData(), p.count(), p.values.data(), p.lengths.data(),
                                           p.formats.data(), binaryRows ? 1 : 0);
            },
            QStringLiteral("ejecutar una sentencia"));
    return check(PQexecPrepared(ready(), name.constData(), p.count(), p.values.data(), p.lengths.data(),
                                p.formats.data(), binaryRows ? 1 : 0),
                 QStringLiteral("ejecutar una sentencia"));
}

PgResult PgDb::execPreparedInRead(const QByteArray& name, const QVector<QVariant>& params, bool binaryRows)
{
    if (!reading_ || !beginWaiting_ || link_.hasQueued())
        return execPrepared(name, params, binaryRows);
    const PgParams p(params);
    sendWaiting();
    PgResult r = link_.finish(
        [&](pg_conn* c) {
            return PQsendQueryPrepared(c, name.constData(), p.count(), p.values.data(), p.lengths.data(),
                                       p.formats.data(), binaryRows ? 1 : 0);
        },
        QStringLiteral("ejecutar una sentencia"), true);
    // Ended there: the read goes on as one whose BEGIN and grants wait for
    // its next statement.
    if (PQtransactionStatus(link_.idle()) == PQTRANS_IDLE) {
        ++transactionSerial_;
        queued_ = {{QByteArrayLiteral("BEGIN"), {}}};
        queued_.insert(queued_.end(), grants_.begin(), grants_.end());
        beginWaiting_ = true;
    }
    return r;
}

namespace {
QByteArray fetchText(const QByteArray& cursor, int batchRows)
{
    return "FETCH " + QByteArray::number(batchRows) + " FROM " + cursor;
}
}   // namespace

PgResult PgDb::openCursor(const QByteArray& cursor, const QByteArray& sql, const QVector<QVariant>& params,
                          bool closeFirst, int batchRows, bool binaryRows)
{
    if (closeFirst)
        queued_.push_back({"CLOSE " + cursor, {}});
    // Planned for all of its rows, as the statement run whole is: they are
    // all read, only not all at once.
    if (std::exchange(cursorPlanIn_, transactionSerial_) != transactionSerial_)
        queued_.push_back({"SET LOCAL cursor_tuple_fraction = 1", {}});
    queued_.push_back({"DECLARE " + cursor + " NO SCROLL CURSOR FOR " + sql, params});
    const QByteArray fetch = fetchText(cursor, batchRows);
    return pipelined(
        [&](pg_conn* c) {
            return PQsendQueryParams(c, fetch.constData(), 0, nullptr, nullptr, nullptr, nullptr, binaryRows ? 1 : 0);
        },
        QStringLiteral("ejecutar una sentencia"));
}

PgResult PgDb::fetchCursor(const QByteArray& cursor, int batchRows, bool binaryRows)
{
    sendQueued();
    return check(PQexecParams(ready(), fetchText(cursor, batchRows).constData(), 0, nullptr, nullptr, nullptr, nullptr,
                              binaryRows ? 1 : 0),
                 QStringLiteral("ejecutar una sentencia"));
}

bool PgDb::canReadBinary(unsigned typeOid)
{
    // Types whose binary form the readers above decode. Text has the same bytes in both forms;
    // NUMERIC and BOOLEAN are left to their text form.
    return isIntegerType(typeOid) || isFloatType(typeOid) || isTextType(typeOid) || typeOid == kByteaOid;
}

bool PgDb::isOpen() const { return link_.isOpen(); }

bool PgDb::isAlive()
{
    if (!isOpen())
        return false;
    pg_conn* const conn = link_.idle();
    for (int look = 0; look < 2 && PQstatus(conn) == CONNECTION_OK; ++look) {
        pollfd p{PQsocket(conn), POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, 0) <= 0)
            return true;   // nothing said
        if (p.revents & (POLLRDHUP | POLLHUP | POLLERR))
            return false;
        if (PQconsumeInput(conn) == 0)
            return false;
    }
    return PQstatus(conn) == CONNECTION_OK;
}

void PgDb::execScript(const QString& sql)
{
    sendQueued();
    check(PQexec(ready(), cText(sql, "una sentencia").constData()), QStringLiteral("ejecutar un guion"));
}

void PgDb::begin()
{
    link_.forgetQueued();
    queued_ = {{QByteArrayLiteral("BEGIN"), {}}};
    beginWaiting_ = true;
    forgetTransaction();
}

void PgDb::beginRead()
{
    begin();
    reading_ = true;
}

// What the connection knew of the transaction that ends or begins: the
// grants mean nothing past it.
void PgDb::forgetTransaction()
{
    ++transactionSerial_;
    granted_ = false;
    reading_ = false;
    grants_.clear();
}

void PgDb::beginWith(const QByteArray& sql) { queued_.push_back({sql, {}}); }

// The grants mean nothing past their transaction; they are not kept. A
// transaction that never reached the server has nothing to commit.
void PgDb::commit()
{
    const bool granted = granted_;
    forgetTransaction();
    if (std::exchange(beginWaiting_, false)) {
        queued_.clear();
        return;
    }
    // What came of the queued writes is for their sender to judge first;
    // one that failed aborted the transaction, which must not end as if
    // committed.
    ready();
    if (link_.hasUntakenAnswers())
        throw std::logic_error("a transaction commits with the answers of its queued writes unread");
    if (granted)
        queued_.push_back({QByteArrayLiteral("DELETE FROM VEMORA_CONCESION WHERE XID = pg_current_xact_id()"), {}});
    exec(QStringLiteral("COMMIT"));
}

// Nothing can come of a ROLLBACK worth waiting for: its answer is read
// (or dropped) by the next command.
void PgDb::rollback()
{
    forgetTransaction();
    queued_.clear();
    if (std::exchange(beginWaiting_, false))
        return;
    link_.sendRollback();
}

bool PgDb::inTransaction()
{
    if (beginWaiting_)
        return true;
    // Whatever was open ends with the ROLLBACK on its way: no need to wait
    // for its answer (a connection given back to the pool asks).
    if (link_.rollbackPending())
        return false;
    return PQtransactionStatus(link_.idle()) != PQTRANS_IDLE;
}

QString PgDb::quoteIdentifier(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// From pg_catalog, which every role may read: information_schema shows a
// key only to a role that may do more than read the table.
std::vector<TableColumn> PgDb::tableColumns(const QString& table)
{
    const PgResult r = exec(
        QStringLiteral(
            "SELECT a.attname, format_type(a.atttypid, a.atttypmod), t.typtype = 'd' AND t.typname = 'vemora_fecha_hora', "
            "  a.attnotnull, array_position(i.indkey::int2[], a.attnum) - array_lower(i.indkey::int2[], 1) + 1 "
            "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
            "JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_type t ON t.oid = a.atttypid "
            "LEFT JOIN pg_index i ON i.indrelid = c.oid AND i.indisprimary "
            "WHERE n.nspname = current_schema() AND c.relname = lower($1) AND c.relkind IN ('r', 'p') "
            "  AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"),
        {table});
    std::vector<TableColumn> out;
    for (int i = 0; i < r.rowCount(); ++i) {
        TableColumn c;
        c.name = r.text(i, 0).toUpper();
        const QString type = r.text(i, 1);
        if (r.text(i, 2) == QLatin1String("t"))
            c.declaredType = QStringLiteral("TIMESTAMP");
        else if (type.startsWith(QLatin1String("character varying(")))
            c.declaredType = QStringLiteral("VARCHAR(") + type.mid(18);
        else if (type.startsWith(QLatin1String("character(")))
            c.declaredType = QStringLiteral("CHAR(") + type.mid(10);
        else
            c.declaredType = type.toUpper();
        c.notNull = r.text(i, 3) == QLatin1String("t");
        c.keyOrdinal = r.isNull(i, 4) ? 0 : r.text(i, 4).toInt();
        out.push_back(c);
    }
    return out;
}

namespace {
const char* const kGrantStatement = "vemora_conceder";
const char* const kGrantText = "INSERT INTO VEMORA_CONCESION (XID, EMPRESAS) "
                               "VALUES (pg_current_xact_id(), string_to_array($1, ',')::smallint[])";
}   // namespace

// A statement of the connection, not of a transaction: prepared once, and
// again after a DISCARD ALL.
void PgDb::prepareGrant()
{
    if (grantPrepared_)
        return;
    check(PQprepare(ready(), kGrantStatement, kGrantText, 1, nullptr), QStringLiteral("preparar una sentencia"));
    grantPrepared_ = true;
}

// Waiting with the transaction's BEGIN, prepared so that it is not parsed
// and planned on every call.
void PgDb::grantCompanies(const QList<int>& companies)
{
    QStringList list;
    for (int c : companies)
        list << QString::number(c);
    const QVector<QVariant> params{list.join(QLatin1Char(','))};
    if (!inTransaction()) {
        grant(kGrantText, params);
        return;
    }
    prepareGrant();
    queued_.emplace_back(kGrantStatement, params, true);
    grants_.push_back(queued_.back());
    granted_ = true;
}

void PgDb::grantEveryCompany()
{
    grant(QByteArrayLiteral("INSERT INTO VEMORA_CONCESION (XID, EMPRESAS) "
                            "VALUES (pg_current_xact_id(), ARRAY(SELECT generate_series(-32768, 32767)::smallint))"),
          {});
}

// Inside a transaction it goes out with the next statement.
void PgDb::grant(const QByteArray& sql, const QVector<QVariant>& params)
{
    if (inTransaction()) {
        queued_.push_back({sql, params});
        grants_.push_back(queued_.back());
    } else {
        exec(QString::fromLatin1(sql), params);
    }
    granted_ = true;
}

void PgDb::beginReadOnlyAs(const QString& role, const QList<int>& companies, int timeoutMs)
{
    if (inTransaction())
        throw AppServerError(QStringLiteral("Una consulta del cliente no puede correr dentro de otra transacción."));
    execScript(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"));
    ++transactionSerial_;
    try {
        // The grants are written first, while the transaction may still
        // write; from then on it only reads, whatever role it takes.
        grantCompanies(companies);
        execScript(QStringLiteral("SET TRANSACTION READ ONLY"));
        execScript(QStringLiteral("SET LOCAL ROLE ") + quoteIdentifier(role));
        setStatementTimeout(timeoutMs);
    } catch (...) {
        abandonReadOnly();
        throw;
    }
}

// A command, not set_config: the client-query role may not call that
// function, and a text cannot reach this command.
void PgDb::setStatementTimeout(qint64 timeoutMs)
{
    execScript(QStringLiteral("SET LOCAL statement_timeout = %1").arg(qMax<qint64>(1, timeoutMs)));
}

// As a pooler's reset.
void PgDb::endReadOnly()
{
    forgetTransaction();
    grantPrepared_ = false;   // DISCARD ALL drops it
    queued_.clear();
    beginWaiting_ = false;
    link_.forgetQueued();
    if (inTransaction())
        execScript(QStringLiteral("ROLLBACK"));
    execScript(QStringLiteral("DISCARD ALL"));
}

void PgDb::abandonReadOnly() noexcept
{
    // Called while another exception is being handled; one escaping from here would end the
    // program, as the method is noexcept.
    try {
        endReadOnly();
    } catch (...) {
        // The caller reports the first error; the connection says the rest.
    }
}

PgResult PgDb::runReadOnlyAs(const QString& role, const QList<int>& companies, const QString& sql, int timeoutMs)
{
    beginReadOnlyAs(role, companies, timeoutMs);
    try {
        // Without parameters still a prepared statement, so the text is one
        // statement: nothing can follow it outside the transaction.
        PgResult r = exec(sql, {});
        if (!inTransaction())
            throw PgError(QStringLiteral("Una consulta del cliente no puede terminar su transacción."), QString());
        endReadOnly();
        return r;
    } catch (const PgError& e) {
        abandonReadOnly();
        if (e.isCancelled())
            throw PgError(QStringLiteral("La consulta superó el tiempo límite de %1 ms y se canceló.").arg(timeoutMs),
                          e.sqlState());
        if (e.isReadOnlyViolation())
            throw PgError(QStringLiteral("Una consulta del cliente solo puede leer datos; no se modificó nada."),
                          e.sqlState());
        if (e.isPermissionDenied())
            throw PgError(QStringLiteral("La consulta lee algo que no le está permitido (%1).").arg(e.message()),
                          e.sqlState(), true);
        throw;
    } catch (...) {
        abandonReadOnly();
        throw;
    }
}

}   // namespace appserver::store::pg
