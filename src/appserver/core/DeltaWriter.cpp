/*
 * Applies a client's row changes to one table by way of parameterised SQL. The columns of the
 * table are first matched with those of the delta, and from then on the row steps address a column
 * by its index in columns_. Each change is checked, turned into a statement whose WHERE carries
 * the values the client had read, and counted as a conflict when that statement finds no row. On a
 * store that queues writes, the same row steps run with queueing_ set and the results are judged
 * afterwards; a surprise that needs a closer look rolls back to a savepoint and runs the delta
 * again directly. Statement texts are kept by column index and condition shape, which holds
 * because columns_ has the same order for each delta.
 */
#include "DeltaWriter.h"
#include "ColumnTypes.h"
#include "ValueKind.h"
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <exception>

namespace appserver {

using store::Statement;
using store::StoreError;

namespace {
// Names come from the table's own catalog. They are written unquoted: a
// quoted upper-case name would not match the folded names of other stores.
QString identifier(const QString& name)
{
    // Table and column names cannot be bound as parameters, so they are joined into the
    // statement's text. A name such as COD-EMPR or 2COL throws here, before a statement is built
    // from it.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        throw AppServerError(QStringLiteral("El nombre %1 no es válido en una sentencia.").arg(name));
    return name;
}

// For error messages alone: text is put in quotes so that blanks at its ends can be seen, and
// binary or list content is replaced by a word.
QString shown(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("nulo");
    switch (valueKind(v)) {
    case ValueKind::Text: return QLatin1Char('\'') + v.toString() + QLatin1Char('\'');
    case ValueKind::Boolean: return v.toBool() ? QStringLiteral("verdadero") : QStringLiteral("falso");
    case ValueKind::Bytes: return QStringLiteral("(binario)");
    case ValueKind::List: return QStringLiteral("(lista)");
    default: return v.toString();
    }
}

// Who made a change, on every audited table: the session's user, whatever
// user the client writes there. The column keeps its role, so a stale user
// read by the client still tells of a change made meanwhile.
const ServerValue& sessionUser()
{
    // Captures nothing and reads the user from the context at call time, so one object serves all
    // sessions. It is static because mapColumns keeps its address in Column::stamped.
    static const ServerValue f = [](const WriteContext& ctx) { return QVariant(ctx.session.userCode); };
    return f;
}

// Gives null for a column the client did not send (index -1) and for a row shorter than the
// delta's column list, so callers need no range check. The result is a reference, either into the
// row or to the static null, and lasts no longer than the row does.
const QVariant& at(const Row& r, int i)
{
    static const QVariant null;
    return i >= 0 && i < r.size() ? r[i] : null;
}
}   // namespace

// The database, provider and session are held by reference and must outlive the writer. A
// read-only provider or an unknown table throws here, so the other methods can use table_ without
// testing it.
DeltaWriter::DeltaWriter(store::Database& db, const ProviderDef& provider, const SessionInfo& session)
    : db_(db), provider_(provider), session_(session)
{
    if (!provider_.updatable)
        throw AppServerError(QStringLiteral("El proveedor %1 es de solo lectura.").arg(provider_.name));
    table_ = db_.tableInfo(provider_.table);
    if (!table_)
        throw AppServerError(QStringLiteral("La tabla %1 no existe.").arg(provider_.table));
    tableSqlName_ = identifier(table_->name);
    if (provider_.logged)
        history_.emplace(db_, table_->name, session_);
}

// Runs for each delta, as the client's column list may differ from one to the next. columns_ gets
// one entry per table column in catalog order, whatever the client sent; a delta column with no
// match in the table is simply not written.
void DeltaWriter::mapColumns(const Delta& delta)
{
    deltaWidth_ = int(delta.columns.size());
    columns_.clear();
    for (const store::TableColumn& tc : table_->columns) {
        Column c;
        c.table = &tc;
        c.sqlName = identifier(tc.name);
        // Names match without regard to case. The loop does not stop at a match, so if a name
        // comes twice in the delta the later one counts.
        for (int i = 0; i < delta.columns.size(); ++i)
            if (delta.columns[i].name.compare(tc.name, Qt::CaseInsensitive) == 0)
                c.deltaIndex = i;
        store::DeclaredType t;
        parseDeclaredType(tc.declaredType, t);
        c.type = t.type;
        c.size = t.size;
        c.fixedLength = t.fixedLength;
        c.role = provider_.roleOf(tc.name, tc.keyOrdinal > 0);
        const QString upper = tc.name.toUpper();
        // Looked up by upper-case name. The pointers lead into the provider's own containers, so
        // those must not change while columns_ is in use.
        if (auto it = provider_.serverGiven.constFind(upper); it != provider_.serverGiven.constEnd())
            c.given = &*it;
        // A stamp the provider defines for ACT_USUA goes before the general one, which is the
        // fallback.
        if (auto it = provider_.serverStamped.constFind(upper); it != provider_.serverStamped.constEnd())
            c.stamped = &*it;
        else if (upper == QLatin1String("ACT_USUA"))
            c.stamped = &sessionUser();
        // The column is not yet in columns_, so its size at this point is the index the column is
        // about to get.
        if (provider_.companyKeyed && tc.name.compare(QLatin1String("COD_EMPR"), Qt::CaseInsensitive) == 0)
            companyColumn_ = int(columns_.size());
        columns_.push_back(c);
    }
    // A key the client left out would read as null in each row and turn into IS NULL in the WHERE,
    // so the whole delta is refused before any row is touched.
    for (const Column& c : columns_)
        if (c.role == ProviderRole::Key && c.deltaIndex < 0)
            throw AppServerError(QStringLiteral("Los cambios para la tabla %1 no traen el campo llave %2.")
                                     .arg(table_->name, c.table->name));
    mapDetails();
    if (history_)
        mapHistory();
}

void DeltaWriter::mapHistory()
{
    // The history identifies a record by the table's own key (keyOrdinal), not by the provider's
    // Key role, and the two may differ. The lists are emptied first because this runs again for
    // each delta.
    keyOrder_.clear();
    keyNames_.clear();
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].table->keyOrdinal > 0)
            keyOrder_.push_back(int(i));
        if (columns_[i].table->name.compare(QLatin1String("COD_EMPR"), Qt::CaseInsensitive) == 0)
            historyCompany_ = int(i);
    }
    // Table order need not be key order. With keyOrdinal 2 on column 0 and 1 on column 3,
    // keyOrder_ goes from {0, 3} to {3, 0}; keyNames_ is filled from it afterwards so that names
    // and values stay in step.
    std::sort(keyOrder_.begin(), keyOrder_.end(), [&](int a, int b) {
        return columns_[size_t(a)].table->keyOrdinal < columns_[size_t(b)].table->keyOrdinal;
    });
    for (int i : keyOrder_)
        keyNames_ << columns_[size_t(i)].table->name;
}

