#pragma once
#include "VPlatformExport.h"
#include <QChar>
#include <QString>

// The process-wide format settings, one copy per process, shared by the host
// and every module (a module may change them for everyone).
struct VPLATFORM_EXPORT FormatSettings
{
    QString shortDateFormat;   // initialised from the system locale
    QString longTimeFormat;
    QChar dateSeparator;
    QChar timeSeparator;
    QChar decimalSeparator;
};

VPLATFORM_EXPORT FormatSettings& formatSettings();
VPLATFORM_EXPORT void resetFormatSettingsFromLocale();
