/*
 * Trims, quotes, splits and converts text by fixed ASCII rules, whatever the locale; only the
 * decimal separator of FloatToStr comes from the shared format settings. StrToInt leaves the
 * reading to parseInt, which reports failure by its result, and turns that failure into an
 * EConvertError.
 */
#include "TextUtils.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include <cmath>
#include <cstdint>
#include <charconv>

// Control characters and NUL go as well as spaces, but a no-break space (160) stays.
QString Trim(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

// Changes a to z alone, so "año" becomes "AñO".
QString UpperCase(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return r;
}

// Quotes inside are doubled: d'or becomes 'd''or'.
QString QuotedStr(const QString& s)
{
    QString r;
    r.reserve(s.size() + 2);
    r += u'\'';
    for (QChar c : s) {
        if (c == u'\'')
            r += u'\'';
        r += c;
    }
    r += u'\'';
    return r;
}

namespace {
bool isBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }
}   // namespace

// Blanks separate items just as commas do: a "b c",d gives a, b c and d. Two commas in a row
// enclose an empty item.
QStringList SplitCommaText(const QString& text)
{
    // The text ends at its first NUL, as a zero-terminated text would.
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    const QStringView s = nul < 0 ? QStringView(text) : QStringView(text).left(nul);
    const qsizetype n = s.size();
    QStringList out;
    qsizetype i = 0;
    while (i < n && isBlank(s.at(i)))
        ++i;
    while (i < n) {
        QString item;
        if (s.at(i) == u'"') {
            ++i;
            while (i < n) {
                // A doubled quote adds one quote to the item and a single one ends it. With no
                // closing quote the item runs to the end of the text.
                if (s.at(i) == u'"') {
                    ++i;
                    if (i >= n || s.at(i) != u'"')
                        break;
                }
                item += s.at(i++);
            }
        } else {
            const qsizetype b = i;
            // May take nothing when a comma stands here; the item is then empty and the comma is
            // consumed below, so the loop still moves on.
            while (i < n && s.at(i).unicode() > 32 && s.at(i) != u',')
                ++i;
            item = s.mid(b, i - b).toString();
        }
        out.append(item);
        while (i < n && isBlank(s.at(i)))
            ++i;
        if (i < n && s.at(i) == u',') {
            // The outer loop ends after a final comma, so the empty item behind it is added here:
            // "a," gives two items.
            if (i + 1 == n)
                out.append(QString());
            ++i;
            while (i < n && isBlank(s.at(i)))
                ++i;
        }
    }
    return out;
}

namespace {
int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Takes leading spaces, one sign and an optional hex prefix; anything after the digits, even a
// space, fails. On failure result is left untouched.
bool parseInt(const QString& s, int& result)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n && s.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < n && (s.at(i) == u'-' || s.at(i) == u'+'))
        negative = s.at(i++) == u'-';
    bool hex = false;
    if (i < n && (s.at(i) == u'$' || s.at(i) == u'x' || s.at(i) == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s.at(i) == u'0' && (s.at(i + 1) == u'x' || s.at(i + 1) == u'X')) {
        hex = true;
        i += 2;
    }
    // Refuses an empty text, a lone sign and a prefix without digits.
    if (i >= n)
        return false;
    if (hex) {
        // Up to eight digits; the bit pattern is the value, so $FFFFFFFF is -1.
        quint64 v = 0;
        for (; i < n; ++i) {
            const int d = digitValue(s.at(i));
            if (d < 0)
                return false;
            v = v * 16 + quint64(d);
            // Tested after each digit, so v cannot overflow however long the text is; leading
            // zeros do no harm.
            if (v > 0xFFFFFFFFull)
                return false;
        }
        const qint32 bits = qint32(quint32(v));
        // Negated as unsigned, since negating the lowest int would overflow: -$80000000 stays
        // -2147483648 and -$FFFFFFFF gives 1.
        result = negative ? qint32(0u - quint32(bits)) : bits;
        return true;
    }
    qint64 v = 0;
    for (; i < n; ++i) {
        const int d = digitValue(s.at(i));
        if (d < 0 || d > 9)
            return false;
        v = v * 10 + d;
        // Lets 2147483648 through, because with a minus sign it is the lowest int; without one the
        // test after the loop refuses it.
        if (v > qint64(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX)
        return false;
    result = int(v);
    return true;
}
}   // namespace

int StrToInt(const QString& s)
{
    int v = 0;
    if (!parseInt(s, v))
        throw EConvertError(QStringLiteral("'%1' no es un valor entero válido").arg(s));
    return v;
}

QString FloatToStr(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Negative zero also equals 0, so it loses its sign here.
    if (v == 0)
        return QStringLiteral("0");
    // Fifteen significant digits, fixed unless the exponent is below -4 or
    // reaches 15 (the same switch as %g); the exponent as E-5, E20.
    char buf[64];
    // Fifteen digits hide binary rounding: 0.1 + 0.2 comes out as 0.3.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    QString r = QString::fromLatin1(buf, res.ptr - buf);
    const qsizetype e = r.indexOf(u'e');
    if (e >= 0) {
        QString mantissa = r.left(e);
        QString exp = r.mid(e + 1);
        const bool negExp = exp.startsWith(u'-');
        if (exp.startsWith(u'-') || exp.startsWith(u'+'))
            exp.remove(0, 1);
        // to_chars writes at least two exponent digits, so 1e-05 is cut to 1E-5.
        while (exp.size() > 1 && exp.startsWith(u'0'))
            exp.remove(0, 1);
        r = mantissa + u'E' + (negExp ? QStringLiteral("-") : QString()) + exp;
    }
    return r.replace(QChar(u'.'), formatSettings().decimalSeparator);
}
