#pragma once
#include "AppServerTypes.h"
#include <QString>
#include <QVariant>

// The incremental search's key: the typed text converted to the type of the
// value it will be compared with (the chosen column's value in the current
// row). A null or text value keeps the key as text. A text that is not of
// that type raises EVariantTypeCastError. Date-time columns hold day counts:
// their key is a date typed in the short date format.
QVariant searchKeyFor(const QString& text, const QVariant& sample,
                      appserver::FieldType type = appserver::FieldType::String);