QString DeltaWriter::historyKey(const QVector<QVariant>& values) const
{
    // Expects a value for every column of the table, not only those written, since keyOrder_
    // indexes into it directly.
    QVariantList key;
    key.reserve(qsizetype(keyOrder_.size()));
    for (int i : keyOrder_)
        key << values[i];
    return recordKeyText(keyNames_, key);
}

QVariant DeltaWriter::historyCompany(const QVector<QVariant>& values) const
{
    return historyCompany_ >= 0 ? values[historyCompany_] : QVariant();
}

// The row's values as stored now, for the columns asked (indexes into
// columns_); a row that is gone is a conflict.
QVector<QVariant> DeltaWriter::storedValues(const Condition& where, const std::vector<int>& columns)
{
    Statement& s = db_.cached(statementText('R', columns, where.shape));
    s.bindAll(where.binds);
    // The statement is shared through the cache, so it is reset before conflict() throws;
    // otherwise it would stay in the middle of its result.
    if (!s.step()) {
        s.reset();
        conflict();
    }
    QVector<QVariant> out;
    out.reserve(qsizetype(columns.size()));
    for (size_t k = 0; k < columns.size(); ++k)
        out << s.value(int(k), columns_[size_t(columns[k])].type);
    s.reset();
    return out;
}

namespace {
// Two bytes, the low one first: column 300 is stored as 44 and 1, and columnAt gives back 44 | 1
// << 8 = 300. An index must therefore stay below 65536.
void appendColumn(QByteArray& shape, int column) { shape.append(char(column & 0xff)).append(char(column >> 8)); }

// Without the casts to uchar a byte of 128 or more could be negative where char is signed, and
// would spoil the index.
int columnAt(const QByteArray& shape, qsizetype at) { return int(uchar(shape[at])) | int(uchar(shape[at + 1])) << 8; }
}   // namespace

