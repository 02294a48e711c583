#pragma once
#include "VReportExport.h"
#include <QString>
#include <optional>

namespace vreport {

// A text that reads as a number as the system writes numbers: an optional
// minus, digits, and decimals after the process decimal separator.
struct VREPORT_EXPORT NumericText
{
    double value = 0;
    int decimals = 0;   // digits after the separator, to show them again
};

// Answers nothing when the text is no such number, or when a number cell
// would not show it as it stands: leading zeros ("007" is a code) or more
// digits than a double keeps.
VREPORT_EXPORT std::optional<NumericText> parseNumericText(const QString& text);

}   // namespace vreport
