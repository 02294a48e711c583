/*
 * Pins down the text helpers with tables of inputs and exact results: integer parsing and its
 * error message, comma-text splitting, trimming, upper-casing, quoting and float formatting. Most
 * cases need no set-up, but FloatToStr reads the shared formatSettings(), so its test sets the
 * decimal separator and puts it back.
 */
#include "Exceptions.h"
#include "FormatSettings.h"
#include "TextUtils.h"
#include <gtest/gtest.h>
#include <limits>

// Leading spaces, one sign and a hex prefix ($, x or 0x) are accepted. Hex digits fill the 32 bits
// of the result, so $FFFFFFFF is -1, whereas decimal text must fit the signed range.
TEST(StrToInt, AcceptsIntegerTextsAsThePlatformParsesThem)
{
    const struct
    {
        const char16_t* text;
        int value;
    } cases[] = {
        {u"0", 0},
        {u"42", 42},
        {u"   7", 7},
        {u"-15", -15},
        {u"+15", 15},
        {u"007", 7},
        {u"$FF", 255},
        {u"$ff", 255},
        {u"0x1A", 26},
        {u"0X1a", 26},
        {u"x10", 16},
        {u"-$10", -16},
        {u"$FFFFFFFF", -1},
        {u"$7FFFFFFF", 2147483647},
        {u"2147483647", 2147483647},
        {u"-2147483648", std::numeric_limits<int>::min()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToInt(QString::fromUtf16(c.text)), c.value) << QString::fromUtf16(c.text).toStdString();
}

TEST(StrToInt, RejectsEverythingElseWithTheExactMessage)
{
    // Blanks are forgiven only in front: "12 " fails, and so does a leading tab. A sign or prefix
    // needs digits after it, and $100000000 needs 33 bits.
    const char16_t* bad[] = {u"",   u" ",   u"12 ",        u"1.5",         u"abc",        u"+",   u"-",  u"$",
                             u"0x", u"1e3", u"2147483648", u"-2147483649", u"$100000000", u"\t5", u"5a", u"--1"};
    for (const char16_t* b : bad) {
        const QString text = QString::fromUtf16(b);
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted '" << text.toStdString() << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("'") + text + QStringLiteral("' no es un valor entero válido"));
        }
    }
}

// A comma at the very end yields an empty last item, but "a, " yields only "a". Control codes such
// as 1 and 31 part items as a space does, while a NUL ends the text. A quote inside an item is an
// ordinary character.
TEST(SplitCommaText, FollowsTheCommaTextRules)
{
    const struct
    {
        QString text;
        QStringList items;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"a,b", {"a", "b"}},
        {"a b", {"a", "b"}},
        {"  a , b  ", {"a", "b"}},
        {"\"x, y\",z", {"x, y", "z"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"a,", {"a", ""}},
        {"a, ", {"a"}},
        {",a", {"", "a"}},
        {"a,,b", {"a", "", "b"}},
        {"\"ab\"cd", {"ab", "cd"}},
        {"\"open", {"open"}},
        {"a\"b", {"a\"b"}},
        {"\x01"
         "a\x1f"
         "b",
         {"a", "b"}},
        {QString("a") + QChar(0) + "b", {"a"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommaText(c.text), c.items) << c.text.toStdString();
}

TEST(TextHelpers, TrimUpperCaseAndQuoting)
{
    EXPECT_EQ(Trim(QString("\t\n a b \x01\x1f ")), "a b");
    EXPECT_EQ(Trim(QString(" \x7f ")), QString("\x7f"));   // only codes up to 32 go
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(UpperCase(QStringLiteral("añoZé-q")), QStringLiteral("AñOZé-Q"));   // a to z only
    EXPECT_EQ(QuotedStr("O'Hara"), "'O''Hara'");
    EXPECT_EQ(QuotedStr(""), "''");
}

TEST(FloatToStr, GeneralFormWithTheSettingsSeparator)
{
    const QChar saved = formatSettings().decimalSeparator;
    formatSettings().decimalSeparator = u',';
    // Up to 15 significant digits are kept. 123456789012345 stays plain and 1e15, one digit
    // longer, becomes 1E15; at the small end 0.0001 stays plain and 0.00001 becomes 1E-5. Negative
    // zero loses its sign.
    const struct
    {
        double v;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {1.5, "1,5"},
        {-2.25, "-2,25"},
        {0.1, "0,1"},
        {0.0001, "0,0001"},
        {0.00001, "1E-5"},
        {1.5e-7, "1,5E-7"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {1.0 / 3, "0,333333333333333"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.v), QString::fromLatin1(c.text)) << c.v;
    formatSettings().decimalSeparator = saved;
}
