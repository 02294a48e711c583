#pragma once
#include "AppServerApiExport.h"
#include <QVariant>

namespace appserver {

// What a value is, by the type it holds (not by whether it is null): the
// one answer the stores, the writes, the wire, the packet checks and the
// reports read values by.
enum class ValueKind {
    None,   // an invalid QVariant
    Boolean,   // bool
    Integer,   // the integer types, of any width and sign (chars as small integers)
    Real,   // double, float
    DateTime,   // QDateTime, QDate
    Text,   // QString
    Bytes,   // QByteArray
    List,   // QVariantList, QStringList
    Other,   // anything else (a point, a type of the caller's own)
};

APPSERVER_API_EXPORT ValueKind valueKind(const QVariant& v);

// An integer or a floating number; not a yes/no, not a date.
inline bool isNumeric(ValueKind k) { return k == ValueKind::Integer || k == ValueKind::Real; }

// What a store keeps as an integer: a yes/no goes in as 1 or 0.
inline bool isStoredAsInteger(ValueKind k) { return k == ValueKind::Integer || k == ValueKind::Boolean; }

}   // namespace appserver
