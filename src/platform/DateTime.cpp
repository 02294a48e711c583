#include "DateTime.h"
#include "FormatSettings.h"
#include <QDate>
#include <QTime>
#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
} // namespace

TDateTime EncodeDate(int year, int month, int day)
{
    return TDateTime(double(kEpoch.daysTo(QDate(year, month, day))));
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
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

QDateTime toQDateTime(TDateTime dt)
{
    const double v = dt.value;
    const double whole = std::trunc(v);
    const double frac = std::fabs(v - whole);
    qint64 ms = qint64(std::llround(frac * kMsPerDay));
    qint64 days = qint64(whole);
    if (ms >= qint64(kMsPerDay)) {   // rounding reached the next midnight
        ms -= qint64(kMsPerDay);
        days += (v >= 0 ? 1 : -1);
    }
    return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

TDateTime Now()
{
    return toTDateTime(QDateTime::currentDateTime());
}

TDateTime Date()
{
    return TDateTime(double(kEpoch.daysTo(QDate::currentDate())));
}

// --- to be completed with the platform work: the full specifier set ---
QString FormatDateTime(const QString& format, TDateTime dt)
{
    return toQDateTime(dt).toString(format);
}
