#pragma once
#include <QString>
#include <QVariant>

// The incremental search's key: the typed text converted to the type of the
// value it will be compared with (the chosen column's value in the current
// row). A null or text value keeps the key as text. A text that is not of
// that type raises EVariantTypeCastError.
QVariant searchKeyFor(const QString& text, const QVariant& sample);
