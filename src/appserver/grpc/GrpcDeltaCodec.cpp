#include "GrpcCodecInternal.h"
#include "ValueKind.h"
#include <cstring>
#include <limits>

// A delta and the rows it wrote, in either of their forms: column by column
// when every value fits its column's list, a message per value otherwise
// (and as older clients send them).
namespace appserver::wire {

namespace {

ChangeKind changeKind(int wire)
{
    switch (wire) {
    case pb::CHANGE_INSERT: return ChangeKind::Insert;
    case pb::CHANGE_MODIFY: return ChangeKind::Modify;
    case pb::CHANGE_DELETE: return ChangeKind::Delete;
    default: malformed(QStringLiteral("tipo de cambio %1 desconocido").arg(wire));
    }
}

pb::ChangeKind wireKind(ChangeKind k)
{
    switch (k) {
    case ChangeKind::Insert: return pb::CHANGE_INSERT;
    case ChangeKind::Modify: return pb::CHANGE_MODIFY;
    case ChangeKind::Delete: return pb::CHANGE_DELETE;
    }
    return pb::CHANGE_MODIFY;
}

QString tooWide(qsizetype change, int width)
{
    return QStringLiteral("el cambio %1 trae más valores que las %2 columnas del delta").arg(change + 1).arg(width);
}

void encodeColumnDefs(const QVector<ColumnDef>& columns, pb::Delta* out)
{
    out->mutable_columns()->Reserve(int(columns.size()));
    for (const ColumnDef& c : columns)
        encode(c, out->add_columns());
}

// The first n values of one column written straight into the lists a
// packet's column uses: a null bit per row, and in a null's place 0, an
// empty text or empty bytes.
class ColumnWriter
{
public:
    ColumnWriter(FieldType type, std::size_t n, pb::ColumnValues* out) : type_(type), out_(out)
    {
        out->mutable_nulls()->Resize(int((n + 63) / 64), 0);
        nulls_ = out->mutable_nulls()->mutable_data();
        switch (type) {
        case FieldType::Int16:
        case FieldType::Int32: out->mutable_ints()->Reserve(int(n)); break;
        case FieldType::Float:
        case FieldType::DateTime: out->mutable_doubles()->Reserve(int(n)); break;
        case FieldType::String: out->mutable_text_lengths()->Reserve(int(n)); break;
        case FieldType::Blob: out->mutable_blobs()->Reserve(int(n)); break;
        }
    }

    // Appends v when the list holds it as it is, so that it reads back as the
    // message-per-value form gives it: null, an integer within the column's
    // width (read back as 32 bits, which is what the server makes of any
    // integer there), a double, a text, bytes. Anything else (a yes/no, a
    // date, an integer where a number goes) answers false.
    bool append(const QVariant& v)
    {
        if (v.isNull()) {
            appendNull();
            return true;
        }
        const int type = v.typeId();
        switch (type_) {
        case FieldType::Int16:
        case FieldType::Int32: {
            qint64 i = 0;
            if (type == QMetaType::Int)
                i = *static_cast<const int*>(v.constData());
            else if (valueKind(v) != ValueKind::Integer || !toSigned(v, &i))
                return false;
            const qint64 limit = type_ == FieldType::Int16 ? qint64(1) << 15 : qint64(1) << 31;
            if (i < -limit || i >= limit)
                return false;
            out_->add_ints(qint32(i));
            break;
        }
        case FieldType::Float:
        case FieldType::DateTime:
            if (type == QMetaType::Double)
                out_->add_doubles(*static_cast<const double*>(v.constData()));
            else if (type == QMetaType::Float)
                out_->add_doubles(*static_cast<const float*>(v.constData()));
            else
                return false;
            break;
        case FieldType::String:
            if (type != QMetaType::QString)
                return false;
            out_->add_text_lengths(appendUtf8(*static_cast<const QString*>(v.constData())));
            break;
        case FieldType::Blob: {
            if (type != QMetaType::QByteArray)
                return false;
            const QByteArray& b = *static_cast<const QByteArray*>(v.constData());
            out_->add_blobs(b.constData(), std::size_t(b.size()));
            break;
        }
        }
        ++row_;
        return true;
    }