// Reads the shape in steps of three bytes, two for the column and one for the test. Column 0
// tested Equal and column 2 tested IsNull give " WHERE A = ? AND C IS NULL" for a table with
// columns A, B, C. An empty shape gives an empty text, and so a statement without a WHERE.
QString DeltaWriter::whereText(const QByteArray& shape) const
{
    QString where;
    for (qsizetype at = 0; at + 2 < shape.size(); at += 3) {
        const QString& col = columns_[size_t(columnAt(shape, at))].sqlName;
        where += where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ");
        // IS NULL has its own test because "= ?" matches no row when the value is null. It takes
        // no '?', which is why the callers add no bind for it.
        switch (Test(shape[at + 2])) {
        case Test::IsNull: where += col + QStringLiteral(" IS NULL"); break;
        // Blank-padded columns compare without their padding.
        case Test::Trimmed: where += QStringLiteral("RTRIM(") + col + QStringLiteral(") = RTRIM(?)"); break;
        case Test::Equal: where += col + QStringLiteral(" = ?"); break;
        }
    }
    return where;
}

// The key is the kind, two bytes per column, '|' and the condition's shape. An update of columns 2
// and 5 where column 0 is equal gives "UPDATE T SET C = ?, F = ? WHERE A = ?" for a table with
// columns A to F. The reference returned points into texts_ and may not survive the next insertion
// there, so it is to be used at once.
const QString& DeltaWriter::statementText(char kind, const std::vector<int>& columns, const QByteArray& where)
{
    textKey_.resize(0);
    textKey_.append(kind);
    for (int i : columns)
        appendColumn(textKey_, i);
    textKey_.append('|').append(where);
    if (auto it = texts_.constFind(textKey_); it != texts_.constEnd())
        return *it;
    QStringList names;
    // Only an update needs a '?' beside each name; a read lists the bare names.
    for (int i : columns)
        names << columns_[size_t(i)].sqlName + (kind == 'U' ? QStringLiteral(" = ?") : QString());
    QString sql;
    switch (kind) {
    case 'U': sql = QStringLiteral("UPDATE %1 SET %2").arg(tableSqlName_, names.join(QStringLiteral(", "))); break;
    case 'S': sql = QStringLiteral("SELECT 1 FROM ") + tableSqlName_; break;
    case 'R': sql = QStringLiteral("SELECT %1 FROM %2").arg(names.join(QLatin1Char(',')), tableSqlName_); break;
    default: sql = QStringLiteral("DELETE FROM ") + tableSqlName_; break;
    }
    return *texts_.insert(textKey_, sql + whereText(where));
}

// Prepares one lookup per detail table. A link column must have the same name in both tables: it
// is sought in this table for its value and written as it stands in the detail's condition.
void DeltaWriter::mapDetails()
{
    details_.clear();
    for (const DetailTable& dt : provider_.details) {
        Detail d;
        d.def = &dt;
        QStringList conditions;
        for (const QString& name : dt.linkColumns) {
            const int i = table_->indexOf(name);
            if (i < 0)
                throw AppServerError(QStringLiteral("La tabla %1 no tiene el campo %2.").arg(table_->name, name));
            d.links.push_back(i);
            conditions << identifier(name) + QStringLiteral(" = ?");
        }
        // Stops at the first detail row found.
        d.existsSql = QStringLiteral("SELECT 1 FROM %1 WHERE %2")
                          .arg(identifier(dt.table), conditions.join(QStringLiteral(" AND ")));
        details_.push_back(std::move(d));
    }
}

// Called before a delete. The first detail table that still has a row for this record stops it,
// with the refusal text the provider gives for that table.
void DeltaWriter::checkNoDetails(const Row& old) const
{
    for (const Detail& d : details_) {
        Statement& s = db_.cached(d.existsSql);
        for (size_t k = 0; k < d.links.size(); ++k) {
            const Column& c = columns_[size_t(d.links[k])];
            s.bind(int(k) + 1, checked(c, at(old, c.deltaIndex)));
        }
        const bool found = s.step();
        // Reset before the result is acted on, since the throw below would leave the cached
        // statement open.
        s.reset();
        if (found)
            throw AppServerError(d.def->refusal);
    }
}

