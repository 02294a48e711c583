#pragma once
#include "VPlatformExport.h"
#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>

// The process-wide format settings, one copy per process, shared by the host
// and every module (a module may change them for everyone). The formats are
// written with FormatDateTime's specifiers, not Qt's.
struct VPLATFORM_EXPORT FormatSettings
{
    QString shortDateFormat;   // initialised from the system locale
    QString longDateFormat;
    QString shortTimeFormat;
    QString longTimeFormat;
    QChar dateSeparator;
    QChar timeSeparator;
    QChar decimalSeparator;
    QString timeAMString;
    QString timePMString;
    QStringList shortMonthNames;   // 12 entries, January first
    QStringList longMonthNames;
    QStringList shortDayNames;   // 7 entries, Sunday first
    QStringList longDayNames;
};

VPLATFORM_EXPORT FormatSettings& formatSettings();
VPLATFORM_EXPORT void resetFormatSettingsFromLocale();
// The settings a locale gives (the process's own come from the system's).
VPLATFORM_EXPORT FormatSettings formatSettingsOf(const QLocale& locale);
// A Qt date or time pattern (QLocale) rewritten with FormatDateTime's
// specifiers: minutes become n, AP becomes am/pm, the time zone is dropped.
VPLATFORM_EXPORT QString formatFromQtPattern(const QString& qtPattern);
