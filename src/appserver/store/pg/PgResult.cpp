/*
 * Owns one libpq result and turns its cells into numbers, texts, bytes or QVariants. The format of
 * each column picks the path: text is parsed, while binary numbers are decoded by their type OID
 * through the helpers of PgTypes.h. value() follows the field type the caller asks for and
 * naturalValue() the column's own type; both look for NULL before they read a cell, and both build
 * on integer() and number().
 */
#include "PgResult.h"
#include "PgTypes.h"
#include <libpq-fe.h>
#include <QLocale>
#include <QtEndian>
#include <cmath>
#include <utility>

namespace appserver::store::pg {

PgResult::PgResult(pg_result* result) : res_(result) {}

PgResult::~PgResult()
{
    if (res_)
        PQclear(res_);
}

// The source is left with null, so its destructor skips PQclear and the result is freed once.
PgResult::PgResult(PgResult&& other) noexcept : res_(std::exchange(other.res_, nullptr)) {}

PgResult& PgResult::operator=(PgResult&& other) noexcept
{
    // Without this test a self-move would free the result and then keep a pointer to it.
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
// libpq gives the count as text, and an empty one for a command that counts no rows, which reads
// as 0.
int PgResult::affectedRows() const { return QByteArray(PQcmdTuples(res_)).toInt(); }
bool PgResult::isNull(int row, int col) const { return PQgetisnull(res_, row, col) != 0; }
QString PgResult::text(int row, int col) const { return QString::fromUtf8(PQgetvalue(res_, row, col)); }

int PgResult::length(int row, int col) const { return PQgetlength(res_, row, col); }
unsigned PgResult::typeOid(int col) const { return PQftype(res_, col); }
unsigned PgResult::tableOid(int col) const { return PQftable(res_, col) == InvalidOid ? 0 : PQftable(res_, col); }
int PgResult::tableColumn(int col) const { return PQftablecol(res_, col); }
int PgResult::paramCount() const { return PQnparams(res_); }

bool PgResult::isBinary(int col) const { return PQfformat(res_, col) == 1; }
const char* PgResult::data(int row, int col) const { return PQgetvalue(res_, row, col); }

int PgResult::textLength(int row, int col) const
{
    return unpaddedLength(PQftype(res_, col), PQgetvalue(res_, row, col), PQgetlength(res_, row, col));
}

double PgResult::number(int row, int col) const
{
    const char* v = PQgetvalue(res_, row, col);
    if (!isBinary(col))
        return QByteArray(v).toDouble();
    if (const auto d = binaryNumber(PQftype(res_, col), v))
        return *d;
    // A binary column of a type binaryNumber() does not decode, such as a text, is parsed as
    // characters over its exact length.
    return QByteArray(v, PQgetlength(res_, row, col)).toDouble();
}

qint32 PgResult::integer(int row, int col) const
{
    const char* v = PQgetvalue(res_, row, col);
    if (!isBinary(col))
        return QByteArray(v).toInt();
    if (const auto i = binaryInt32(PQftype(res_, col), v))
        return *i;
    // The text of a float with a fraction, or of a number past 32 bits,
    // reads as no integer.
    const double d = number(row, col);
    // Bounds are checked before the cast: a binary BIGINT of 3000000000 answers 0, a double of 7.0
    // answers 7 and one of 7.5 answers 0. NaN fails the first comparison and answers 0 too.
    return std::trunc(d) == d && d >= INT32_MIN && d <= INT32_MAX ? qint32(d) : 0;
}

bool PgResult::isNumberColumn(int col) const
{
    const Oid t = PQftype(res_, col);
    return isIntegerType(t) || isFloatType(t) || t == kBoolOid || t == kNumericOid;
}

bool PgResult::isTextColumn(int col) const { return isTextType(PQftype(res_, col)); }

bool PgResult::isBytesColumn(int col) const { return PQftype(res_, col) == kByteaOid; }

QVariant PgResult::naturalValue(int row, int col) const
{
    if (isNull(row, col))
        return {};
    const Oid type = PQftype(res_, col);
    if (isBinary(col)) {
        // BIGINT is decoded here in full, because integer() would answer 0 for anything past 32
        // bits. The smaller types are widened, so every integer leaves as a qint64.
        if (isIntegerType(type))
            return QVariant(qint64(type == kInt8Oid ? qFromBigEndian<qint64>(data(row, col)) : integer(row, col)));
        if (isFloatType(type))
            return QVariant(number(row, col));
    }
    const char* v = PQgetvalue(res_, row, col);
    switch (type) {
    case kBoolOid: return QVariant(qint64(v[0] == 't' ? 1 : 0));
    case kInt8Oid:
    case kInt2Oid:
    case kInt4Oid: return QVariant(QByteArray(v).toLongLong());
    case kFloat4Oid:
    case kFloat8Oid:
    case kNumericOid: return QVariant(QByteArray(v).toDouble());
    case kByteaOid: return value(row, col, FieldType::Blob);
    default: return value(row, col, FieldType::String);
    }
}

QVariant PgResult::value(int row, int col, FieldType type) const
{
    // libpq hands out an empty string for a NULL, so without this test it would pass for 0 or an
    // empty text.
    if (isNull(row, col))
        return {};
    const char* v = PQgetvalue(res_, row, col);
    const bool binary = isBinary(col);
    switch (type) {
    case FieldType::Int16:
    // Int16 is not narrowed: a stored 70000 comes back as 70000.
    case FieldType::Int32: return QVariant(integer(row, col));
    case FieldType::Float:
    case FieldType::DateTime: return QVariant(number(row, col));
    case FieldType::Blob: {
        if (binary)
            return QVariant(QByteArray(v, PQgetlength(res_, row, col)));
        // The unescaped bytes may contain zeros, so their length comes from n and not from a
        // terminator.
        size_t n = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &n);
        if (!bytes)
            throw AppServerError(QStringLiteral("No hay memoria para leer un valor binario de PostgreSQL."));
        // Copies the bytes before libpq's buffer is released on the next line.
        QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(n));
        PQfreemem(bytes);
        return QVariant(out);
    }
    case FieldType::String: break;
    }
    // A binary number or BYTEA as the text PostgreSQL would have sent.
    if (binary && PQftype(res_, col) == kInt8Oid)
        return QVariant(QString::number(qFromBigEndian<qint64>(v)));
    if (binary && isIntegerType(PQftype(res_, col)))
        return QVariant(QString::number(integer(row, col)));
    if (binary && isFloatType(PQftype(res_, col)))
        return QVariant(QString::number(number(row, col), 'g', QLocale::FloatingPointShortest));
    // fromRawData only borrows the cell's bytes, which is enough because toHex() builds a new
    // array at once. The bytes 0x41 0x42 give \x4142.
    if (binary && PQftype(res_, col) == kByteaOid)
        return QVariant(QStringLiteral("\\x")
                        + QString::fromLatin1(QByteArray::fromRawData(v, PQgetlength(res_, row, col)).toHex()));
    // textLength() cuts the padding of a CHAR(n): "ab" stored in a CHAR(5) arrives as five bytes
    // and is read as two.
    return QVariant(QString::fromUtf8(v, textLength(row, col)));
}

}   // namespace appserver::store::pg
