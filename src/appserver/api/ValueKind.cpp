/*
 * Sorts a QVariant into a kind by its type id alone, without converting or reading the value.
 */
#include "ValueKind.h"

namespace appserver {

ValueKind valueKind(const QVariant& v)
{
    // A null QString is still Text; only a QVariant without a type gives None, so a caller that
    // cares about nulls must also ask isNull().
    switch (v.typeId()) {
    case QMetaType::UnknownType: return ValueKind::None;
    case QMetaType::Bool: return ValueKind::Boolean;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return ValueKind::Integer;
    case QMetaType::Float:
    case QMetaType::Double: return ValueKind::Real;
    case QMetaType::QDateTime:
    case QMetaType::QDate: return ValueKind::DateTime;
    case QMetaType::QString: return ValueKind::Text;
    case QMetaType::QByteArray: return ValueKind::Bytes;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: return ValueKind::List;
    // A QTime, for one, ends here: only dates with or without a time count as DateTime.
    default: return ValueKind::Other;
    }
}

}   // namespace appserver
