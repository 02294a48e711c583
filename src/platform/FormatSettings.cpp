#include "FormatSettings.h"
#include <QLocale>
#include <functional>

namespace {
QChar firstSeparator(const QString& pattern, QChar fallback)
{
    bool quoted = false;
    for (QChar c : pattern) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && !c.isLetter() && c != u' ')
            return c;
    }
    return fallback;
}

// Separators in the pattern become the placeholders '/' and ':' so that a
// later change of the separator settings applies to the format too.
QString withPlaceholders(QString format, QChar sep, QChar placeholder)
{
    bool quoted = false;
    for (QChar& c : format) {
        if (c == u'"' || c == u'\'')
            quoted = !quoted;
        else if (!quoted && c == sep)
            c = placeholder;
    }
    return format;
}

// A process without a locale of its own (LANG unset, C or POSIX) is a
// service account or a bare container, not an English-speaking user: the
// users of this system read Spanish, so names of months and days are
// Spanish there, dates day first with four-digit years and times in 24
// hours; the point stays the decimal separator, as in the C locale.
QLocale namesLocale(const QLocale& system)
{
    return system.language() == QLocale::C ? QLocale(QLocale::Spanish, QLocale::Colombia) : system;
}

// A Qt pattern with each run of one letter rewritten (outside quotes).
QString mapRuns(const QString& p, const std::function<QString(QChar letter, qsizetype count)>& f)
{
    QString out;
    qsizetype i = 0;
    while (i < p.size()) {
        if (p.at(i) == u'\'') {   // quoted text as it stands
            const qsizetype end = p.indexOf(u'\'', i + 1);
            const qsizetype stop = end < 0 ? p.size() : end + 1;
            out += p.mid(i, stop - i);
            i = stop;
            continue;
        }
        qsizetype j = i;
        while (j < p.size() && p.at(j) == p.at(i))
            ++j;
        out += f(p.at(i), j - i);
        i = j;
    }
    return out;
}

// Payroll dates span decades and are compared in columns: the locale's
// order is kept, with two-digit days and months and four-digit years.
QString wholeDate(const QString& qtPattern)
{
    return mapRuns(qtPattern, [](QChar c, qsizetype n) {
        if (c == u'y')
            return QStringLiteral("yyyy");
        if ((c == u'd' || c == u'M') && n == 1)
            return QString(2, c);
        return QString(n, c);
    });
}

// The audit stamps of several users are read side by side: 24 hours with
// two-digit hours, whatever the locale's clock.
QString dayClock(const QString& qtPattern)
{
    const QString mapped = mapRuns(qtPattern, [](QChar c, qsizetype n) {
        if (c == u'h' || c == u'H')
            return QStringLiteral("HH");
        if (c == u'A' || c == u'a' || c == u'P' || c == u'p' || c == u't')
            return QString();
        return QString(n, c);
    });
    QString out = mapped;
    out.remove(QStringLiteral("()"));   // a time zone in brackets: "H:mm:ss (t)"
    return out.simplified();
}

FormatSettings fromLocale(const QLocale& system)
{
    const bool bare = system.language() == QLocale::C;
    const QLocale loc = namesLocale(system);
    FormatSettings fs;
    const QString qtShortDate = bare ? QStringLiteral("dd/MM/yyyy") : wholeDate(loc.dateFormat(QLocale::ShortFormat));
    const QString qtLongTime = bare ? QStringLiteral("HH:mm:ss") : dayClock(loc.timeFormat(QLocale::LongFormat));
    fs.dateSeparator = firstSeparator(qtShortDate, u'/');
    fs.timeSeparator = firstSeparator(qtLongTime, u':');
    fs.shortDateFormat = withPlaceholders(formatFromQtPattern(qtShortDate), fs.dateSeparator, u'/');
    fs.longDateFormat = formatFromQtPattern(loc.dateFormat(QLocale::LongFormat));
    const QString qtShortTime = bare ? QStringLiteral("HH:mm") : dayClock(loc.timeFormat(QLocale::ShortFormat));
    fs.shortTimeFormat = withPlaceholders(formatFromQtPattern(qtShortTime), fs.timeSeparator, u':');
    fs.longTimeFormat = withPlaceholders(formatFromQtPattern(qtLongTime), fs.timeSeparator, u':');
    const QString point = bare ? QStringLiteral(".") : loc.decimalPoint();
    fs.decimalSeparator = point.isEmpty() ? QChar(u'.') : point.at(0);
    fs.timeAMString = loc.amText();
    fs.timePMString = loc.pmText();
    for (int m = 1; m <= 12; ++m) {
        fs.shortMonthNames << loc.monthName(m, QLocale::ShortFormat);
        fs.longMonthNames << loc.monthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d;   // Qt counts from Monday, the names from Sunday
        fs.shortDayNames << loc.dayName(qtDay, QLocale::ShortFormat);
        fs.longDayNames << loc.dayName(qtDay, QLocale::LongFormat);
    }
    return fs;
}
}   // namespace

QString formatFromQtPattern(const QString& p)
{
    QString out;
    qsizetype i = 0;
    const qsizetype n = p.size();
    while (i < n) {
        const QChar c = p.at(i);
        if (c == u'\'') {   // Qt quotes with ', a doubled '' is one quote
            if (i + 1 < n && p.at(i + 1) == u'\'') {
                out += u"\"'\"";
                i += 2;
                continue;
            }
            qsizetype j = i + 1;
            QString lit;
            while (j < n && p.at(j) != u'\'')
                lit += p.at(j++);
            out += u'"' + lit + u'"';
            i = j + 1;
            continue;
        }
        qsizetype j = i;
        while (j < n && p.at(j) == c)
            ++j;
        const qsizetype count = j - i;
        switch (c.unicode()) {
        case u'm': out += QString(count, u'n'); break;
        case u'H': out += QString(count, u'h'); break;
        case u'A': out += u"AM/PM"; break;
        case u'a': out += u"am/pm"; break;
        case u't':   // time zone: not a specifier here
            if (out.endsWith(u' '))
                out.chop(1);
            break;
        default: out += p.mid(i, count); break;
        }
        if ((c == u'A' || c == u'a') && j < n && (p.at(j) == u'P' || p.at(j) == u'p'))
            ++j;
        i = j;
    }
    return out.trimmed();
}

FormatSettings formatSettingsOf(const QLocale& locale) { return fromLocale(locale); }

FormatSettings& formatSettings()
{
    static FormatSettings fs = fromLocale(QLocale::system());
    return fs;
}

void resetFormatSettingsFromLocale() { formatSettings() = fromLocale(QLocale::system()); }