    void appendNull()
    {
        nulls_[row_ / 64] |= std::uint64_t(1) << (row_ % 64);
        switch (type_) {
        case FieldType::Int16:
        case FieldType::Int32: out_->add_ints(0); break;
        case FieldType::Float:
        case FieldType::DateTime: out_->add_doubles(0.0); break;
        case FieldType::String: out_->add_text_lengths(0); break;
        case FieldType::Blob: out_->add_blobs(); break;
        }
        ++row_;
    }

private:
    // An unsigned value past the signed range fits no column.
    static bool toSigned(const QVariant& v, qint64* out)
    {
        const int type = v.typeId();
        if ((type == QMetaType::ULongLong || type == QMetaType::ULong)
            && v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return false;
        *out = v.toLongLong();
        return true;
    }

    // The text's UTF-8 after the others; its length in bytes.
    std::uint32_t appendUtf8(const QString& s)
    {
        std::string* text = out_->mutable_text();
        const std::size_t at = text->size();
        const qsizetype n = s.size();
        const QChar* from = s.constData();
        text->resize(at + std::size_t(n));
        char* to = text->data() + at;
        for (qsizetype i = 0; i < n; ++i) {
            if (from[i].unicode() >= 0x80) {   // beyond ASCII: Qt's own encoder, as the other form uses
                const QByteArray utf8 = s.toUtf8();
                text->resize(at);
                text->append(utf8.constData(), std::size_t(utf8.size()));
                return std::uint32_t(utf8.size());
            }
            to[i] = char(from[i].unicode());
        }
        return std::uint32_t(n);
    }

    FieldType type_;
    pb::ColumnValues* out_;
    std::uint64_t* nulls_ = nullptr;
    std::size_t row_ = 0;
};

// Every column of n rows (nulls past a row's last value) into its lists;
// false as soon as one value does not fit its column's.
template <typename RowAt>
bool encodeColumns(const QVector<ColumnDef>& columns, std::size_t n, RowAt rowAt,
                   google::protobuf::RepeatedPtrField<pb::ColumnValues>* out)
{
    out->Reserve(int(columns.size()));
    for (int c = 0; c < columns.size(); ++c) {
        ColumnWriter column(columns[c].type, n, out->Add());
        for (std::size_t i = 0; i < n; ++i) {
            const Row& row = rowAt(i);
            if (c >= row.size())
                column.appendNull();
            else if (!column.append(row[c]))
                return false;
        }
    }
    return true;
}

// One column's values as decoded, read a value at a time. A text equal to
// the one read before it shares its storage: a delta's stamps and states
// repeat from row to row.
class ColumnReader
{
public:
    explicit ColumnReader(ColumnStore values) : values_(std::move(values)) {}

