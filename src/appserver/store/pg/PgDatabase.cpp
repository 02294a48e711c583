#include "PgDatabase.h"
#include "Schema.h"
#include "PgMigrations.h"
#include "PgTypes.h"
#include <QList>
#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace appserver::store::pg {

namespace {
// How long a writer waits for the writers' lock, as the SQLite store's
// writers wait for the file's.
constexpr int kWriterLockWaitMs = 5000;

QByteArray nextStatementPrefix()
{
    static std::atomic<quint64> databases{0};
    return "v" + QByteArray::number(++databases) + "_";
}
}   // namespace

QString numberedPlaceholders(const QString& sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    // The quote character we are inside, or null. A doubled quote closes and reopens, so it needs
    // no case of its own: a = ? AND b = 'it''s ?' AND c = ? gets $1 and $2, and the quoted mark
    // stays.
    QChar quote;
    int n = 0;
    for (QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out += c;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out += c;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++n);
        } else {
            out += c;
        }
    }
    return out;
}

int PgRowReader::columnCount() const { return described().columnCount(); }
// Unquoted names come folded to lower case; the store's names are upper.
QString PgRowReader::columnName(int col) const { return described().columnName(col).toUpper(); }
QString PgRowReader::declaredType(int) const { return {}; }

QString PgRowReader::originTable(int col) const
{
    return catalog_.origin(described().tableOid(col), described().tableColumn(col)).first;
}

QString PgRowReader::originColumn(int col) const
{
    return catalog_.origin(described().tableOid(col), described().tableColumn(col)).second;
}

bool PgRowReader::isNull(int col) const { return rows().isNull(row(), col); }
QVariant PgRowReader::value(int col, FieldType type) const { return rows().value(row(), col, type); }
QVariant PgRowReader::naturalValue(int col) const { return rows().naturalValue(row(), col); }

// A binary row's numbers and texts go into the column as they are: no
// QString, no QVariant, no parse of their text.
const PgRowReader::ColumnKind& PgRowReader::kindOf(int col) const
{
    const PgResult& r = rows();
    if (kindsFor_ != r.identity() || kinds_.size() != std::size_t(r.columnCount())) {
        kinds_.assign(std::size_t(r.columnCount()), {});
        for (int i = 0; i < r.columnCount(); ++i)
            kinds_[std::size_t(i)] = {r.isBinary(i), r.isNumberColumn(i), r.isTextColumn(i), r.isBytesColumn(i),
                                      r.typeOid(i)};
        kindsFor_ = r.identity();
    }
    return kinds_[std::size_t(col)];
}

void PgRowReader::appendTo(int col, FieldType type, ColumnStore& out) const
{
    const PgResult& r = rows();
    const int at = row();
    if (r.isNull(at, col)) {
        out.appendNull();
        return;
    }
    const ColumnKind& kind = kindOf(col);
    if (kind.binary) {
        const char* v = r.data(at, col);
        switch (type) {
        case FieldType::Int16:
        case FieldType::Int32:
            if (const auto i = binaryInt32(kind.type, v))
                return out.appendInt(*i);
            return out.appendInt(r.integer(at, col));
        case FieldType::Float:
        case FieldType::DateTime:
            if (const auto d = binaryNumber(kind.type, v))
                return out.appendDouble(*d);
            return out.appendDouble(r.number(at, col));
        case FieldType::Blob:
            if (kind.bytes)
                return out.appendBlob(v, std::size_t(r.length(at, col)));
            break;
        case FieldType::String:
            if (kind.text)
                return out.appendUtf8(v, std::size_t(unpaddedLength(kind.type, v, r.length(at, col))));
            break;
        }
    }
    out.append(r.value(at, col, type));
}

qint64 PgRowReader::packetBytes(int col) const
{
    const ColumnKind& kind = kindOf(col);
    if (kind.number || rows().isNull(row(), col))
        return 0;
    if (kind.bytes)   // as text, two hex characters a byte
        return kind.binary ? rows().length(row(), col) : rows().length(row(), col) / 2;
    return 2 * qint64(rows().length(row(), col));
}

namespace {
// Rows held at a time by a statement read through its cursor: a few
// megabytes of ranges at most, and a round trip per batch small beside them.
constexpr int kCursorBatchRows = 8192;
// A result of at most this many rows is read without a cursor, whose
// DECLARE is parsed and planned on every run.
constexpr int kProbeRows = 1000;
// The parameters remembered whose rows went past the bound: those runs go
// to the cursor at once, without reading the bound's rows first.
constexpr std::size_t kOverflowsKept = 16;

QByteArray probeName(const QByteArray& name) { return name + "_acotada"; }

bool isPlainSelect(const QByteArray& sql) { return sql.trimmed().left(7).toUpper() == "SELECT " && !sql.contains(';'); }
}   // namespace

