#include "DateTime.h"
#include "FormatSettings.h"
#include <QLocale>
#include <gtest/gtest.h>
#include <cmath>

namespace {
// Fixed settings so the table does not depend on the machine's locale.
class FormatDateTimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_ = formatSettings();
        FormatSettings& fs = formatSettings();
        fs.shortDateFormat = "dd/mm/yyyy";
        fs.longDateFormat = "dddd, d \"de\" mmmm \"de\" yyyy";
        fs.shortTimeFormat = "hh:nn";
        fs.longTimeFormat = "hh:nn:ss";
        fs.dateSeparator = u'-';
        fs.timeSeparator = u'.';
        fs.timeAMString = "a. m.";
        fs.timePMString = "p. m.";
        fs.shortMonthNames =
            QStringList{"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"};
        fs.longMonthNames = QStringList{"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                                        "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
        fs.shortDayNames = QStringList{"dom", "lun", "mar", "mié", "jue", "vie", "sáb"};
        fs.longDayNames = QStringList{"domingo", "lunes", "martes", "miércoles", "jueves", "viernes", "sábado"};
    }
    void TearDown() override { formatSettings() = saved_; }
    FormatSettings saved_;
};
}   // namespace

TEST_F(FormatDateTimeTest, SpecifiersLiteralsAndSeparators)
{
    // Tuesday 5 March 2024, 14:07:09.045
    const TDateTime t = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
    // Sunday 9 January 2005, 00:30:00.000
    const TDateTime m = EncodeDateTime(2005, 1, 9, 0, 30, 0, 0);
    const struct
    {
        TDateTime dt;
        const char* format;
        const char* text;
    } cases[] = {
        {t, "d dd ddd dddd", "5 05 mar martes"},
        {t, "m mm mmm mmmm", "3 03 mar marzo"},
        {t, "yy yyyy y yyy", "24 2024 24 2024"},
        {t, "h hh n nn s ss z zzz", "14 14 7 07 9 09 45 045"},
        {t, "DD/MM/YYYY HH:NN:SS", "05-03-2024 14.07.09"},
        {t, "dD/mM/yYyY", "05-03-2024"},
        {t, "hh:mm", "14.07"},   // m right after an hour is minutes
        {t, "h \"h\" m", "14 h 7"},   // even across literals
        {t, "hh:nn mm", "14.07 03"},   // after a minute, m is the month again
        {t, "mm hh", "03 14"},
        {t, "dd \"de\" mmmm 'de' yyyy", "05 de marzo de 2024"},
        {t, "\"dd/mm\"", "dd/mm"},
        {t, "h am/pm", "2 pm"},
        {t, "hh AM/PM", "02 PM"},
        {t, "h:nn a/p", "2.07 p"},
        {t, "h ampm", "2 p. m."},
        {m, "h:nn AM/PM", "12.30 AM"},
        {m, "hh a/p", "12 a"},
        {t, "hh 'am/pm'", "14 am/pm"},   // a quoted marker does not make a 12-hour clock
        {m, "ddd dddd", "dom domingo"},
        {t, "ddddd", "05-03-2024"},
        {t, "dddddd", "martes, 5 de marzo de 2024"},
        {t, "t|tt", "14.07|14.07.09"},
        {t, "c", "05-03-2024 14.07.09"},
        {EncodeDate(2024, 3, 5), "c", "05-03-2024"},
        {t, "q#-x", "q#-x"},
        {EncodeDate(1899, 12, 30), "dd/mm/yyyy", "30-12-1899"},
        {EncodeDate(1900, 1, 1), "yyyy-mm-dd", "1900-01-01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), c.dt), QString::fromUtf8(c.text)) << c.format;
}

TEST(DateTime, DaysSinceTheEpochAndQtConversions)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30).value, 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1).value, 2.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1, 12, 0, 0, 0).value, 36526.5);
    // Before the epoch the time of day still counts forwards from midnight.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0).value, -1.25);
    const QDateTime q(QDate(2023, 7, 14), QTime(23, 59, 59, 999));
    EXPECT_EQ(toQDateTime(toTDateTime(q)), q);
    EXPECT_EQ(toQDateTime(TDateTime(-1.25)), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_EQ(Date().value, double(qint64(Now().value)));
}

