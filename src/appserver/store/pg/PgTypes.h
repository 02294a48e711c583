#pragma once
#include <libpq-fe.h>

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

}   // namespace appserver::store::pg
