#include "FormatSettings.h"
#include <QLocale>

namespace {
FormatSettings fromLocale()
{
    const QLocale loc = QLocale::system();
    FormatSettings fs;
    // Qt writes months as M and minutes as m; the platform's formats read
    // letters case-insensitively, so the locale's pattern is usable as is.
    fs.shortDateFormat = loc.dateFormat(QLocale::ShortFormat);
    fs.longTimeFormat = loc.timeFormat(QLocale::LongFormat);
    fs.dateSeparator = u'/';
    for (QChar c : fs.shortDateFormat)
        if (!c.isLetter()) {
            fs.dateSeparator = c;
            break;
        }
    fs.timeSeparator = u':';
    fs.decimalSeparator = loc.decimalPoint().isEmpty() ? QChar(u'.') : loc.decimalPoint().at(0);
    return fs;
}
} // namespace

FormatSettings& formatSettings()
{
    static FormatSettings fs = fromLocale();
    return fs;
}

void resetFormatSettingsFromLocale()
{
    formatSettings() = fromLocale();
}
