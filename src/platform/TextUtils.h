#pragma once
#include "VPlatformExport.h"
#include <QString>
#include <QStringList>

// Removes every character of code 32 or below from both ends.
VPLATFORM_EXPORT QString Trim(const QString& s);
// Upper-cases the letters a to z only; every other character stays.
VPLATFORM_EXPORT QString UpperCase(const QString& s);
// The SQL string literal of s: enclosed in single quotes, inner quotes doubled.
VPLATFORM_EXPORT QString QuotedStr(const QString& s);
// Splits comma text: blanks (codes 1..32) skipped before and after items,
// double-quoted items keep commas and blanks (a doubled quote is one quote),
// a blank or a comma ends a plain item, a trailing comma adds an empty item.
VPLATFORM_EXPORT QStringList SplitCommaText(const QString& s);
// Integer texts as the platform parses them: optional blanks before, a sign, '$' or '0x' hexadecimal;
// anything else raises EConvertError "'X' no es un valor entero válido".
VPLATFORM_EXPORT int StrToInt(const QString& s);
// The number as the platform shows it (decimal separator of the settings,
// no thousands separator, shortest exact form).
VPLATFORM_EXPORT QString FloatToStr(double v);
