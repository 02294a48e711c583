/*
 * Checks how parseExtraParameters cuts a text into entries at blanks and quotes and picks the
 * condition among them. A table fixes the results for worked examples, random texts are compared
 * with the slow literalExtraParameters, and a text of over 40000 characters checks the cut at
 * length.
 */
#include "plugin/ExtraParameters.h"
#include "LiteralExtraParameters.h"
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {
struct Case
{
    QString text;
    QStringList entries;
    QString condition;
};
}   // namespace

TEST(ExtraParameters, CutsTheTextLikeTheHostFramework)
{
    // The condition is the last entry that starts with AND in either case, so "and1 ANDY" gives
    // "ANDY". A quote inside a word costs that word its first character: ab"cd" ef yields "b", "d"
    // and "ef".
    const Case cases[] = {
        // the worked examples
        {"k=5 \"AND x = 1\"", {"k=5", "AND x = 1"}, "AND x = 1"},
        {"a  b", {"a", "b"}, ""},
        {"  x", {"", "x"}, ""},
        {"\"and x\" \"AND y\"", {"and x", "AND y"}, "AND y"},
        {"k=1 \"AND a = 2\" and b = 3", {"k=1", "AND a = 2", "and", "b", "=", "3"}, "and"},
        {"\"open", {"", "open"}, ""},
        {"p \"q r", {"p", "", "q", "r"}, ""},
        {"\"\"", {""}, ""},
        {"ab\"cd\" ef", {"b", "d", "ef"}, ""},
        {"and1 ANDY", {"and1", "ANDY"}, "ANDY"},
        // one word, trailing blanks, controls
        {"solo", {"solo"}, ""},
        {"Andar", {"Andar"}, "Andar"},
        {"a   ", {"a"}, ""},
        {"a\tb c", {"a\tb", "c"}, ""},
        {"\ta b", {"a", "b"}, ""},
        {"\t x", {"", "x"}, ""},
        {"a\"\"b", {"", "", "b"}, ""},   // a quote as the second character, then an unclosed one
        {"x \"  AND z  \" y", {"x", "AND z", "y"}, "AND z"},
        {"an d", {"an", "d"}, ""},
        {"añd ÁND and", {"añd", "ÁND", "and"}, "and"},   // only a to z are upper-cased
    };
    for (const Case& c : cases) {
        const ExtraParameters p = parseExtraParameters(c.text);
        EXPECT_EQ(p.entries, c.entries) << c.text.toStdString();
        EXPECT_EQ(p.condition, c.condition) << c.text.toStdString();
    }
}

TEST(ExtraParameters, MatchesTheLiteralReadingOnRandomTexts)
{
    const char16_t alphabet[] = u"aAnNdD \"\t=x";
    // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
    QRandomGenerator rng(20240305);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int len = int(rng.bounded(24));
        // The array's size includes the terminating zero, which must not be drawn.
        for (int i = 0; i < len; ++i)
            text += QChar(alphabet[rng.bounded(int(std::size(alphabet)) - 1)]);
        // For a blank text the reference makes no entries and returns the blanks as the condition.
        if (Trim(text).isEmpty())
            continue;
        const ExtraParameters fast = parseExtraParameters(text);
        const ExtraParameters ref = literalExtraParameters(text);
        ASSERT_EQ(fast.entries, ref.entries) << '[' << text.toStdString() << ']';
        ASSERT_EQ(fast.condition, ref.condition) << '[' << text.toStdString() << ']';
    }
}

TEST(ExtraParameters, LongTextsAreCutTheSameWay)
{
    QString text;
    while (text.size() <= 40000)
        text += QStringLiteral("k=1 \"AND a = 2\" ");
    text += QStringLiteral("and fin");
    const ExtraParameters p = parseExtraParameters(text);
    // Each round adds 16 characters and two entries. At exactly 40000 the loop still runs, so
    // there are 2501 rounds, and with "and" and "fin" 5004 entries.
    EXPECT_EQ(p.entries.size(), qsizetype((40000 / 16 + 1) * 2 + 2));
    EXPECT_EQ(p.entries.last(), QStringLiteral("fin"));
    EXPECT_EQ(p.condition, QStringLiteral("and"));
}