// A value is written only in the kind its column holds: a text is never
// read as a number, a number never truncated into an integer, and no other
// kind is turned into a text or a blob, so that what is stored is what was
// sent.
QVariant DeltaWriter::checked(const Column& c, const QVariant& v) const
{
    // Null passes for any type; whether the column accepts it is settled by the callers, which
    // gather the missing columns into one message.
    if (v.isNull())
        return QVariant();
    // A provider with a record name gets messages with its own labels; the others name the field
    // and the table.
    const auto invalid = [&] {
        if (!provider_.recordName.isEmpty())
            return AppServerError(QStringLiteral("El valor %1 no es válido para %2.").arg(shown(v), labelOf(c)));
        return AppServerError(QStringLiteral("El valor %1 no es válido para el campo %2 de la tabla %3.")
                                  .arg(shown(v), c.table->name, table_->name));
    };
    switch (c.type) {
    case FieldType::Int16:
    case FieldType::Int32: {
        if (valueKind(v) != ValueKind::Integer)   // a yes/no is no number here
            throw invalid();
        // The upper limit is excluded and the lower one included, as the integer ranges are: for
        // Int16, 32767 and -32768 pass while 32768 throws. The test comes before the conversion to
        // qint32, which would otherwise cut off high bits.
        const double limit = c.type == FieldType::Int16 ? 32768.0 : 2147483648.0;
        const double d = v.toDouble();   // exact within the limits, and past them for any width
        if (d < -limit || d >= limit)
            throw invalid();
        return QVariant(qint32(v.toLongLong()));
    }
    case FieldType::Float:
    // Dates are carried as numbers here, so they share the path of floats. NaN and the infinities
    // are refused.
    case FieldType::DateTime: {
        if (!isNumeric(valueKind(v)))
            throw invalid();
        const double d = v.toDouble();
        if (!std::isfinite(d))
            throw invalid();
        return QVariant(d);
    }
    case FieldType::Blob:
        if (valueKind(v) != ValueKind::Bytes)
            throw invalid();
        return v;
    case FieldType::String: break;
    }
    if (valueKind(v) != ValueKind::Text)
        throw invalid();
    const QString s = v.toString();
    // A size of 0 means no limit. Length is counted in QString's UTF-16 units with trailing blanks
    // included, so with size 3 "ABC" passes and "AB  " throws.
    if (c.size > 0 && s.size() > c.size) {
        const QString limit = c.size == 1 ? QStringLiteral("1 carácter") : QStringLiteral("%1 caracteres").arg(c.size);
        if (!provider_.recordName.isEmpty())
            throw AppServerError(QStringLiteral("El valor de %1 pasa de %2.").arg(labelOf(c), limit));
        throw AppServerError(
            QStringLiteral("El valor del campo %1 de la tabla %2 pasa de %3.").arg(c.table->name, table_->name, limit));
    }
    return v;
}

// A given value goes before a stamped one when a column has both; with neither the result is null.
// What the server function returns goes through the same check as a client's value.
QVariant DeltaWriter::serverValue(const Column& c) const
{
    const WriteContext ctx{db_, session_};
    const ServerValue* f = c.given ? c.given : c.stamped;
    if (!f)
        return QVariant();
    // The length has been checked by the time it is padded, so padding only ever adds: with size
    // 5, "AB" becomes "AB" and three blanks.
    const QVariant v = checked(c, (*f)(ctx));
    // Blank-padded, as the client's own fixed-length field writes it.
    if (c.fixedLength && c.size > 0 && v.typeId() == QMetaType::QString)
        return QVariant(v.toString().leftJustified(c.size, QLatin1Char(' ')));
    return v;
}

void DeltaWriter::checkCompany(const QVariant& company) const
{
    // A missing company is a missing required value, reported as such; an
    // old row without one matches nothing.
    if (companyColumn_ < 0 || (company.isNull() && columns_[size_t(companyColumn_)].table->notNull))
        return;
    // Null is tested first because toInt() would turn it into 0 and look that up as a company.
    if (company.isNull() || !session_.companies.contains(company.toInt()))
        throw AppServerError(
            QStringLiteral("El usuario %1 no tiene acceso a la empresa %2.")
                .arg(session_.userCode, company.isNull() ? QStringLiteral("(vacía)") : company.toString()));
}

// Takes the key as the client read it, so a change to the key itself still finds the row under its
// former key. Shape and binds grow together, and the values must later be bound in this order.
void DeltaWriter::appendKeyCondition(Condition& where, const Row& old) const
{
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        if (c.role != ProviderRole::Key)
            continue;
        QVariant v = checked(c, at(old, c.deltaIndex));
        appendColumn(where.shape, int(i));
        where.shape.append(char(v.isNull() ? Test::IsNull : Test::Equal));
        if (!v.isNull())
            where.binds << std::move(v);
    }
}

// Like the key condition, for one column, except that blank-padded text is compared trimmed on
// both sides: a stored "AB   " matches an old value of "AB".
void DeltaWriter::appendCompared(Condition& where, int column, const QVariant& old) const
{
    const Column& c = columns_[size_t(column)];
    QVariant v = checked(c, old);
    appendColumn(where.shape, column);
    where.shape.append(char(v.isNull() ? Test::IsNull : c.fixedLength ? Test::Trimmed : Test::Equal));
    if (!v.isNull())
        where.binds << std::move(v);
}

