/*
 * Converts between a day count and calendar dates, and writes dates as text. The count is whole
 * days from 30 December 1899, with the time of day as a fraction. Conversions out of it pass
 * through splitDays, which rejects values outside the supported years. FormatDateTime breaks the
 * value into parts once, then formatInto walks the pattern and calls itself for specifiers that
 * stand for one of the configured formats.
 */
#include "DateTime.h"
#include "FormatSettings.h"
#include <QDate>
#include <QTime>
#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
constexpr double kFirstDay = -693593.0;   // 1 January 1
constexpr double kLastDay = 2958465.0;   // 31 December 9999
}   // namespace

// QDate::daysTo answers 0 when a date is invalid, so 30 February encodes as 0, the same value as
// the epoch day.
TDateTime EncodeDate(int year, int month, int day) { return TDateTime(double(kEpoch.daysTo(QDate(year, month, day)))); }

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    // 06:00 is 21600000 ms, which gives 0.25 of a day.
    const double frac = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMsPerDay;
    const double days = EncodeDate(year, month, day).value;
    // Before the epoch the fraction still counts forwards from midnight.
    return TDateTime(days >= 0 ? days + frac : days - frac);
}

TDateTime toTDateTime(const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

namespace {
// A day count as whole days from the epoch and milliseconds into the day;
// false outside years 1 to 9999, as the system's date-times span: anything
// else (a peer's or a file's garbage, NaN) is no date, and would not even
// fit the day count.
bool splitDays(double v, qint64& days, qint64& ms)
{
    // Written as a negated test so that NaN, for which both comparisons are false, is rejected
    // too. The extra day at each end lets the time of day through: 2958465.75 is still 18:00 on
    // the last day.
    if (!(v > kFirstDay - 1 && v < kLastDay + 1))
        return false;
    // The sign belongs to the day alone. -1.25 splits into day -1 and 0.25, which is 06:00 on 29
    // December 1899, matching what EncodeDateTime writes.
    const double whole = std::trunc(v);
    const double frac = std::fabs(v - whole);
    ms = qint64(std::llround(frac * kMsPerDay));
    days = qint64(whole);
    if (ms >= qint64(kMsPerDay)) {   // rounding reached the next midnight
        ms -= qint64(kMsPerDay);
        days += (v >= 0 ? 1 : -1);
    }
    return true;
}

// Fills from the right, so 7 with width 2 becomes "07", and digits beyond the width are dropped.
// It moves the caller's pointer past what it wrote, and the caller must have reserved the room.
void putDigits(char16_t*& at, int value, int width)
{
    for (int i = width - 1; i >= 0; --i, value /= 10)
        at[i] = char16_t(u'0' + value % 10);
    at += width;
}
}   // namespace

QDateTime toQDateTime(TDateTime dt)
{
    qint64 days = 0, ms = 0;
    if (!splitDays(dt.value, days, ms))
        return QDateTime();
    return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// Written digit by digit: a QDateTime in local time asks the time zone for
// every value, which dominated the writing of the change history.
QString isoDateTimeText(TDateTime dt)
{
    qint64 days = 0, ms = 0;
    if (!splitDays(dt.value, days, ms))
        return QString();
    int year = 0, month = 0, day = 0;
    kEpoch.addDays(days).getDate(&year, &month, &day);
    // Whole seconds only: 59.999 s is written as 59, not rounded up.
    const int seconds = int(ms / 1000);
    // The buffer starts uninitialized, so the writes below must fill exactly 19 characters: 14
    // digits and 5 separators. A change to the layout has to change this size too.
    QString out(19, Qt::Uninitialized);
    char16_t* at = reinterpret_cast<char16_t*>(out.data());
    putDigits(at, year, 4);
    *at++ = u'-';
    putDigits(at, month, 2);
    *at++ = u'-';
    putDigits(at, day, 2);
    *at++ = u' ';
    putDigits(at, seconds / 3600, 2);
    *at++ = u':';
    // For 45296 seconds the hour is 12, the minute is 754 % 60 = 34 and the second is 56.
    putDigits(at, seconds / 60 % 60, 2);
    *at++ = u':';
    putDigits(at, seconds % 60, 2);
    return out;
}

TDateTime Now() { return toTDateTime(QDateTime::currentDateTime()); }

TDateTime Date() { return TDateTime(double(kEpoch.daysTo(QDate::currentDate()))); }

namespace {
struct Parts
{
    int year, month, day, dayOfWeek;   // dayOfWeek: 0 Sunday .. 6 Saturday
    int hour, minute, second, msec;
};

Parts partsOf(TDateTime dt)
{
    const QDateTime q = toQDateTime(dt);
    const QDate d = q.date();
    const QTime t = q.time();
    // Qt numbers Monday 1 to Sunday 7. The remainder turns Sunday into 0, the index that the day
    // name lists are read with.
    return {d.year(), d.month(), d.day(), d.dayOfWeek() % 7, t.hour(), t.minute(), t.second(), t.msec()};
}

QChar lower(QChar c) { return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c; }

// Only the pattern's side is lowered, so the text to look for must be passed in lower case.
bool startsWithNoCase(const QString& f, qsizetype at, QStringView what)
{
    if (at + what.size() > f.size())
        return false;
    for (qsizetype k = 0; k < what.size(); ++k)
        if (lower(f.at(at + k)) != what.at(k))
            return false;
    return true;
}

// Pads but never cuts: 5 with one digit is "5", and 12 with one digit is still "12".
QString number(int v, int digits) { return QString::number(v).rightJustified(digits, u'0'); }

// An hour shows on a 12-hour clock when an am/pm marker follows it before
// the next hour specifier (quoted literals do not count).
bool twelveHourClock(const QString& f, qsizetype from)
{
    QChar quote;
    for (qsizetype k = from; k < f.size(); ++k) {
        const QChar c = f.at(k);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'')
            quote = c;
        else if (lower(c) == u'h')
            return false;
        else if (lower(c) == u'a')
            return startsWithNoCase(f, k, u"am/pm") || startsWithNoCase(f, k, u"a/p")
                   || startsWithNoCase(f, k, u"ampm");
    }
    return false;
}

void formatInto(QString& out, const QString& f, const Parts& p, int depth);

void appendFormat(QString& out, const QString& f, const Parts& p, int depth)
{
    // The pattern itself runs at depth 0 and nested formats at 1 and 2. A short date format that
    // contains "ddddd" would name itself, and here it adds nothing more once depth 2 is reached.
    if (depth < 2)   // the settings' formats may not recurse without end
        formatInto(out, f, p, depth + 1);
}

void formatInto(QString& out, const QString& f, const Parts& p, int depth)
{
    const FormatSettings& fs = formatSettings();
    const qsizetype n = f.size();
    QChar lastToken;   // the last letter specifier, for 'm' after an hour
    qsizetype i = 0;
    while (i < n) {
        const QChar c = f.at(i);
        const QChar token = lower(c);
        if (c == u'"' || c == u'\'') {
            // Quoted text is copied without its quotes. A quote that is never closed takes the
            // rest of the pattern as literal text.
            qsizetype j = i + 1;
            while (j < n && f.at(j) != c)
                out += f.at(j++);
            i = j + 1;
            continue;
        }
        if (token == u'a') {
            if (startsWithNoCase(f, i, u"am/pm")) {
                const bool upper = f.at(i) == u'A';
                out += p.hour < 12 ? (upper ? u"AM" : u"am") : (upper ? u"PM" : u"pm");
                i += 5;
            } else if (startsWithNoCase(f, i, u"a/p")) {
                const bool upper = f.at(i) == u'A';
                out += p.hour < 12 ? (upper ? u'A' : u'a') : (upper ? u'P' : u'p');
                i += 3;
            } else if (startsWithNoCase(f, i, u"ampm")) {
                out += p.hour < 12 ? fs.timeAMString : fs.timePMString;
                i += 4;
            } else {
                out += c;
                ++i;
            }
            // Replaces a pending 'h', so an 'm' after the marker means the month again.
            lastToken = token;
            continue;
        }
        qsizetype j = i + 1;
        // Only letters form runs. Separators are taken one at a time, so "//" writes the date
        // separator twice.
        while (j < n && lower(f.at(j)) == token && token.isLetter())
            ++j;
        const int count = int(j - i);
        switch (token.unicode()) {
        case u'd':
            if (count <= 2)
                out += number(p.day, count);
            else if (count == 3)
                out += fs.shortDayNames.value(p.dayOfWeek);
            else if (count == 4)
                out += fs.longDayNames.value(p.dayOfWeek);
            else if (count == 5)
                appendFormat(out, fs.shortDateFormat, p, depth);
            else
                appendFormat(out, fs.longDateFormat, p, depth);
            break;
        case u'm':
            // In "hh:mm" the colon is no letter, so the last token is still 'h' and "mm" writes
            // minutes. In "dd/mm" it writes the month.
            if (lastToken == u'h')
                out += number(p.minute, count >= 2 ? 2 : 1);
            else if (count <= 2)
                out += number(p.month, count);
            else if (count == 3)
                out += fs.shortMonthNames.value(p.month - 1);
            else
                out += fs.longMonthNames.value(p.month - 1);
            break;
        // One or two letters write two digits, so 2024 gives "24". Three or more write "2024".
        case u'y': out += count <= 2 ? number(p.year % 100, 2) : number(p.year, 4); break;
        case u'h': {
            int h = p.hour;
            // Hour 0 becomes 12, 12 stays 12 and 13 becomes 1.
            if (twelveHourClock(f, j))
                h = h == 0 ? 12 : (h > 12 ? h - 12 : h);
            out += number(h, count >= 2 ? 2 : 1);
            break;
        }
        case u'n': out += number(p.minute, count >= 2 ? 2 : 1); break;
        case u's': out += number(p.second, count >= 2 ? 2 : 1); break;
        case u'z': out += number(p.msec, count >= 2 ? 3 : 1); break;
        case u't': appendFormat(out, count == 1 ? fs.shortTimeFormat : fs.longTimeFormat, p, depth); break;
        case u'c':
            appendFormat(out, fs.shortDateFormat, p, depth);
            // At exactly midnight the time is left out and only the date is written.
            if (p.hour || p.minute || p.second || p.msec) {
                out += u' ';
                appendFormat(out, fs.longTimeFormat, p, depth);
            }
            break;
        case u'/': out += fs.dateSeparator; break;
        case u':': out += fs.timeSeparator; break;
        // Anything unknown is copied from the pattern itself and not from the lowered token, so
        // its case is kept.
        default: out += f.mid(i, count); break;
        }
        if (token.isLetter())
            lastToken = token;
        i = j;
    }
}
}   // namespace

QString FormatDateTime(const QString& format, TDateTime dt)
{
    QString out;
    formatInto(out, format, partsOf(dt), 0);
    return out;
}