    QVariant at(std::size_t i)
    {
        if (values_.type() != FieldType::String || values_.isNull(i))
            return values_.get(i);
        const ColumnStore::Text t = values_.text(i);
        // (An empty text may have no bytes at all to compare.)
        if (last_.isValid() && t.length == lastText_.length
            && (t.length == 0 || std::memcmp(t.data, lastText_.data, t.length) == 0))
            return last_;
        lastText_ = t;
        // An empty text is a text, never confused with the absent value.
        last_ = QVariant(t.length == 0 ? QString(QLatin1String(""))
                         : t.ascii     ? QString::fromLatin1(t.data, qsizetype(t.length))
                                       : QString::fromUtf8(t.data, qsizetype(t.length)));
        return last_;
    }

private:
    ColumnStore values_;
    ColumnStore::Text lastText_{};
    QVariant last_;
};

// The lists of every column, each checked to hold n values.
std::vector<ColumnReader> decodeColumnLists(const google::protobuf::RepeatedPtrField<pb::ColumnValues>& in,
                                            const QVector<ColumnDef>& columns, std::size_t n, const char* what)
{
    if (in.size() != columns.size())
        malformed(QStringLiteral("%1 trae valores de %2 columnas para %3")
                      .arg(QLatin1String(what))
                      .arg(in.size())
                      .arg(columns.size()));
    std::vector<ColumnReader> lists;
    lists.reserve(std::size_t(columns.size()));
    for (int c = 0; c < columns.size(); ++c)
        lists.emplace_back(decodeColumn(in.Get(c), columns[c].type, n, c));
    return lists;
}

Row rowOf(std::vector<ColumnReader>& lists, std::size_t i, std::uint32_t width)
{
    // Made whole, then filled: an append apiece costs more than the value.
    Row row(static_cast<qsizetype>(width));
    QVariant* to = row.data();
    for (std::uint32_t c = 0; c < width; ++c)
        to[c] = lists[c].at(i);
    return row;
}

void checkWidths(const google::protobuf::RepeatedField<std::uint32_t>& widths, int width)
{
    for (int i = 0; i < widths.size(); ++i)
        if (widths.Get(i) > std::uint32_t(width))
            malformed(tooWide(i, width));
}

void encodeChangesByValue(const Delta& d, pb::Delta* out)
{
    out->mutable_changes()->Reserve(int(d.changes.size()));
    for (const RowChange& ch : d.changes) {
        pb::RowChange* w = out->add_changes();
        w->set_kind(wireKind(ch.kind));
        encode(ch.oldValues, w->mutable_old_values());
        encode(ch.newValues, w->mutable_new_values());
        w->mutable_changed()->Reserve(int(ch.changed.size()));
        for (bool c : ch.changed)
            w->add_changed(c);
    }
}

bool encodeChangesByColumn(const Delta& d, pb::ChangeColumns* out)
{
    const int width = int(d.columns.size());
    const std::size_t n = std::size_t(d.changes.size());
    if (n > std::size_t(std::numeric_limits<int>::max()))
        return false;
    out->set_count(std::uint32_t(n));
    out->mutable_kinds()->Reserve(int(n));
    out->mutable_old_widths()->Reserve(int(n));
    out->mutable_new_widths()->Reserve(int(n));
    out->mutable_changed_widths()->Reserve(int(n));
    out->mutable_changed()->Resize(int((n * std::size_t(width) + 63) / 64), 0);
    std::uint64_t* marks = out->mutable_changed()->mutable_data();
    for (std::size_t i = 0; i < n; ++i) {
        const RowChange& ch = d.changes[qsizetype(i)];
        // Past the columns a value belongs to no field: such a delta goes a
        // message per value, which the server refuses as it always did.
        if (ch.oldValues.size() > width || ch.newValues.size() > width || ch.changed.size() > width)
            return false;
        out->add_kinds(wireKind(ch.kind));
        out->add_old_widths(std::uint32_t(ch.oldValues.size()));
        out->add_new_widths(std::uint32_t(ch.newValues.size()));
        out->add_changed_widths(std::uint32_t(ch.changed.size()));
        for (qsizetype c = 0; c < ch.changed.size(); ++c)
            if (ch.changed[c]) {
                const std::size_t bit = i * std::size_t(width) + std::size_t(c);
                marks[bit / 64] |= std::uint64_t(1) << (bit % 64);
            }
    }
    return encodeColumns(
               d.columns, n, [&](std::size_t i) -> const Row& { return d.changes[qsizetype(i)].oldValues; },
               out->mutable_old_values())
           && encodeColumns(
               d.columns, n, [&](std::size_t i) -> const Row& { return d.changes[qsizetype(i)].newValues; },
               out->mutable_new_values());
}

// A change carries no more values, nor marks, than the delta has columns:
// past them a value belongs to no field.
QVector<RowChange> decodeChangesByValue(const pb::Delta& in, int width)
{
    QVector<RowChange> changes;
    changes.reserve(in.changes_size());
    for (int i = 0; i < in.changes_size(); ++i) {
        const pb::RowChange& w = in.changes(i);
        if (w.old_values().values_size() > width || w.new_values().values_size() > width || w.changed_size() > width)
            malformed(tooWide(i, width));
        RowChange ch;
        ch.kind = changeKind(w.kind());
        ch.oldValues = decode(w.old_values());
        ch.newValues = decode(w.new_values());
        ch.changed = QVector<bool>(w.changed().begin(), w.changed().end());
        changes.append(std::move(ch));
    }
    return changes;
}

QVector<RowChange> decodeChangesByColumn(const pb::ChangeColumns& in, const QVector<ColumnDef>& columns)
{
    const std::size_t n = in.count();
    const int width = int(columns.size());
    const auto each = [n](int size) { return std::size_t(size) == n; };
    if (!each(in.kinds_size()) || !each(in.old_widths_size()) || !each(in.new_widths_size())
        || !each(in.changed_widths_size()))
        malformed(QStringLiteral("el delta no trae la clase y los anchos de cada uno de sus %1 cambios").arg(n));
    const std::size_t marks = std::size_t(in.changed_size());
    if (marks != (std::uint64_t(n) * std::uint64_t(width) + 63) / 64)
        malformed(QStringLiteral("el delta no marca los campos cambiados de sus %1 cambios").arg(n));
    checkWidths(in.old_widths(), width);
    checkWidths(in.new_widths(), width);
    checkWidths(in.changed_widths(), width);
    std::vector<ColumnReader> before = decodeColumnLists(in.old_values(), columns, n, "el delta");
    std::vector<ColumnReader> after = decodeColumnLists(in.new_values(), columns, n, "el delta");
    QVector<RowChange> changes;
    changes.reserve(qsizetype(n));
    for (std::size_t i = 0; i < n; ++i) {
        RowChange ch;
        ch.kind = changeKind(in.kinds(int(i)));
        ch.oldValues = rowOf(before, i, in.old_widths(int(i)));
        ch.newValues = rowOf(after, i, in.new_widths(int(i)));
        const std::uint32_t marked = in.changed_widths(int(i));
        ch.changed.resize(qsizetype(marked));
        for (std::uint32_t c = 0; c < marked; ++c) {
            const std::uint64_t bit = std::uint64_t(i) * std::uint64_t(width) + c;
            ch.changed[c] = (in.changed(int(bit / 64)) >> (bit % 64)) & 1u;
        }
        changes.append(std::move(ch));
    }
    return changes;
}

bool encodeRowsByColumn(const ApplyResult& r, const QVector<ColumnDef>& columns, pb::ApplyResult* out)
{
    const std::size_t n = std::size_t(r.rows.size());
    if (n > std::size_t(std::numeric_limits<int>::max()))
        return false;
    out->set_row_count(std::uint32_t(n));
    out->mutable_widths()->Reserve(int(n));
    for (const Row& row : r.rows) {
        if (row.size() > columns.size())
            return false;
        out->add_widths(std::uint32_t(row.size()));
    }
    return encodeColumns(
        columns, n, [&](std::size_t i) -> const Row& { return r.rows[qsizetype(i)]; }, out->mutable_values());
}

}   // namespace

void encode(const Delta& d, pb::Delta* out)
{
    encodeColumnDefs(d.columns, out);
    if (encodeChangesByColumn(d, out->mutable_by_column()))
        return;
    out->clear_by_column();
    encodeChangesByValue(d, out);
}

void encodeByValue(const Delta& d, pb::Delta* out)
{
    encodeColumnDefs(d.columns, out);
    encodeChangesByValue(d, out);
}

Delta decode(const pb::Delta& in)
{
    Delta d;
    d.columns = decodeColumns(in.columns());
    if (!in.has_by_column()) {
        d.changes = decodeChangesByValue(in, int(d.columns.size()));
        return d;
    }
    if (in.changes_size() > 0)
        malformed(QStringLiteral("el delta trae sus cambios en las dos formas"));
    d.changes = decodeChangesByColumn(in.by_column(), d.columns);
    return d;
}

qsizetype changeCount(const pb::Delta& in)
{
    return in.has_by_column() ? qsizetype(in.by_column().count()) : qsizetype(in.changes_size());
}

void encode(const ApplyResult& r, pb::ApplyResult* out)
{
    out->mutable_rows()->Reserve(int(r.rows.size()));
    for (const Row& row : r.rows)
        encode(row, out->add_rows());
}

void encode(const ApplyResult& r, const QVector<ColumnDef>& columns, pb::ApplyResult* out)
{
    if (encodeRowsByColumn(r, columns, out))
        return;
    out->Clear();
    encode(r, out);
}

ApplyResult decode(const pb::ApplyResult& in, const QVector<ColumnDef>& columns)
{
    ApplyResult r;
    if (!isByColumn(in)) {
        r.rows.reserve(in.rows_size());
        for (const pb::Row& row : in.rows())
            r.rows.append(decode(row));
        return r;
    }
    if (in.rows_size() > 0)
        malformed(QStringLiteral("la respuesta trae sus filas en las dos formas"));
    const std::size_t n = in.row_count();
    if (std::size_t(in.widths_size()) != n)
        malformed(QStringLiteral("la respuesta no trae el ancho de cada una de sus %1 filas").arg(n));
    checkWidths(in.widths(), int(columns.size()));
    std::vector<ColumnReader> lists = decodeColumnLists(in.values(), columns, n, "la respuesta");
    r.rows.reserve(qsizetype(n));
    for (std::size_t i = 0; i < n; ++i)
        r.rows.append(rowOf(lists, i, in.widths(int(i))));
    return r;
}

bool isByColumn(const pb::ApplyResult& in)
{
    return in.row_count() > 0 || in.widths_size() > 0 || in.values_size() > 0;
}

}   // namespace appserver::wire