// The bounded statement is prepared outside any transaction, so that one it
// cannot take is only left unused; inside one, it waits for a later run.
// Its run goes out with what is queued, as the cursor's would: more rows
// than the bound, and the cursor reads them all from the start.
bool PgStatement::openWithProbe(const QVector<QVariant>& params)
{
    PgDb& c = db_.connection();
    if (probe_ == Probe::Untried && isPlainSelect(text_)) {
        const QByteArray bounded =
            "SELECT * FROM (" + text_ + ") AS vemora_filas LIMIT " + QByteArray::number(kProbeRows + 1);
        switch (c.prepareAside(probeName(name_), bounded)) {
        case PgDb::Aside::Prepared: probe_ = Probe::Ready; break;
        case PgDb::Aside::Refused: probe_ = Probe::None; break;
        case PgDb::Aside::NotNow: break;
        }
    } else if (probe_ == Probe::Untried) {
        probe_ = Probe::None;
    }
    if (probe_ != Probe::Ready || std::find(overflowed_.begin(), overflowed_.end(), params) != overflowed_.end())
        return false;
    result_ = c.execPreparedInRead(probeName(name_), params, binaryRows_);
    if (result_.rowCount() <= kProbeRows)
        return true;
    result_ = PgResult(nullptr);
    if (overflowed_.size() >= kOverflowsKept)
        overflowed_.erase(overflowed_.begin());
    overflowed_.push_back(params);
    return false;
}

PgStatement::PgStatement(PgDatabase& db, const QByteArray& name, const QString& sql)
    : PgRowReader(db),
      db_(db),
      name_(name),
      text_(numberedPlaceholders(sql).toUtf8()),
      description_(db.connection().prepare(name, QString::fromUtf8(text_)))
{
    paramCount_ = description_.paramCount();
    binaryRows_ = true;
    for (int i = 0; i < description_.columnCount(); ++i)
        binaryRows_ = binaryRows_ && PgDb::canReadBinary(description_.typeOid(i));
}

void PgStatement::bind(int index, const QVariant& value)
{
    // Indexes start at 1. Binding 3 first leaves 1 and 2 as empty values, which are sent as NULL.
    if (params_.size() < index)
        params_.resize(index);
    params_[index - 1] = value;
}

void PgStatement::sendWithNext()
{
    QVector<QVariant> params = params_;
    params.resize(std::max(int(params.size()), paramCount_));
    result_ = PgResult(nullptr);
    executed_ = true;
    awaited_ = true;
    cursor_ = false;
    row_ = -1;
    const quint64 run = ++runs_;
    db_.connection().queueRead(name_, params, binaryRows_, [this, run](PgResult&& r) {
        if (run != runs_)
            return;
        result_ = std::move(r);
        awaited_ = false;
    });
}

bool PgStatement::step()
{
    if (awaited_) {
        db_.connection().sendQueued();
        // A transaction ended before it went out takes it along.
        if (awaited_)
            throw PgError(QStringLiteral("Una sentencia encolada no llegó a enviarse a PostgreSQL."), QString());
    }
    if (!executed_) {
        QVector<QVariant> params = params_;
        params.resize(std::max(int(params.size()), paramCount_));
        PgDb& c = db_.connection();
        result_ = PgResult(nullptr);
        cursor_ = description_.columnCount() > 0 && db_.inReadTransaction();
        if (cursor_ && openWithProbe(params)) {
            cursor_ = false;
        } else if (cursor_) {
            // The cursor is the statement's own: one left open by an earlier
            // run in this transaction is closed in the same round trip.
            const bool open = declaredIn_ == c.transactionSerial();
            result_ = c.openCursor(name_, text_, params, open, kCursorBatchRows, binaryRows_);
            declaredIn_ = c.transactionSerial();
        } else {
            result_ = c.execPrepared(name_, params, binaryRows_);
        }
        executed_ = true;
        row_ = -1;
        db_.setChanges(result_.columnCount() == 0 ? result_.affectedRows() : 0);
    }
    if (row_ + 1 < result_.rowCount()) {
        ++row_;
        return true;
    }
    if (cursor_ && result_.rowCount() == kCursorBatchRows) {
        result_ = PgResult(nullptr);   // the batch read goes before the next comes
        result_ = db_.connection().fetchCursor(name_, kCursorBatchRows, binaryRows_);
        row_ = -1;
        if (result_.rowCount() > 0) {
            row_ = 0;
            return true;
        }
    }
    return false;
}

// A statement with rows is never queued: they would have nowhere to go.
void PgStatement::queue(int tag)
{
    if (description_.columnCount() > 0)
        throw std::logic_error("a statement with rows is queued");
    QVector<QVariant> params = params_;
    params.resize(std::max(int(params.size()), paramCount_));
    db_.connection().queuePrepared(name_, params, tag);
}

// The cursor stays open until its transaction ends or the statement runs
// again in it: a CLOSE of its own would cost a round trip.
void PgStatement::reset()
{
    ++runs_;
    awaited_ = false;
    executed_ = false;
    cursor_ = false;
    row_ = -1;
    params_.clear();
    result_ = PgResult(nullptr);
}