QString DeltaWriter::keyText(const Row& values) const
{
    QStringList parts;
    for (const Column& c : columns_)
        if (c.role == ProviderRole::Key)
            parts << c.table->name + QStringLiteral(" = ") + shown(at(values, c.deltaIndex));
    return parts.join(QStringLiteral(", "));
}

QString DeltaWriter::labelOf(const Column& c) const
{
    // Labels are kept by upper-case column name; a column without one goes by its own name.
    return provider_.labels.value(c.table->name.toUpper(), c.table->name);
}

QString DeltaWriter::missingText(const QStringList& labels) const
{
    if (!provider_.recordName.isEmpty())
        return QStringLiteral("Faltan valores requeridos: %1.").arg(labels.join(QStringLiteral(", ")));
    return QStringLiteral("Faltan valores requeridos en la tabla %1: %2.")
        .arg(table_->name, labels.join(QStringLiteral(", ")));
}

// "Ya existe un rango con Año Inicial 1, Año Final 99 y rango 1."
QString DeltaWriter::duplicateText(const Row& values) const
{
    if (provider_.recordName.isEmpty())
        return QStringLiteral("Ya existe un registro en la tabla %1 con %2.").arg(table_->name, keyText(values));
    // The company goes without saying when other keys tell the row.
    const auto keys =
        std::count_if(columns_.begin(), columns_.end(), [](const Column& c) { return c.role == ProviderRole::Key; });
    QStringList parts;
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        // With COD_EMPR and another column as keys only the other is named; when COD_EMPR is the
        // sole key it has to be shown, or the message would name nothing.
        if (c.role == ProviderRole::Key && !(int(i) == companyColumn_ && keys > 1))
            parts << labelOf(c) + QLatin1Char(' ') + shown(at(values, c.deltaIndex));
    }
    QString list = parts.join(QStringLiteral(", "));
    if (parts.size() > 1)
        list = QStringList(parts.mid(0, parts.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" y ")
               + parts.last();
    return QStringLiteral("Ya existe %1 con %2.").arg(provider_.recordName, list);
}

void DeltaWriter::checkRowRule(const QVector<QVariant>& values) const
{
    // Comes before any use of values, because insert passes an empty vector when there is neither
    // a rule nor a history.
    if (!provider_.rowRule)
        return;
    // The rule gets a lookup by column name, not the row itself. A name the table does not have
    // reads as null.
    provider_.rowRule([&](const QString& column) {
        for (size_t i = 0; i < columns_.size(); ++i)
            if (columns_[i].table->name.compare(column, Qt::CaseInsensitive) == 0)
                return values[qsizetype(i)];
        return QVariant();
    });
}

void DeltaWriter::conflict() const
{
    // One text for both cases, since a statement that touched no row does not tell whether the row
    // changed or went.
    throw RecordConflictError(QStringLiteral("El registro fue modificado o eliminado por otro usuario."));
}

