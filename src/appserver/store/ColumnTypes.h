#pragma once
#include "AppServerCoreExport.h"
#include "AppServerTypes.h"

namespace appserver::store {

// The field type a declared SQL column type stands for: CHAR(n) and
// VARCHAR(n) give strings of n characters (CHAR blank-padded), SMALLINT
// int16, INTEGER int32, DOUBLE PRECISION float, TIMESTAMP date-time, BLOB
// blob. Answers false for a type the store does not use.
struct DeclaredType
{
    FieldType type = FieldType::String;
    int size = 0;
    bool fixedLength = false;
};

APPSERVER_CORE_EXPORT bool parseDeclaredType(const QString& declared, DeclaredType& out);

}   // namespace appserver::store
