/*
 * Decides whether a text can be turned into a number and still be shown as it was written. The
 * text is split at the process decimal separator, both parts are checked, and a C-locale copy is
 * converted.
 */
#include "NumericText.h"
#include "FormatSettings.h"

namespace vreport {

namespace {

constexpr int kMaxExactDigits = 15;

// Only 0 to 9 count, not the digits of other scripts. The empty answer is false, which rejects
// both ",5" and "5,".
bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

}   // namespace

std::optional<NumericText> parseNumericText(const QString& text)
{
    QStringView s = QStringView(text).trimmed();
    const bool negative = s.startsWith(QLatin1Char('-'));
    if (negative)
        s = s.mid(1);
    const QChar sep = formatSettings().decimalSeparator;
    const qsizetype at = s.indexOf(sep);
    const QStringView whole = at < 0 ? s : s.left(at);
    const QStringView fraction = at < 0 ? QStringView() : s.mid(at + 1);
    if (!allDigits(whole) || (at >= 0 && !allDigits(fraction)))
        return std::nullopt;
    if (whole.size() > 1 && whole.front() == QLatin1Char('0'))
        return std::nullopt;
    // A double keeps any 15 decimal digits; the digits on both sides count together.
    if (whole.size() + fraction.size() > kMaxExactDigits)
        return std::nullopt;

    QString plain = whole.toString();
    if (!fraction.isEmpty())
        plain += QLatin1Char('.') + fraction.toString();
    bool ok = false;
    const double v = plain.toDouble(&ok);   // QString::toDouble reads the C locale
    if (!ok)
        return std::nullopt;
    // With a comma as separator, "-12,50" gives -12.5 and 2 decimals.
    return NumericText{negative ? -v : v, int(fraction.size())};
}

}   // namespace vreport
