#pragma once
#include "VPlatformExport.h"
#include <QDateTime>
#include <QString>

// A date-time as the system stores it: days since 30 December 1899, the time
// of day as the fraction.
struct TDateTime
{
    double value = 0.0;

    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double days) : value(days) {}
    constexpr operator double() const { return value; }
};

VPLATFORM_EXPORT TDateTime Now();   // local date and time
VPLATFORM_EXPORT TDateTime Date();   // local date, no time of day

VPLATFORM_EXPORT TDateTime toTDateTime(const QDateTime& dt);   // local wall-clock reading
VPLATFORM_EXPORT QDateTime toQDateTime(TDateTime dt);   // local time, millisecond precision
// "yyyy-MM-dd hh:mm:ss" (seconds truncated), or empty outside years 1 to 9999.
VPLATFORM_EXPORT QString isoDateTimeText(TDateTime dt);
VPLATFORM_EXPORT TDateTime EncodeDate(int year, int month, int day);
VPLATFORM_EXPORT TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);

// dt by a format in the platform's letters: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss
// z zzz am/pm, letter case ignored; '/' and ':' from the format settings;
// quoted literals; 'm' right after an hour reads as minutes.
VPLATFORM_EXPORT QString FormatDateTime(const QString& format, TDateTime dt);
