#include "ExtraParameters.h"
#include "TextUtils.h"

// The text is cut in passes over what is left of it. A pass ends at the
// first blank, at the first double quote, or at the last character above
// code 32, whichever comes first; what is left is then trimmed. Keeping
// only the start of what is left (the end never moves once trimmed) reads
// each character a bounded number of times, where re-trimming and
// re-scanning the rest on every pass would be quadratic.
namespace {
constexpr char16_t kBlank = u' ';
constexpr char16_t kQuote = u'"';

bool significant(QChar c) { return c.unicode() > 32; }

bool beginsWithAnd(const QString& entry)
{
    return entry.size() >= 3 && UpperCase(entry.left(3)) == QLatin1String("AND");
}
}   // namespace

ExtraParameters parseExtraParameters(const QString& text)
{
    ExtraParameters result;
    const qsizetype n = text.size();
    qsizetype last = n - 1;   // the last character above code 32
    while (last >= 0 && !significant(text.at(last)))
        --last;

    qsizetype start = 0;   // what is left begins here
    bool noQuoteLeft = false;   // once a search fails, none is needed again
    auto entry = [&](qsizetype from, qsizetype to) {   // [from, to), trimmed
        result.entries.append(from < to ? Trim(text.mid(from, to - from)) : QString());
    };
    auto skipLeadingBlanks = [&](qsizetype from) {
        while (from <= last && !significant(text.at(from)))
            ++from;
        return from;
    };

    while (start <= last) {
        qsizetype k = start;
        while (k < last && text.at(k) != kBlank && text.at(k) != kQuote)
            ++k;
        const QChar c = text.at(k);
        if (c == kBlank) {
            entry(start, k);
            start = skipLeadingBlanks(k);
        } else if (c != kQuote) {   // k is the last significant character
            entry(start, k + 1);
            start = last + 1;
        } else if (k > start) {
            // A quote inside a word: the word's first character goes, the
            // rest up to the quote is the entry.
            entry(start + 1, k);
            start = skipLeadingBlanks(k + 1);
        } else {
            // An opening quote: the entry runs to the closing one, or is
            // empty and the rest is read as words when there is none.
            qsizetype close = -1;
            if (!noQuoteLeft) {
                close = text.indexOf(QChar(kQuote), k + 1);
                noQuoteLeft = close < 0;
            }
            if (close < 0) {
                result.entries.append(QString());
                start = skipLeadingBlanks(k + 1);
            } else {
                entry(k + 1, close);
                start = skipLeadingBlanks(close + 1);
            }
        }
    }

    for (const QString& e : std::as_const(result.entries))
        if (beginsWithAnd(e))
            result.condition = e;
    return result;
}
