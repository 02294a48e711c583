#include "PgDb.h"
#include <libpq-fe.h>
#include <QStringList>
#include <cmath>

namespace appserver::store::pg {

namespace {

constexpr Oid kByteaOid = 17;

QString fromUtf8(const char* s)
{
    return QString::fromUtf8(s ? s : "").trimmed();
}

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

} // namespace

PgError::PgError(const QString& message, const QString& sqlState)
    : AppServerError(message)
    , state_(sqlState)
{
}

PgError::~PgError() = default;

PgResult::PgResult(pg_result* result)
    : res_(result)
{
}

PgResult::~PgResult()
{
    if (res_)
        PQclear(res_);
}

PgResult::PgResult(PgResult&& other) noexcept
    : res_(std::exchange(other.res_, nullptr))
{
}

PgResult& PgResult::operator=(PgResult&& other) noexcept
{
    if (this != &other) {
        if (res_)
            PQclear(res_);
        res_ = std::exchange(other.res_, nullptr);
    }
    return *this;
}

int PgResult::rowCount() const { return PQntuples(res_); }
int PgResult::columnCount() const { return PQnfields(res_); }
QString PgResult::columnName(int col) const { return QString::fromUtf8(PQfname(res_, col)); }
int PgResult::affectedRows() const { return QByteArray(PQcmdTuples(res_)).toInt(); }
bool PgResult::isNull(int row, int col) const { return PQgetisnull(res_, row, col) != 0; }
QString PgResult::text(int row, int col) const { return QString::fromUtf8(PQgetvalue(res_, row, col)); }

QVariant PgResult::value(int row, int col, FieldType type) const
{
    if (isNull(row, col))
        return {};
    const char* v = PQgetvalue(res_, row, col);
    switch (type) {
    case FieldType::Int16:
    case FieldType::Int32:
        return QVariant(QByteArray(v).toInt());
    case FieldType::Float:
    case FieldType::DateTime:
        return QVariant(QByteArray(v).toDouble());
    case FieldType::Blob: {
        size_t n = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &n);
        if (!bytes)
            throw AppServerError(QStringLiteral("No hay memoria para leer un valor binario de PostgreSQL."));
        QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(n));
        PQfreemem(bytes);
        return QVariant(out);
    }
    case FieldType::String:
        break;
    }
    return QVariant(QString::fromUtf8(v, PQgetlength(res_, row, col)));
}

PgDb::PgDb(const QString& uri)
    : password_(passwordOf(uri))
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
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    if (PQstatus(conn_) != CONNECTION_OK) {
        const QString reason = scrubbed(fromUtf8(PQerrorMessage(conn_)), password_);
        const QString where = QStringLiteral("%1:%2/%3")
                                  .arg(fromUtf8(PQhost(conn_)), fromUtf8(PQport(conn_)), fromUtf8(PQdb(conn_)));
        PQfinish(conn_);
        conn_ = nullptr;
        throw PgError(QStringLiteral("No se pudo conectar con PostgreSQL en %1: %2").arg(where, reason), QString());
    }
}

PgDb::~PgDb()
{
    if (conn_)
        PQfinish(conn_);
}

void PgDb::fail(pg_result* result, const QString& what) const
{
    const QString state = result ? QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
    QString reason = result ? fromUtf8(PQresultErrorMessage(result)) : QString();
    if (reason.isEmpty())
        reason = fromUtf8(PQerrorMessage(conn_));
    if (result)
        PQclear(result);
    throw PgError(scrubbed(QStringLiteral("Error de PostgreSQL al %1: %2").arg(what, reason), password_), state);
}

PgResult PgDb::check(pg_result* result, const QString& what) const
{
    const ExecStatusType s = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
        fail(result, what);
    return PgResult(result);
}

PgResult PgDb::exec(const QString& sql, const QVector<QVariant>& params)
{
    const int n = int(params.size());
    std::vector<QByteArray> data(n);
    std::vector<const char*> values(n, nullptr);
    std::vector<int> lengths(n, 0);
    std::vector<int> formats(n, 0);
    std::vector<Oid> types(n, 0);
    for (int i = 0; i < n; ++i) {
        const QVariant& v = params[i];
        if (v.isNull())
            continue;
        switch (v.typeId()) {
        case QMetaType::QByteArray:
            data[i] = v.toByteArray();
            formats[i] = 1;
            types[i] = kByteaOid;
            break;
        case QMetaType::Bool:
            data[i] = v.toBool() ? "true" : "false";
            break;
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            data[i] = std::isnan(d) ? QByteArray("NaN")
                      : std::isinf(d) ? QByteArray(d > 0 ? "Infinity" : "-Infinity")
                                      : QByteArray::number(d, 'g', 17);
            break;
        }
        default:
            data[i] = v.toString().toUtf8();
            break;
        }
        values[i] = data[i].constData();
        lengths[i] = int(data[i].size());
    }
    return check(PQexecParams(conn_, sql.toUtf8().constData(), n, types.data(), values.data(), lengths.data(),
                              formats.data(), 0),
                 QStringLiteral("ejecutar una sentencia"));
}

void PgDb::execScript(const QString& sql)
{
    check(PQexec(conn_, sql.toUtf8().constData()), QStringLiteral("ejecutar un guion"));
}

void PgDb::begin()
{
    execScript(QStringLiteral("BEGIN"));
    granted_ = false;
}

