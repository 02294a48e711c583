// StrToInt: a text is a number or an EConvertError that names it; what it
// answers is what the digits say, and every integer written in decimal or
// hexadecimal reads back as itself.
#include "Exceptions.h"
#include "FuzzInput.h"
#include "TextUtils.h"
#include <cstring>
#include <optional>

namespace {

std::optional<int> readInt(const QString& s)
{
    try {
        return StrToInt(s);
    } catch (const EConvertError& e) {
        if (e.message() != QStringLiteral("'%1' no es un valor entero válido").arg(s))
            fuzz::fail("el error no nombra el texto", s + QLatin1Char('\n') + e.message());
        return std::nullopt;
    }
}

// What a plain decimal text holds, when it is one: blanks, a sign, digits.
std::optional<long long> plainDecimal(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-'))
        negative = s.at(i++) == u'-';
    if (i == s.size())
        return std::nullopt;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (s.at(i) < u'0' || s.at(i) > u'9')
            return std::nullopt;
        if (v > 100000000000LL)
            return v;   // far out of range; the sign no longer matters
        v = v * 10 + (s.at(i).unicode() - u'0');
    }
    return negative ? -v : v;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256)
        return 0;
    const QString text = fuzz::Input(data, size).rest();
    const std::optional<int> got = readInt(text);
    if (const std::optional<long long> want = plainDecimal(text)) {
        const bool fits = *want >= INT32_MIN && *want <= INT32_MAX;
        if (fits != got.has_value() || (fits && *got != *want))
            fuzz::fail("un decimal no se lee como tal", text);
    }

    if (size >= 4) {
        qint32 v;
        std::memcpy(&v, data, sizeof v);
        const QString forms[] = {QString::number(v), QStringLiteral("  %1").arg(v),
                                 QStringLiteral("$%1").arg(quint32(v), 0, 16),
                                 QStringLiteral("0x%1").arg(quint32(v), 8, 16, QLatin1Char('0')).toUpper()};
        for (const QString& f : forms)
            if (readInt(f) != v)
                fuzz::fail("un entero escrito no se lee igual", f);
    }
    return 0;
}