// A day count from outside (a peer, a file) may be anything: past years 1
// to 9999 it is no date, and formatting it shows no date rather than
// failing.
TEST(DateTime, DayCountsOutsideTheCalendarAreNoDate)
{
    EXPECT_EQ(toQDateTime(TDateTime(-693593.0)), QDateTime(QDate(1, 1, 1), QTime(0, 0)));
    EXPECT_EQ(toQDateTime(TDateTime(2958465.5)), QDateTime(QDate(9999, 12, 31), QTime(12, 0)));
    for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1.53127e43, -1.10027e253, 2958466.0, -693594.0}) {
        EXPECT_FALSE(toQDateTime(TDateTime(v)).isValid()) << v;
        EXPECT_NO_THROW(FormatDateTime("dd/mm/yyyy hh:nn dddd mmmm", TDateTime(v))) << v;
    }
}

TEST(FormatSettings, QtPatternsBecomeFormatSpecifiers)
{
    EXPECT_EQ(formatFromQtPattern("d/M/yy"), "d/M/yy");
    EXPECT_EQ(formatFromQtPattern("HH:mm:ss"), "hh:nn:ss");
    EXPECT_EQ(formatFromQtPattern("h:mm:ss AP t"), "h:nn:ss AM/PM");
    EXPECT_EQ(formatFromQtPattern("d 'de' MMMM"), "d \"de\" MMMM");
    resetFormatSettingsFromLocale();
    EXPECT_FALSE(formatSettings().shortDateFormat.isEmpty());
    EXPECT_EQ(formatSettings().longMonthNames.size(), 12);
    EXPECT_EQ(formatSettings().shortDayNames.size(), 7);
}

// A process with no locale of its own (the C locale of a service or a bare
// container) shows dates as the system's Spanish readers write them.
TEST(FormatSettings, WithoutALocaleDatesAreDayFirstWithSpanishNames)
{
    if (QLocale::system().language() != QLocale::C)
        GTEST_SKIP() << "the process has a locale of its own: " << QLocale::system().name().toStdString();
    resetFormatSettingsFromLocale();
    const FormatSettings& fs = formatSettings();
    EXPECT_EQ(fs.decimalSeparator, u'.');
    const TDateTime t = EncodeDateTime(2024, 1, 5, 14, 7, 9, 0);
    EXPECT_EQ(FormatDateTime("ddddd tt", t), "05/01/2024 14:07:09");
    EXPECT_EQ(FormatDateTime("d \"de\" mmmm", t), "5 de enero");
}

// Whatever the locale, a clerk reads four-digit years, two-digit days and
// months in the locale's order, and a 24-hour clock; the decimal separator
// stays the locale's.
TEST(FormatSettings, LocalesGiveFourDigitYearsAndA24HourClock)
{
    const struct
    {
        const char* locale;
        const char* shown;
        char16_t point;
    } cases[] = {
        {"es_CO", "03/01/2027 09:30:25", u','},
        {"es_ES", "03/01/2027 09:30:25", u','},
        {"en_US", "01/03/2027 09:30:25", u'.'},
        {"de_DE", "03.01.2027 09:30:25", u','},
    };
    const TDateTime t = EncodeDateTime(2027, 1, 3, 9, 30, 25, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        formatSettings() = formatSettingsOf(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(FormatDateTime("ddddd tt", t), QString::fromLatin1(c.shown));
        EXPECT_EQ(FormatDateTime("ddddd", EncodeDate(2024, 1, 1)).right(4), "2024");
        EXPECT_EQ(formatSettings().decimalSeparator, QChar(c.point));
    }
    resetFormatSettingsFromLocale();
}

// The history's date-time text is written by hand for speed; it must read
// exactly as Qt's own formatting of the same date-time, at the ends of the
// calendar, before the epoch, at a rounding to the next midnight, and past
// the calendar (no text).
TEST(DateTime, IsoTextReadsAsQtFormatsIt)
{
    for (double v : {0.0, 36526.5, -1.25, 45000.999999999, 46000.25, 45123.0000001, 45123.999994, -693593.0,
                     2958465.99999, 1.0 / 86400.0, -0.5, 2.0 + 86399.0 / 86400.0, std::nan(""), 2958466.0, -693594.0}) {
        const QDateTime q = toQDateTime(TDateTime(v));
        EXPECT_EQ(isoDateTimeText(TDateTime(v)), q.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))) << v;
    }
}