// The grants mean nothing past their transaction; they are not kept.
void PgDb::commit()
{
    if (granted_)
        exec(QStringLiteral("DELETE FROM VEMORA_CONCESION WHERE XID = pg_current_xact_id()"));
    execScript(QStringLiteral("COMMIT"));
    granted_ = false;
}

void PgDb::rollback()
{
    granted_ = false;
    execScript(QStringLiteral("ROLLBACK"));
}

bool PgDb::inTransaction() const
{
    return PQtransactionStatus(conn_) != PQTRANS_IDLE;
}

QString PgDb::quoteIdentifier(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

std::vector<TableColumn> PgDb::tableColumns(const QString& table)
{
    const PgResult r = exec(QStringLiteral(
        "SELECT c.column_name, c.data_type, c.character_maximum_length, c.domain_name, c.is_nullable, "
        "  (SELECT k.ordinal_position FROM information_schema.table_constraints t "
        "     JOIN information_schema.key_column_usage k ON k.constraint_schema = t.constraint_schema "
        "      AND k.constraint_name = t.constraint_name "
        "   WHERE t.constraint_type = 'PRIMARY KEY' AND t.table_schema = c.table_schema "
        "     AND t.table_name = c.table_name AND k.column_name = c.column_name) "
        "FROM information_schema.columns c "
        "WHERE c.table_schema = current_schema() AND c.table_name = lower($1) ORDER BY c.ordinal_position"),
        {table});
    std::vector<TableColumn> out;
    for (int i = 0; i < r.rowCount(); ++i) {
        TableColumn c;
        c.name = r.text(i, 0).toUpper();
        const QString type = r.text(i, 1);
        const QString size = r.text(i, 2);
        if (r.text(i, 3) == QLatin1String("vemora_fecha_hora"))
            c.declaredType = QStringLiteral("TIMESTAMP");
        else if (type == QLatin1String("character"))
            c.declaredType = QStringLiteral("CHAR(%1)").arg(size);
        else if (type == QLatin1String("character varying"))
            c.declaredType = QStringLiteral("VARCHAR(%1)").arg(size);
        else
            c.declaredType = type.toUpper();
        c.notNull = r.text(i, 4) == QLatin1String("NO");
        c.keyOrdinal = r.isNull(i, 5) ? 0 : r.text(i, 5).toInt();
        out.push_back(c);
    }
    return out;
}

void PgDb::grantCompanies(const QList<int>& companies)
{
    QStringList list;
    for (int c : companies)
        list << QString::number(c);
    exec(QStringLiteral("INSERT INTO VEMORA_CONCESION (XID, COD_EMPR) "
                        "SELECT pg_current_xact_id(), unnest(string_to_array($1, ',')::smallint[])"),
         {list.join(QLatin1Char(','))});
    granted_ = true;
}

PgResult PgDb::runReadOnlyAs(const QString& role, const QList<int>& companies, const QString& sql, int timeoutMs)
{
    if (inTransaction())
        throw AppServerError(QStringLiteral("Una consulta del cliente no puede correr dentro de otra transacción."));
    execScript(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"));
    try {
        // The grants are written first, while the transaction may still
        // write; from then on it only reads, whatever role it takes.
        grantCompanies(companies);
        execScript(QStringLiteral("SET TRANSACTION READ ONLY"));
        execScript(QStringLiteral("SET LOCAL ROLE ") + quoteIdentifier(role));
        exec(QStringLiteral("SELECT set_config('statement_timeout', $1, true)"), {QString::number(qMax(1, timeoutMs))});
        // Without parameters still a prepared statement, so the text is one
        // statement: nothing can follow it outside the transaction.
        PgResult r = exec(sql, {});
        if (!inTransaction())
            throw PgError(QStringLiteral("Una consulta del cliente no puede terminar su transacción."), QString());
        rollback();
        forgetSessionState();
        return r;
    } catch (const PgError& e) {
        if (inTransaction())
            PQclear(PQexec(conn_, "ROLLBACK"));
        granted_ = false;
        forgetSessionState();
        if (e.isCancelled())
            throw PgError(QStringLiteral("La consulta superó el tiempo límite de %1 ms y se canceló.").arg(timeoutMs),
                          e.sqlState());
        if (e.isReadOnlyViolation())
            throw PgError(QStringLiteral("Una consulta del cliente solo puede leer datos; no se modificó nada."),
                          e.sqlState());
        if (e.isPermissionDenied())
            throw PgError(QStringLiteral("La consulta lee algo que no le está permitido (%1).").arg(e.message()),
                          e.sqlState());
        throw;
    } catch (...) {
        if (inTransaction())
            PQclear(PQexec(conn_, "ROLLBACK"));
        granted_ = false;
        forgetSessionState();
        throw;
    }
}

// What a statement can leave behind that a rollback does not take back
// (locks of the session, prepared statements) goes, as a pooler's reset.
void PgDb::forgetSessionState()
{
    PQclear(PQexec(conn_, "DISCARD ALL"));
}

PgTransaction::PgTransaction(PgDb& db)
    : db_(db)
{
    db_.begin();
}

PgTransaction::~PgTransaction()
{
    if (open_) {
        try {
            db_.rollback();
        } catch (...) {
        }
    }
}

void PgTransaction::commit()
{
    db_.commit();
    open_ = false;
}

} // namespace appserver::store::pg
