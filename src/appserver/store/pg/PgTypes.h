#pragma once
#include <QtEndian>
#include <bit>
#include <libpq-fe.h>
#include <optional>

namespace appserver::store::pg {

// The built-in types the store reads and writes, by their fixed OIDs.
constexpr Oid kByteaOid = 17;
constexpr Oid kBpcharOid = 1042;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kTextOid = 25;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kVarcharOid = 1043;
constexpr Oid kBoolOid = 16;
constexpr Oid kNumericOid = 1700;

inline bool isIntegerType(Oid t) { return t == kInt2Oid || t == kInt4Oid || t == kInt8Oid; }

inline bool isFloatType(Oid t) { return t == kFloat4Oid || t == kFloat8Oid; }

inline bool isTextType(Oid t) { return t == kTextOid || t == kBpcharOid || t == kVarcharOid; }

// A binary value of a number type read from its bytes; none for a value of
// another type.
inline std::optional<double> binaryNumber(Oid t, const char* v)
{
    switch (t) {
    case kInt2Oid: return qFromBigEndian<qint16>(v);
    case kInt4Oid: return qFromBigEndian<qint32>(v);
    case kInt8Oid: return double(qFromBigEndian<qint64>(v));
    case kFloat4Oid: return std::bit_cast<float>(qFromBigEndian<quint32>(v));
    case kFloat8Oid: return std::bit_cast<double>(qFromBigEndian<quint64>(v));
    default: return std::nullopt;
    }
}

// The same for the integer types of 32 bits at most.
inline std::optional<qint32> binaryInt32(Oid t, const char* v)
{
    switch (t) {
    case kInt2Oid: return qFromBigEndian<qint16>(v);
    case kInt4Oid: return qFromBigEndian<qint32>(v);
    default: return std::nullopt;
    }
}

// CHAR(n) comes padded to its size; the SQLite store gives it back as
// written, and the blanks count for nothing in either.
inline int unpaddedLength(Oid t, const char* v, int length)
{
    if (t == kBpcharOid)
        while (length > 0 && v[length - 1] == ' ')
            --length;
    return length;
}

}   // namespace appserver::store::pg
