/*
 * Turns the application's values into protobuf messages and back. Rows, parameters, method
 * arguments and arrays go value by value through the encode and decode of a single Variant, while
 * a DataPacket travels by column through encodeColumn and decodeColumn, with a bit mask marking
 * the nulls. Decoding checks kinds, enum numbers and element counts, and refuses what does not fit
 * through malformed(), which raises AppServerError. No state is kept between calls. The Variant
 * encoder clears its target first, but the row and packet encoders append to theirs, so those two
 * need an empty message.
 */
#include "GrpcCodec.h"
#include "GrpcCodecInternal.h"
#include "DateTime.h"
#include "ValueKind.h"
#include <limits>

namespace appserver::wire {

// Never returns: the switches that end in it rely on that, having no value to give for an unknown
// number.
void malformed(const QString& what)
{
    throw AppServerError(QStringLiteral("La petición llegó mal formada: %1.").arg(what));
}

namespace {

// Calls encode for each item, which calls back here for an item that is itself a list, so arrays
// nest to the depth of the value. An item that cannot be sent raises halfway and leaves out partly
// filled.
void encodeArray(qint32 lowerBound, const QVariantList& items, pb::Variant* out)
{
    pb::Array* a = out->mutable_array();
    a->set_lower_bound(lowerBound);
    a->mutable_items()->Reserve(int(items.size()));
    for (const QVariant& item : items)
        encode(item, a->add_items());
}

// Takes a plain int so that a number outside the known enumerators can still be refused here and
// named in the error, instead of passing as some column type.
FieldType fieldType(int wire)
{
    switch (wire) {
    case pb::FIELD_STRING: return FieldType::String;
    case pb::FIELD_INT16: return FieldType::Int16;
    case pb::FIELD_INT32: return FieldType::Int32;
    case pb::FIELD_FLOAT: return FieldType::Float;
    case pb::FIELD_DATETIME: return FieldType::DateTime;
    case pb::FIELD_BLOB: return FieldType::Blob;
    default: malformed(QStringLiteral("tipo de campo %1 desconocido").arg(wire));
    }
}

// The inverse of fieldType: a type added to one needs its case in the other, or packets written by
// one end are refused by the other.
pb::FieldType wireType(FieldType t)
{
    switch (t) {
    case FieldType::String: return pb::FIELD_STRING;
    case FieldType::Int16: return pb::FIELD_INT16;
    case FieldType::Int32: return pb::FIELD_INT32;
    case FieldType::Float: return pb::FIELD_FLOAT;
    case FieldType::DateTime: return pb::FIELD_DATETIME;
    case FieldType::Blob: return pb::FIELD_BLOB;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new one lacks its case.
    return pb::FIELD_STRING;
}

ProviderRole role(int wire)
{
    switch (wire) {
    case pb::ROLE_KEY: return ProviderRole::Key;
    case pb::ROLE_WRITTEN_COMPARED: return ProviderRole::WrittenCompared;
    case pb::ROLE_WRITTEN_ONLY: return ProviderRole::WrittenOnly;
    case pb::ROLE_NOT_SENT: return ProviderRole::NotSent;
    default: malformed(QStringLiteral("papel de columna %1 desconocido").arg(wire));
    }
}

// The inverse of role(); a value outside the enumerators goes out as not sent.
pb::ProviderRole wireRole(ProviderRole r)
{
    switch (r) {
    case ProviderRole::Key: return pb::ROLE_KEY;
    case ProviderRole::WrittenCompared: return pb::ROLE_WRITTEN_COMPARED;
    case ProviderRole::WrittenOnly: return pb::ROLE_WRITTEN_ONLY;
    case ProviderRole::NotSent: return pb::ROLE_NOT_SENT;
    }
    return pb::ROLE_NOT_SENT;
}

}   // namespace

QVector<ColumnDef> decodeColumns(const google::protobuf::RepeatedPtrField<pb::Column>& in)
{
    QVector<ColumnDef> out;
    out.reserve(in.size());
    for (const pb::Column& c : in)
        out.append(decode(c));
    return out;
}

QString text(const std::string& utf8)
{
    QString s = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    // An empty text is a text, never confused with the absent value.
    return s.isNull() ? QString(QLatin1String("")) : s;
}

// A null and an empty QString both give an empty string, so that difference does not survive the
// wire in a plain text field. Only a Variant can carry an absent value.
std::string utf8(const QString& text) { return text.toStdString(); }

namespace {
// An int32 for the types that always fit one, an int64 for the others; an
// unsigned value past the signed range is refused, never wrapped.
void encodeInteger(const QVariant& v, pb::Variant* out)
{
    const int type = v.typeId();
    // Only the 64-bit unsigned types can exceed the signed range: 9223372036854775807 is sent,
    // 9223372036854775808 is refused.
    if (type == QMetaType::ULong || type == QMetaType::ULongLong) {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            throw AppServerError(QStringLiteral("El entero %1 no cabe en 64 bits con signo.").arg(u));
        out->set_int64(qint64(u));
    } else if (type == QMetaType::UInt || v.metaType().sizeOf() > 4) {
        // An unsigned int has four bytes yet goes as an int64: 4000000000 in an int32 would come
        // out negative.
        out->set_int64(v.toLongLong());
    } else {
        out->set_int32(v.toInt());
    }
}
}   // namespace

// The exact C++ type is not kept, only its kind: a short comes back as a qint32, an unsigned int
// as a qint64 and a QDate as a QDateTime. A type with no wire form raises AppServerError and
// leaves out cleared.
void encode(const QVariant& v, pb::Variant* out)
{
    out->Clear();
    if (v.isNull()) {
        // Asking for the mutable member is what selects null in the oneof; there is nothing to
        // fill in.
        out->mutable_null();
        return;
    }
    switch (valueKind(v)) {
    case ValueKind::Boolean: out->set_bool_(v.toBool()); return;
    case ValueKind::Integer: encodeInteger(v, out); return;
    case ValueKind::Real: out->set_double_(v.toDouble()); return;
    case ValueKind::Text: out->set_string(utf8(v.toString())); return;
    case ValueKind::Bytes: {
        const QByteArray b = v.toByteArray();
        out->set_bytes(b.constData(), size_t(b.size()));
        return;
    }
    case ValueKind::DateTime:
        // A date without a time is sent as the first moment of its day, since the wire has one
        // form for both.
        out->set_datetime(toTDateTime(v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime()).value);
        return;
    case ValueKind::List: encodeArray(0, v.toList(), out); return;
    case ValueKind::None:
    case ValueKind::Other: break;
    }
    // Tested only once valueKind has found no simpler kind. This is the path that keeps a lower
    // bound other than 0.
    if (v.metaType() == QMetaType::fromType<BoundedArray>()) {
        const BoundedArray a = v.value<BoundedArray>();
        encodeArray(a.lowerBound, a.items, out);
        return;
    }
    throw AppServerError(QStringLiteral("Un valor de tipo %1 no puede enviarse al servidor de aplicaciones.")
                             .arg(QString::fromLatin1(v.metaType().name())));
}

// A Variant with no kind set reads as null, the same as an explicit one. Arrays are decoded
// recursively, and a malformed item refuses the whole value.
QVariant decode(const pb::Variant& in)
{
    switch (in.kind_case()) {
    case pb::Variant::kNull:
    case pb::Variant::KIND_NOT_SET: return {};
    case pb::Variant::kInt32: return QVariant(qint32(in.int32()));
    case pb::Variant::kInt64: return QVariant(qint64(in.int64()));
    case pb::Variant::kDouble: return QVariant(in.double_());
    case pb::Variant::kString: return QVariant(text(in.string()));
    case pb::Variant::kDatetime: {
        // Past years 1 to 9999 a day count is no date: it would come back
        // as another one, or none at all.
        const QDateTime dt = toQDateTime(TDateTime(in.datetime()));
        if (!dt.isValid())
            malformed(QStringLiteral("fecha %1 fuera del calendario").arg(in.datetime()));
        return QVariant(dt);
    }
    case pb::Variant::kBytes: return QVariant(QByteArray(in.bytes().data(), qsizetype(in.bytes().size())));
    case pb::Variant::kBool: return QVariant(in.bool_());
    case pb::Variant::kArray: {
        QVariantList items;
        items.reserve(in.array().items_size());
        for (const pb::Variant& item : in.array().items())
            items.append(decode(item));
        // An array starting at 0 comes back as a plain QVariantList, even if it was sent as a
        // BoundedArray; any other bound, say 1, needs the BoundedArray to keep it.
        if (in.array().lower_bound() == 0)
            return QVariant(items);
        return QVariant::fromValue(BoundedArray{in.array().lower_bound(), items});
    }
    }
    malformed(QStringLiteral("valor de clase %1 desconocida").arg(int(in.kind_case())));
}

void encode(const Row& row, pb::Row* out)
{
    out->mutable_values()->Reserve(int(row.size()));
    for (const QVariant& v : row)
        encode(v, out->add_values());
}

Row decode(const pb::Row& in)
{
    Row row;
    row.reserve(in.values_size());
    for (const pb::Variant& v : in.values())
        row.append(decode(v));
    return row;
}

void encode(const ColumnDef& c, pb::Column* out)
{
    out->set_name(utf8(c.name));
    out->set_type(wireType(c.type));
    out->set_size(c.size);
    out->set_fixed_length(c.fixedLength);
    out->set_not_null(c.notNull);
    out->set_role(wireRole(c.role));
}

ColumnDef decode(const pb::Column& in)
{
    if (in.size() < 0)
        malformed(QStringLiteral("tamaño de columna negativo"));
    ColumnDef c;
    c.name = text(in.name());
    c.type = fieldType(in.type());
    c.size = in.size();
    c.fixedLength = in.fixed_length();
    c.notNull = in.not_null();
    c.role = role(in.role());
    return c;
}

namespace {

// Whether two column types share one in-memory form, so that a store of one can be sent as the
// other without converting: DateTime and Float are both doubles, Int16 and Int32 both 32-bit
// integers.
bool sameStorage(FieldType a, FieldType b)
{
    const auto kind = [](FieldType t) {
        return t == FieldType::DateTime ? FieldType::Float : t == FieldType::Int16 ? FieldType::Int32 : t;
    };
    return kind(a) == kind(b);
}

// Writes the first n rows of a typed store. The store's form must match type, as sameStorage
// tells, because the accessors are chosen by type alone. Each row takes a place in the list of
// values or lengths, null or not, so that row r is always element r; decodeColumn counts on it.
void encodeColumn(const ColumnStore& col, FieldType type, std::size_t n, pb::ColumnValues* out)
{
    const std::vector<std::uint64_t>& nulls = col.nullWords();
    // One bit per row, rounded up to whole 64-bit words: 64 rows take one word, 65 take two, none
    // takes none. The store must hold at least that many.
    out->mutable_nulls()->Add(nulls.begin(), nulls.begin() + std::ptrdiff_t((n + 63) / 64));
    switch (type) {
    case FieldType::Int16:
    case FieldType::Int32: {
        auto* ints = out->mutable_ints();
        ints->Resize(int(n), 0);
        qint32* to = ints->mutable_data();
        for (std::size_t r = 0; r < n; ++r)
            to[r] = col.isNull(r) ? 0 : col.intAt(r);
        break;
    }
    case FieldType::Float:
    case FieldType::DateTime: {
        auto* doubles = out->mutable_doubles();
        doubles->Resize(int(n), 0.0);
        double* to = doubles->mutable_data();
        for (std::size_t r = 0; r < n; ++r)
            to[r] = col.isNull(r) ? 0.0 : col.doubleAt(r);
        break;
    }
    case FieldType::String: {
        auto* lengths = out->mutable_text_lengths();
        lengths->Resize(int(n), 0u);
        std::uint32_t* to = lengths->mutable_data();
        std::string* text = out->mutable_text();
        text->reserve(col.textBytes().size());
        // The texts are joined with no separator, and only the lengths tell them apart: "ab",
        // null, "c" go as "abc" with 2, 0, 1. A null and an empty text both have length 0; the
        // mask distinguishes them.
        for (std::size_t r = 0; r < n; ++r) {
            if (col.isNull(r))
                continue;
            const ColumnStore::Text t = col.text(r);
            text->append(t.data, t.length);
            to[r] = t.length;
        }
        break;
    }
    case FieldType::Blob: {
        auto* blobs = out->mutable_blobs();
        blobs->Reserve(int(n));
        for (std::size_t r = 0; r < n; ++r) {
            if (col.isNull(r)) {
                // An empty entry holds the place of the null; without it the later blobs would
                // move up a row.
                blobs->Add();
                continue;
            }
            const QByteArray& b = col.blobAt(r);
            blobs->Add(std::string(b.constData(), std::size_t(b.size())));
        }
        break;
    }
    }
}

}   // namespace

// Rebuilds one column of n rows, refusing it unless its mask and its values number exactly what n
// calls for. The element reads below index without further checks, so each count must be tested
// before its loop. index counts from 0 and is shown from 1 in the errors.
ColumnStore decodeColumn(const pb::ColumnValues& in, FieldType type, std::size_t n, int index)
{
    const auto wrong = [&](const QString& what) {
        malformed(QStringLiteral("la columna %1 %2").arg(index + 1).arg(what));
    };
    // Tested before reserving: a row count far beyond the mask that came with it is refused before
    // memory is set aside for it.
    if (std::size_t(in.nulls_size()) != (n + 63) / 64)
        wrong(QStringLiteral("no marca los nulos de sus %1 filas").arg(n));
    // The word is r / 64 and the bit r % 64, lowest first: row 70 is bit 6 of word 1. A set bit
    // means null.
    const auto isNull = [&](std::size_t r) { return (in.nulls(int(r >> 6)) >> (r & 63)) & 1u; };
    ColumnStore col(type, 0, false);
    col.reserve(n);
    switch (type) {
    case FieldType::Int16:
    case FieldType::Int32:
        if (std::size_t(in.ints_size()) != n)
            wrong(QStringLiteral("trae %1 enteros para %2 filas").arg(in.ints_size()).arg(n));
        for (std::size_t r = 0; r < n; ++r) {
            const qint32 v = in.ints(int(r));
            // The wire has one integer list for both widths, so the narrower range is checked
            // here. It applies to null rows too, which encodeColumn writes as 0.
            if (type == FieldType::Int16 && (v < -32768 || v > 32767))
                wrong(QStringLiteral("trae %1, que no cabe en 16 bits").arg(v));
            isNull(r) ? col.appendNull() : col.appendInt(v);
        }
        break;
    case FieldType::Float:
    case FieldType::DateTime:
        if (std::size_t(in.doubles_size()) != n)
            wrong(QStringLiteral("trae %1 números para %2 filas").arg(in.doubles_size()).arg(n));
        for (std::size_t r = 0; r < n; ++r)
            isNull(r) ? col.appendNull() : col.appendDouble(in.doubles(int(r)));
        break;
    case FieldType::String: {
        if (std::size_t(in.text_lengths_size()) != n)
            wrong(QStringLiteral("trae %1 textos para %2 filas").arg(in.text_lengths_size()).arg(n));
        const std::string& text = in.text();
        std::size_t at = 0;
        for (std::size_t r = 0; r < n; ++r) {
            const std::size_t length = in.text_lengths(int(r));
            // at never passes the end of the text, so the subtraction cannot wrap. With 5 bytes
            // and at at 3, a length of 4 exceeds the 2 left and is refused.
            if (length > text.size() - at)
                wrong(QStringLiteral("trae textos más largos que sus bytes"));
            if (isNull(r))
                col.appendNull();
            else
                col.appendUtf8(text.data() + at, length);
            // Advances for null rows as well: a length given for one still covers bytes that the
            // next text must not start in.
            at += length;
        }
        // Leftover bytes mean that lengths and text disagree, so the split into rows cannot be
        // relied on.
        if (at != text.size())
            wrong(QStringLiteral("trae bytes de texto de más"));
        break;
    }
    case FieldType::Blob:
        if (std::size_t(in.blobs_size()) != n)
            wrong(QStringLiteral("trae %1 binarios para %2 filas").arg(in.blobs_size()).arg(n));
        for (std::size_t r = 0; r < n; ++r) {
            const std::string& b = in.blobs(int(r));
            isNull(r) ? col.appendNull() : col.appendBlob(b.data(), b.size());
        }
        break;
    }
    return col;
}

void encode(const DataPacket& p, pb::DataPacket* out)
{
    out->mutable_columns()->Reserve(int(p.columns.size()));
    for (const ColumnDef& c : p.columns)
        encode(c, out->add_columns());
    const std::size_t n = std::size_t(p.rows.size());
    // The repeated fields are sized by int, and encodeColumn casts n to one.
    if (n > std::size_t(std::numeric_limits<int>::max()))
        throw AppServerError(QStringLiteral("El paquete tiene demasiadas filas para enviarse."));
    out->set_row_count(std::uint32_t(n));
    out->set_continuation(utf8(p.continuation));
    out->mutable_values()->Reserve(int(p.columns.size()));
    for (int c = 0; c < p.columns.size(); ++c) {
        const FieldType type = p.columns[c].type;
        // The quick path sends the store as it is held. A store that is untyped, of another form
        // or absent goes through a typed copy below, where a column missing from the rows is
        // filled with empty values.
        if (c < p.rows.columnCount() && p.rows.column(c).typed() && sameStorage(p.rows.column(c).type(), type)) {
            encodeColumn(p.rows.column(c), type, n, out->add_values());
            continue;
        }
        // Values held as they were given (a packet built by hand): as the
        // column's type says first.
        ColumnStore typed(type, 0, false);
        typed.reserve(n);
        for (std::size_t r = 0; r < n; ++r)
            typed.append(c < p.rows.columnCount() ? p.rows.value(qsizetype(r), c) : QVariant());
        encodeColumn(typed, type, n, out->add_values());
    }
}

DataPacket decode(const pb::DataPacket& in)
{
    DataPacket p;
    p.columns = decodeColumns(in.columns());
    // Must precede the loop below, which reads one set of values for each declared column by the
    // same index.
    if (in.values_size() != p.columns.size())
        malformed(QStringLiteral("el paquete trae valores de %1 columnas para %2")
                      .arg(in.values_size())
                      .arg(p.columns.size()));
    const std::size_t n = in.row_count();
    std::vector<ColumnStore> columns;
    columns.reserve(std::size_t(p.columns.size()));
    for (int c = 0; c < p.columns.size(); ++c)
        columns.push_back(decodeColumn(in.values(c), p.columns[c].type, n, c));
    p.rows = PacketRows(std::move(columns));
    p.continuation = QString::fromUtf8(in.continuation());
    return p;
}

void encode(const Param& prm, pb::Param* out)
{
    out->set_name(utf8(prm.name));
    out->set_type(wireType(prm.type));
    encode(prm.value, out->mutable_value());
}

Param decode(const pb::Param& in)
{
    Param p;
    p.name = text(in.name());
    p.type = fieldType(in.type());
    p.value = decode(in.value());
    return p;
}

void encode(const MethodArg& a, pb::MethodArg* out)
{
    encode(a.value, out->mutable_value());
    // The flag matters on the way back: GrpcAppServerClient::call takes the replied value only for
    // by-reference arguments and keeps the caller's own for the rest.
    out->set_by_ref(a.byRef);
}

MethodArg decode(const pb::MethodArg& in) { return MethodArg{decode(in.value()), in.by_ref()}; }

void encode(const LoginRequest& r, pb::OpenSessionRequest* out)
{
    out->set_user(utf8(r.user));
    out->set_password(utf8(r.password));
    out->set_alias(utf8(r.alias));
    out->set_client_version(utf8(r.clientVersion));
    out->set_server_guid(utf8(r.serverGuid));
    out->set_server_name(utf8(r.serverName));
}

LoginRequest decode(const pb::OpenSessionRequest& in)
{
    // Filled by position, and each field is a text: reordering the members of LoginRequest would
    // still compile and put values in the wrong ones.
    return LoginRequest{text(in.user()),           text(in.password()),    text(in.alias()),
                        text(in.client_version()), text(in.server_guid()), text(in.server_name())};
}

void encode(const Session& s, pb::Session* out)
{
    out->set_token(utf8(s.token));
    out->set_user_code(utf8(s.userCode));
    out->set_user_name(utf8(s.userName));
    out->set_user_type(utf8(s.userType));
}

Session decode(const pb::Session& in)
{
    // By position as well, so the order here must follow the members of Session.
    return Session{text(in.token()), text(in.user_code()), text(in.user_name()), text(in.user_type())};
}

}   // namespace appserver::wire