PgDatabase::PgDatabase(const QString& uri, const PgAccessRoles& roles)
    : own_(std::make_unique<PgDb>(uri)), db_(*own_), roles_(roles), statementPrefix_(nextStatementPrefix())
{}

PgDatabase::PgDatabase(PgDb& connection, const PgAccessRoles& roles)
    : db_(connection), roles_(roles), statementPrefix_(nextStatementPrefix())
{}

PgDatabase::~PgDatabase() = default;

Statement& PgDatabase::cached(const QString& sql)
{
    auto it = statements_.find(sql);
    if (it == statements_.end())
        it = statements_.insert(sql, std::make_shared<PgStatement>(
                                         *this, statementPrefix_ + QByteArray::number(statements_.size() + 1), sql));
    PgStatement& s = **it;
    s.reset();
    return s;
}

const TableInfo* PgDatabase::tableInfo(const QString& table)
{
    const QString key = table.toUpper();
    if (auto it = tables_.constFind(key); it != tables_.constEnd())
        return it->get();
    auto info = std::make_shared<TableInfo>();
    info->name = key;
    info->columns = db_.tableColumns(table);
    // Not cached, so a table created later is found.
    if (info->columns.empty())
        return nullptr;
    tables_.insert(key, info);
    return info.get();
}

// The prepared statements stay: PostgreSQL plans them again when their
// tables change.
void PgDatabase::forgetSchema()
{
    schemaForgotten();
    tables_.clear();
    origins_.clear();
}

// The writers' lock is there before the first transaction of the migration
// takes it.
void PgDatabase::prepareSchemaChange()
{
    db_.execScript(QStringLiteral("CREATE TABLE IF NOT EXISTS VEMORA_ESCRITURA ()"));
}

// The access rules are those of the latest schema (its grants table and
// policies); a store short of it is one on its way there, which gets them
// when it arrives.
void PgDatabase::schemaChanged(int version)
{
    if (version >= latestSchemaVersion())
        applyAccessRules(db_, roles_);
}

// Writers take the lock of a table no client role has a privilege on, so
// that no client query can hold it (an advisory key could be taken by
// anyone), and wait for it a bounded time. It goes out with the
// transaction's first statement, whose call tells a lock not had in time
// (PgConnection says it as the writers' busy text).
void PgDatabase::begin()
{
    reading_ = false;
    db_.begin();
    db_.beginWith("SET LOCAL lock_timeout = " + QByteArray::number(kWriterLockWaitMs));
    db_.beginWith("LOCK TABLE VEMORA_ESCRITURA IN EXCLUSIVE MODE");
}

void PgDatabase::commit()
{
    reading_ = false;
    db_.commit();
}

void PgDatabase::rollback()
{
    reading_ = false;
    if (db_.inTransaction())
        db_.rollback();
}

void PgDatabase::beginRead()
{
    db_.beginRead();
    reading_ = true;
}

// Every statement of it sees the rows as they were at its first.
void PgDatabase::beginSnapshot()
{
    db_.execScript(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"));
    db_.transactionBegun();
    reading_ = true;
}

void PgDatabase::endRead() { rollback(); }

void PgDatabase::grantCompanies(const QSet<int>& companies)
{
    QList<int> list(companies.cbegin(), companies.cend());
    std::sort(list.begin(), list.end());
    db_.grantCompanies(list);
}

bool PgDatabase::recover()
{
    if (!db_.isOpen())
        return false;
    try {
        rollback();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

qint64 PgDatabase::nextNumber(const QString& table, const QString& column)
{
    // Sequences do not follow rollbacks, so an abandoned transaction leaves a gap in the numbers.
    Statement& s = cached(QStringLiteral("SELECT nextval(?::regclass)"));
    s.bind(1, numberSequence(table, column));
    s.step();
    const qint64 n = s.value(0, FieldType::Float).toLongLong();
    s.reset();
    return n;
}

std::pair<QString, QString> PgDatabase::origin(unsigned tableOid, int column)
{
    if (tableOid == 0 || column <= 0)
        return {};
    // Column numbers fit in 16 bits: table 16384, column 3 gives 1073741827. A lookup that finds
    // nothing is cached as well.
    const quint64 key = (quint64(tableOid) << 16) | quint64(column);
    if (auto it = origins_.constFind(key); it != origins_.constEnd())
        return *it;
    const PgResult r = db_.exec(QStringLiteral("SELECT upper(c.relname), upper(a.attname) FROM pg_class c "
                                               "JOIN pg_attribute a ON a.attrelid = c.oid "
                                               "WHERE c.oid = $1 AND a.attnum = $2"),
                                {qint64(tableOid), column});
    const std::pair<QString, QString> o =
        r.rowCount() ? std::make_pair(r.text(0, 0), r.text(0, 1)) : std::pair<QString, QString>();
    origins_.insert(key, o);
    return o;
}

}   // namespace appserver::store::pg