Row DeltaWriter::insert(const RowChange& change)
{
    const Row& nv = change.newValues;
    // The company comes first, so that a user without access to it learns nothing more from later
    // messages about the row.
    if (companyColumn_ >= 0)
        checkCompany(checked(columns_[size_t(companyColumn_)], at(nv, columns_[size_t(companyColumn_)].deltaIndex)));
    QStringList names, marks, missing;
    QVector<QVariant> binds;
    // Filled only when the history or a row rule will read it; being empty is what tells the loop
    // below to skip it.
    QVector<QVariant> written(history_ || provider_.rowRule ? qsizetype(columns_.size()) : 0);
    Row result = nv;
    result.resize(deltaWidth_);
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        // What a client sends is checked even where the server puts its own.
        QVariant v = c.role == ProviderRole::NotSent ? QVariant() : checked(c, at(nv, c.deltaIndex));
        if (c.given || c.stamped)
            v = serverValue(c);
        if (c.deltaIndex >= 0)
            result[c.deltaIndex] = v;   // the answer is the row as stored, not as sent
        // A null column is left out of the statement, so a default the table declares for it can
        // take effect. The loop goes on after a missing value in order to name them all at once.
        if (v.isNull()) {
            if (c.table->notNull)
                missing << labelOf(c);
            continue;
        }
        names << c.sqlName;
        marks << QStringLiteral("?");
        binds << v;
        if (!written.isEmpty())
            written[qsizetype(i)] = v;
    }
    if (!missing.isEmpty())
        throw AppServerError(missingText(missing));
    checkRowRule(written);
    Statement& s = db_.cached(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(tableSqlName_, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    s.bindAll(binds);
    try {
        // An insert either adds its row or fails, so it has no miss to look up; the tag -1 makes
        // firstMiss skip the count of changed rows.
        if (queueing_)
            s.queue(-1);   // a row, or a failure
        else
            s.step();
    } catch (const StoreError& e) {
        // Reached when the insert runs directly. A queued duplicate shows up in firstMiss instead,
        // and the second, direct run then comes through here for the text.
        if (e.isUniqueViolation())
            throw AppServerError(duplicateText(nv));
        throw;
    }
    if (history_) {
        const QString key = historyKey(written);
        const QVariant company = historyCompany(written);
        for (size_t i = 0; i < columns_.size(); ++i)
            if (!written[qsizetype(i)].isNull())
                history_->write(company, key, HistoryWriter::Operation::Insert, columns_[i].table->name, QString(),
                                valueText(written[qsizetype(i)], columns_[i].type));
    }
    return result;
}

Row DeltaWriter::modify(const RowChange& change)
{
    const Row& ov = change.oldValues;
    const Row& nv = change.newValues;
    // The flags may be fewer than the delta's columns; a column without one counts as unchanged.
    const auto touched = [&](const Column& c) {
        return c.deltaIndex >= 0 && c.deltaIndex < change.changed.size() && change.changed[c.deltaIndex];
    };
    // Moving a row from one company to another takes access to both, so the old value is checked
    // as well as the new one.
    if (companyColumn_ >= 0) {
        const Column& cc = columns_[size_t(companyColumn_)];
        checkCompany(checked(cc, at(ov, cc.deltaIndex)));
        if (touched(cc))
            checkCompany(checked(cc, at(nv, cc.deltaIndex)));
    }
    QVector<QVariant> setBinds;
    std::vector<int> setColumns;   // indexes into columns_, beside setBinds
    QStringList missing;
    Row result = ov;
    result.resize(deltaWidth_);
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        if (c.role == ProviderRole::Key && !touched(c) && c.deltaIndex >= 0)
            result[c.deltaIndex] = checked(c, at(ov, c.deltaIndex));
        if (!touched(c) || c.role == ProviderRole::NotSent)
            continue;
        // The client's value is checked even when a stamp replaces it, so bad input is refused in
        // either case.
        const QVariant sent = checked(c, at(nv, c.deltaIndex));
        const QVariant v = c.stamped ? serverValue(c) : sent;   // the audited user is the session's
        if (v.isNull() && c.table->notNull)
            missing << labelOf(c);
        setBinds << v;
        setColumns.push_back(int(i));
        result[c.deltaIndex] = v;
    }
    // Stamps alone do not make a change: with no column set by the client, nothing is written.
    // Stamped columns with another role are left out of this loop, as the one above has set them
    // if they were touched and a second entry would name them twice in the SET.
    if (!setColumns.empty()) {
        for (size_t i = 0; i < columns_.size(); ++i) {
            const Column& c = columns_[i];
            // The provider's own stamps, on every change.
            if (!c.stamped || c.role != ProviderRole::NotSent)
                continue;
            const QVariant v = serverValue(c);
            setBinds << v;
            setColumns.push_back(int(i));
            if (c.deltaIndex >= 0)
                result[c.deltaIndex] = v;
        }
    }
    if (!missing.isEmpty())
        throw AppServerError(missingText(missing));
    if (provider_.rowRule) {   // the row as it will stand: the old values under the changed ones
        // Columns the client did not send stay null here, as their stored values are not read.
        QVector<QVariant> after(qsizetype(columns_.size()));
        for (size_t i = 0; i < columns_.size(); ++i)
            if (columns_[i].deltaIndex >= 0)
                after[qsizetype(i)] = touched(columns_[i]) ? result[columns_[i].deltaIndex]
                                                           : checked(columns_[i], at(ov, columns_[i].deltaIndex));
        checkRowRule(after);
    }
    Condition where;
    appendKeyCondition(where, ov);
    // A copy of the key part alone, taken before the compared columns are added; the history uses
    // it to read the row even when a compared value has moved.
    const Condition key = where;
    // Only the columns this change touches are compared, so two users who change different columns
    // of one row do not conflict.
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].role == ProviderRole::WrittenCompared && touched(columns_[i]))
            appendCompared(where, int(i), at(ov, columns_[i].deltaIndex));

    // A touched compared column would have been added to setColumns, so the condition is the key
    // alone at this point.
    if (setColumns.empty()) {   // nothing to write: the row must still be there
        Statement& s = db_.cached(statementText('S', {}, where.shape));
        s.bindAll(where.binds);
        const bool found = s.step();
        s.reset();
        if (!found)
            conflict();
        return result;
    }
    // Binds the SET values first and the condition's after them, the order of the marks in the
    // text. When queueing, true means only that the write was sent; what it found is known later,
    // through the miss recorded with it.
    const auto update = [&](const Condition& condition, Miss miss) {
        Statement& s = db_.cached(statementText('U', setColumns, condition.shape));
        int n = 0;
        for (const QVariant& v : setBinds)
            s.bind(++n, v);
        for (const QVariant& v : condition.binds)
            s.bind(++n, v);
        if (queueing_) {
            queue(s, miss);
            return true;
        }
        try {
            s.step();
        } catch (const StoreError& e) {
            if (e.isUniqueViolation())
                throw AppServerError(duplicateText(result));
            throw;
        }
        return db_.changes() > 0;
    };
    if (!history_) {
        if (!update(where, Miss::Conflict))
            conflict();
        return result;
    }

    // The history's old values are the client's where the row condition
    // proves them (key and compared columns). The others (written only) are
    // proved too, by a condition of their own, as they nearly always match;
    // when they do not, they are read from the row.
    QVector<QVariant> before;
    before.reserve(qsizetype(setColumns.size()));
    std::vector<int> unproved;   // indexes into setColumns
    Condition proved = where;
    bool provable = true;
    for (size_t k = 0; k < setColumns.size(); ++k) {
        const Column& c = columns_[size_t(setColumns[k])];
        before << at(ov, c.deltaIndex);
        if (c.role == ProviderRole::Key || c.role == ProviderRole::WrittenCompared)
            continue;
        unproved.push_back(int(k));
        // A column the client did not send, such as a stamp, has no known old value. The IS NULL
        // added for it below does no harm, as the proved condition is then not used.
        provable = provable && c.deltaIndex >= 0;
        appendCompared(proved, setColumns[k], before.last());
    }
    // Say the client read 5 in a written-only column that now holds 7. The proved update finds no
    // row, 7 is read by key, and the update with the usual condition goes through, so the history
    // shows 7 as the old value and not 5. When queueing, the first update counts as done, and a
    // miss makes the whole delta run again directly.
    if (unproved.empty() || !provable || !update(proved, Miss::Retry)) {
        if (!unproved.empty()) {
            std::vector<int> read;
            for (int k : unproved)
                read.push_back(setColumns[size_t(k)]);
            const QVector<QVariant> stored = storedValues(key, read);
            for (size_t j = 0; j < unproved.size(); ++j)
                before[unproved[j]] = stored[qsizetype(j)];
        }
        // If a compared column has changed as well, this update finds no row either and the change
        // ends as a conflict.
        if (!update(where, Miss::Conflict))
            conflict();
    }
    logModify(result, setColumns, setBinds, before);
    return result;
}

