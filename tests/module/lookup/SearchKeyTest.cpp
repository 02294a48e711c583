/*
 * Checks that searchKeyFor reads a typed text as a key of the current value's type, and throws
 * EVariantTypeCastError when the text does not fit that type. Two tables drive the single test,
 * accepted texts first and refused ones after, under separators and a day-first date format set
 * for the test.
 */
#include "DateTime.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "lookup/SearchKey.h"
#include <gtest/gtest.h>

using appserver::FieldType;

TEST(SearchKey, TakesTheTypeOfTheCurrentValue)
{
    // These settings outlive the test, so a copy is put back at the end. A mismatch in an EXPECT
    // lets the run reach that line.
    const FormatSettings saved = formatSettings();
    formatSettings().decimalSeparator = u',';
    formatSettings().dateSeparator = u'/';
    formatSettings().shortDateFormat = "dd/MM/yyyy";
    struct Case
    {
        QString text;
        QVariant sample;
        FieldType type;
        QVariant key;
    };
    const Case ok[] = {
        {"12", QVariant(7), FieldType::Int16, QVariant(12)},
        {"  12", QVariant(7), FieldType::Int16, QVariant(12)},
        {"-3", QVariant(qint64(7)), FieldType::Int32, QVariant(qint64(-3))},
        {"2,5", QVariant(1.0), FieldType::Float, QVariant(2.5)},
        {"abc", QVariant(QString("x")), FieldType::String, QVariant(QString("abc"))},
        // A null current value keeps the key as text.
        {"abc", QVariant(), FieldType::Int16, QVariant(QString("abc"))},
        {"20/05/2013", QVariant(41000.0), FieldType::DateTime, QVariant(double(EncodeDate(2013, 5, 20)))},
    };
    for (const Case& c : ok)
        EXPECT_EQ(searchKeyFor(c.text, c.sample, c.type), c.key) << c.text.toStdString();
    // With a comma as decimal separator "1.5" is no number, and "20/13/2013" asks for month 13.
    const Case bad[] = {
        {"a", QVariant(7), FieldType::Int16, {}},
        {"1 2", QVariant(7), FieldType::Int16, {}},
        {"1.5", QVariant(1.0), FieldType::Float, {}},
        {"20/13/2013", QVariant(41000.0), FieldType::DateTime, {}},
    };
    for (const Case& c : bad)
        EXPECT_THROW(searchKeyFor(c.text, c.sample, c.type), EVariantTypeCastError) << c.text.toStdString();
    formatSettings() = saved;
}
