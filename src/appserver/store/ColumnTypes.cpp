/*
 * Maps the text of a declared SQL type to a field type, trying the sized character types by
 * pattern first and the remaining names by exact comparison.
 */
#include "ColumnTypes.h"
#include <QRegularExpression>

namespace appserver::store {

bool parseDeclaredType(const QString& declared, DeclaredType& out)
{
    // Evens out case and spacing, so " varchar ( 20 ) " becomes "VARCHAR ( 20 )" and yields a size
    // of 20.
    const QString t = declared.simplified().toUpper();
    static const QRegularExpression sized(
        QStringLiteral("^(CHAR|CHARACTER|VARCHAR|CHARACTER VARYING)\\s*\\(\\s*(\\d+)\\s*\\)$"));
    if (const auto m = sized.match(t); m.hasMatch()) {
        out.type = FieldType::String;
        out.size = m.captured(2).toInt();
        out.fixedLength = m.captured(1) == QLatin1String("CHAR") || m.captured(1) == QLatin1String("CHARACTER");
        return true;
    }
    // The caller's struct may hold an earlier result. These two are cleared even when the answer
    // is false, while type then keeps its old value.
    out.size = 0;
    out.fixedLength = false;
    if (t == QLatin1String("SMALLINT"))
        out.type = FieldType::Int16;
    else if (t == QLatin1String("INTEGER") || t == QLatin1String("INT"))
        out.type = FieldType::Int32;
    else if (t == QLatin1String("DOUBLE PRECISION") || t == QLatin1String("DOUBLE") || t == QLatin1String("REAL")
             || t == QLatin1String("FLOAT"))
        out.type = FieldType::Float;
    else if (t == QLatin1String("TIMESTAMP"))
        out.type = FieldType::DateTime;
    else if (t == QLatin1String("BLOB") || t == QLatin1String("BYTEA"))
        out.type = FieldType::Blob;
    else
        return false;
    return true;
}

}   // namespace appserver::store