void DeltaWriter::logModify(const Row& now, const std::vector<int>& setColumns, const QVector<QVariant>& after,
                            const QVector<QVariant>& before)
{
    QString key;
    QVariant company;
    for (size_t k = 0; k < setColumns.size(); ++k) {
        const Column& c = columns_[size_t(setColumns[k])];
        const QString oldText = valueText(before[qsizetype(k)], c.type);
        const QString newText = valueText(after[qsizetype(k)], c.type);
        // Compared as text, so a column written with the value it already had leaves no entry.
        if (oldText == newText)
            continue;
        // Built at the first real difference and then reused for the row. It comes from the new
        // values, so a change of key is filed under the new key.
        if (key.isNull()) {   // the record as it now stands
            QVariantList values;
            values.reserve(qsizetype(keyOrder_.size()));
            for (int i : keyOrder_)
                values << checked(columns_[size_t(i)], at(now, columns_[size_t(i)].deltaIndex));
            key = recordKeyText(keyNames_, values);
            if (historyCompany_ >= 0)
                company =
                    checked(columns_[size_t(historyCompany_)], at(now, columns_[size_t(historyCompany_)].deltaIndex));
        }
        history_->write(company, key, HistoryWriter::Operation::Modify, c.table->name, oldText, newText);
    }
}

