/*
 * Checks which texts count as numbers, and with what value and decimals, when the process decimal
 * separator is a comma. The fixture changes the separator in the shared format settings around the
 * test body, and a table of texts is then run through the parser.
 */
#include "FormatSettings.h"
#include "NumericText.h"
#include <gtest/gtest.h>

using namespace vreport;

namespace {

// The process decimal separator as a Spanish system has it, for one test.
class CommaSeparator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings are global to the process, so the old separator is kept for TearDown to
        // restore; otherwise later tests would inherit the comma.
        saved_ = formatSettings().decimalSeparator;
        formatSettings().decimalSeparator = QLatin1Char(',');
    }
    void TearDown() override { formatSettings().decimalSeparator = saved_; }

private:
    QChar saved_;
};

}   // namespace

TEST_F(CommaSeparator, NumbersAsTheSystemWritesThemAndNothingElse)
{
    struct Case
    {
        const char* text;
        bool number;
        double value;
        // Digits written after the separator, trailing zeros included: "100,00" has 2.
        int decimals;
    };
    const Case cases[] = {
        {"12,5", true, 12.5, 1},
        {"-3", true, -3, 0},
        {"0", true, 0, 0},
        {"0,25", true, 0.25, 2},
        {" 42 ", true, 42, 0},
        {"100,00", true, 100, 2},
        {"123456789012345", true, 123456789012345.0, 0},
        {"1234567890123456", false, 0, 0},   // more digits than a double keeps
        {"007", false, 0, 0},   // a code: its zeros would be lost
        {"12.5", false, 0, 0},   // not this process's separator
        {"1.000", false, 0, 0},
        {"12,", false, 0, 0},
        {",5", false, 0, 0},
        {"-", false, 0, 0},
        {"", false, 0, 0},
        {"1e5", false, 0, 0},
        {"NIT: 900", false, 0, 0},
        {"01/02/2024", false, 0, 0},
        {"+5", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto n = parseNumericText(QString::fromUtf8(c.text));
        ASSERT_EQ(n.has_value(), c.number);
        // For rejected texts the table's value and decimals are fillers, not compared.
        if (n) {
            EXPECT_DOUBLE_EQ(n->value, c.value);
            EXPECT_EQ(n->decimals, c.decimals);
        }
    }
}
