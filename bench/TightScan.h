#pragma once
#include <QChar>
#include <QString>

// The scan a programmer would write by hand for a case-insensitive "begins
// with" over texts held as QString: ASCII letters folded by a bit, anything
// else by Qt's case folding, the key folded once. The baseline of every
// search that the incremental lookup runs.
namespace tightscan {

inline char16_t folded(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c | 0x20) : c;
    return QChar(c).toCaseFolded().unicode();
}

// foldedKey is the key as QString::toCaseFolded() gives it.
inline bool beginsWithFolded(const QString& value, const QString& foldedKey)
{
    if (value.size() < foldedKey.size())
        return false;
    const char16_t* v = reinterpret_cast<const char16_t*>(value.constData());
    const char16_t* k = reinterpret_cast<const char16_t*>(foldedKey.constData());
    for (qsizetype i = 0; i < foldedKey.size(); ++i)
        if (folded(v[i]) != k[i])
            return false;
    return true;
}

// The first of values that begins with key, letter case ignored; -1 when none.
template <typename Texts>
int firstBeginningWith(const Texts& values, const QString& key)
{
    const QString k = key.toCaseFolded();
    for (qsizetype i = 0; i < qsizetype(values.size()); ++i)
        if (beginsWithFolded(values[i], k))
            return int(i);
    return -1;
}

}   // namespace tightscan