void DeltaWriter::remove(const RowChange& change)
{
    const Row& ov = change.oldValues;
    if (companyColumn_ >= 0) {
        const Column& cc = columns_[size_t(companyColumn_)];
        checkCompany(checked(cc, at(ov, cc.deltaIndex)));
    }
    // Done ahead of the delete, so the user gets the provider's refusal text and not an error from
    // the store.
    checkNoDetails(ov);
    Condition where;
    appendKeyCondition(where, ov);
    // A delete does away with every field, so each compared one must still
    // be as the client read it: a change made since by another user is a
    // conflict, as for a modify, not silently lost.
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].role == ProviderRole::WrittenCompared && columns_[i].deltaIndex >= 0)
            appendCompared(where, int(i), at(ov, columns_[i].deltaIndex));
    // The values have to be read before the delete removes them. The read uses the full condition,
    // so a changed or missing row is already a conflict here, before any entry is written.
    if (history_) {
        std::vector<int> all(columns_.size());
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = int(i);
        const QVector<QVariant> stored = storedValues(where, all);
        const QString key = historyKey(stored);
        const QVariant company = historyCompany(stored);
        for (size_t i = 0; i < columns_.size(); ++i)
            if (!stored[qsizetype(i)].isNull())
                history_->write(company, key, HistoryWriter::Operation::Delete, columns_[i].table->name,
                                valueText(stored[qsizetype(i)], columns_[i].type), QString());
    }
    Statement& s = db_.cached(statementText('D', {}, where.shape));
    s.bindAll(where.binds);
    if (queueing_)
        return queue(s, Miss::Conflict);
    s.step();
    if (db_.changes() == 0)
        conflict();
}

ApplyResult DeltaWriter::apply(const Delta& delta)
{
    // Both paths rely on this mapping, and the second run of a queued delta uses it again
    // unchanged.
    mapColumns(delta);
    return db_.queuesWrites() && !delta.changes.isEmpty() ? applyQueued(delta) : applyEach(delta);
}

void DeltaWriter::queue(Statement& write, Miss miss)
{
    // The tag is the write's position in misses_: the third update or delete queued gets tag 2.
    // Inserts take no place in the list.
    misses_.push_back(miss);
    write.queue(int(misses_.size()) - 1);
}

std::optional<DeltaWriter::Miss> DeltaWriter::firstMiss()
{
    for (const store::QueuedWrite& w : db_.takeQueuedWrites()) {
        // Tested ahead of the error, which would otherwise be thrown without naming the record.
        if (w.duplicateKey)
            return Miss::Retry;   // for the text that names the record
        if (w.error)
            std::rethrow_exception(w.error);
        // A write that did not run says nothing about its row, and a tag below 0 has no entry in
        // misses_.
        if (w.ran && w.tag >= 0 && w.changes == 0)
            return misses_[size_t(w.tag)];
    }
    return std::nullopt;
}

// The rare surprise is decided by the writes one at a time, from the
// savepoint where the delta began: what they do is what they always did.
ApplyResult DeltaWriter::applyQueued(const Delta& delta)
{
    // Set before the first write is queued, so that a rollback takes back the whole delta and
    // nothing the caller did earlier in the transaction.
    db_.queueSavepoint();
    misses_.clear();
    if (history_)
        history_.emplace(db_, table_->name, session_, true);
    queueing_ = true;
    std::optional<ApplyResult> written;
    std::exception_ptr failure;
    try {
        written = applyEach(delta);
    } catch (...) {
        // Held back until the answers of the writes already queued have been read, as one of them
        // may decide the outcome.
        failure = std::current_exception();
    }
    // Cleared before anything else, since the direct run below has to step its statements and see
    // their results at once.
    queueing_ = false;
    // A write queued before the failure may have gone wrong before it: the
    // first in the delta's order decides, as when each ran at once.
    const std::optional<Miss> miss = firstMiss();
    if (!miss) {
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*written);
    }
    if (*miss == Miss::Conflict)
        conflict();
    db_.rollbackToSavepoint();
    // A new history writer for the second run, which logs each change again from the start.
    if (history_)
        history_.emplace(db_, table_->name, session_);
    return applyEach(delta);
}

ApplyResult DeltaWriter::applyEach(const Delta& delta)
{
    ApplyResult r;
    r.rows.reserve(delta.changes.size());
    for (const RowChange& change : delta.changes) {
        switch (change.kind) {
        case ChangeKind::Insert: r.rows.append(insert(change)); break;
        case ChangeKind::Modify: r.rows.append(modify(change)); break;
        case ChangeKind::Delete:
            remove(change);
            // An empty row keeps the answer in step with the delta: row i belongs to change i.
            r.rows.append(Row());
            break;
        }
    }
    // Reached only when every change went through. In a queued run it comes while queueing_ is
    // still set, before firstMiss reads the answers.
    if (history_)
        history_->flush();
    return r;
}

}   // namespace appserver
