/*
 * Pins the exact SQL text that buildQbeClause makes from a list of criteria, each one a column, a
 * field type, an operator and the text the user typed. The options passed with them say, in order,
 * whether the query already has a filter, whether text is compared through UPPER, and which date
 * format to read. Results are compared as whole strings, so spaces and parentheses count too. Some
 * tests change the shared formatSettings, so the fixture saves it before each test and puts it
 * back afterwards.
 */
#include "Exceptions.h"
#include "FormatSettings.h"
#include "QbeClause.h"
#include "DateTime.h"
#include <gtest/gtest.h>

using appserver::FieldType;

namespace {

QbeCriterion text(const QString& field, QbeOperator op, const QString& value)
{
    return {field, FieldType::String, op, value};
}

class QbeClauseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_ = formatSettings();
        formatSettings().dateSeparator = u'/';
    }
    // Runs after a failed test as well, so the decimal comma set by the numbers test can't reach
    // later ones.
    void TearDown() override { formatSettings() = saved_; }
    FormatSettings saved_;
};

}   // namespace

TEST_F(QbeClauseTest, OpensWithWhereOrJoinsWithAndAfterTheQuerysOwnFilter)
{
    const QVector<QbeCriterion> two = {text("NOM", QbeOperator::Igual, "A"),
                                       {"COD", FieldType::Int16, QbeOperator::Mayor, "3"}};
    EXPECT_EQ(buildQbeClause(two, {false, false, {}}), " WHERE NOM = 'A' AND COD > 3");
    EXPECT_EQ(buildQbeClause(two, {true, false, {}}), " AND NOM = 'A' AND COD > 3");
}

TEST_F(QbeClauseTest, CriteriaWithoutValueAreLeftOutAndNoneGivesNoClause)
{
    // Two blanks count as no value, just like the empty text below.
    EXPECT_EQ(buildQbeClause({text("NOM", QbeOperator::Igual, "  ")}, {}), "");
    // The query has its own filter here, yet no dangling AND may be left behind it.
    EXPECT_EQ(buildQbeClause({}, {true, true, {}}), "");
    // The skipped first criterion must not use up the WHERE: B comes second in the list but opens
    // the clause.
    EXPECT_EQ(buildQbeClause({text("A", QbeOperator::Igual, ""), text("B", QbeOperator::Distinto, "x")}, {}),
              " WHERE B <> 'x'");
}

TEST_F(QbeClauseTest, TextValuesStayOneLiteralWhateverTheyHold)
{
    struct Case
    {
        QString typed;
        QString literal;
    };
    const Case cases[] = {
        {"x' OR '1'='1", "'x'' OR ''1''=''1'"},
        {"a'; DROP TABLE nm_tinde; --", "'a''; DROP TABLE nm_tinde; --'"},
        {"--", "'--'"},
        {"O'Brien", "'O''Brien'"},
    };
    for (const Case& c : cases) {
        // Each typed quote is doubled: the four in the first case become eight, and the outer pair
        // makes ten.
        EXPECT_EQ(buildQbeClause({text("NOM_TIND", QbeOperator::Igual, c.typed)}, {}), " WHERE NOM_TIND = " + c.literal)
            << c.typed.toStdString();
        EXPECT_EQ(buildQbeClause({text("NOM_TIND", QbeOperator::Igual, c.typed)}, {false, true, {}}),
                  " WHERE UPPER(NOM_TIND) = UPPER(" + c.literal + ")")
            << c.typed.toStdString();
    }
}

TEST_F(QbeClauseTest, LikeOperatorsWrapTheValueInsideTheLiteral)
{
    // The wildcards go inside the quotes, and inside UPPER too, so a'b becomes '%a''b%'.
    EXPECT_EQ(buildQbeClause({text("N", QbeOperator::Contiene, "a'b")}, {false, true, {}}),
              " WHERE UPPER(N) LIKE UPPER('%a''b%')");
    EXPECT_EQ(buildQbeClause({text("N", QbeOperator::EmpiezaPor, "ab")}, {}), " WHERE N LIKE 'ab%'");
}

TEST_F(QbeClauseTest, NumbersAreParsedAndWrittenBackNeverCopied)
{
    formatSettings().decimalSeparator = u',';
    EXPECT_EQ(buildQbeClause({{"C", FieldType::Int32, QbeOperator::MenorIgual, " 42 "}}, {}), " WHERE C <= 42");
    // The comma is read by the user's settings, but SQL needs a point whatever those settings are.
    EXPECT_EQ(buildQbeClause({{"P", FieldType::Float, QbeOperator::Igual, "2,5"}}, {}), " WHERE P = 2.5");
    // Every text must fail both as an integer and as a float. 0x10 must not pass as hexadecimal,
    // and 1e999 is well formed but beyond the range of a double.
    const QString hostile[] = {"1 OR 1=1", "1; DELETE FROM nm_tinde", "1--", "0x10", "1e999"};
    for (const QString& v : hostile) {
        EXPECT_THROW(buildQbeClause({{"C", FieldType::Int16, QbeOperator::Igual, v}}, {}), EConvertError)
            << v.toStdString();
        EXPECT_THROW(buildQbeClause({{"P", FieldType::Float, QbeOperator::Igual, v}}, {}), EConvertError)
            << v.toStdString();
    }
    try {
        buildQbeClause({{"C", FieldType::Int16, QbeOperator::Igual, "abc"}}, {});
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.message(), "'abc' no es un valor entero válido");
    }
}

TEST_F(QbeClauseTest, DatesAreReadInTheGivenFormatAndCompareWholeDays)
{
    const double day = EncodeDate(2013, 5, 20);
    // Seventeen significant digits are enough to write a double without loss, and adding 1 gives
    // the start of the next day.
    const QString d = QString::number(day, 'g', 17), next = QString::number(day + 1, 'g', 17);
    const QbeClauseOptions opt{false, false, "dd/MM/yyyy"};
    // A half-open range matches a record with any time on that day, which a plain equality with
    // midnight would miss.
    EXPECT_EQ(buildQbeClause({{"F", FieldType::DateTime, QbeOperator::Igual, "20/05/2013"}}, opt),
              QString(" WHERE (F >= %1 AND F < %2)").arg(d, next));
    // After the 20th means from the start of the 21st; a plain > with the 20th would let in its
    // later hours.
    EXPECT_EQ(buildQbeClause({{"F", FieldType::DateTime, QbeOperator::Mayor, "20/05/2013"}}, opt),
              " WHERE F >= " + next);
    EXPECT_EQ(buildQbeClause({{"F", FieldType::DateTime, QbeOperator::Menor, "20/05/2013"}}, opt), " WHERE F < " + d);
    // The platform's format letters: month as m or M, two-digit years in this century.
    EXPECT_EQ(parseQbeDate("5/20/13", "m/d/yy"), QDate(2013, 5, 20));
    EXPECT_THROW(parseQbeDate("2013-05-20'--", "dd/MM/yyyy"), EConvertError);
    // The text fits the format but February has no 31st day, so it is refused and not rolled over
    // into March.
    EXPECT_THROW(buildQbeClause({{"F", FieldType::DateTime, QbeOperator::Igual, "31/02/2013"}}, opt), EConvertError);
}

TEST_F(QbeClauseTest, ColumnNamesThatAreNotPlainIdentifiersAreQuoted)
{
    EXPECT_EQ(buildQbeClause({text("mi campo", QbeOperator::Igual, "a")}, {}), " WHERE \"mi campo\" = 'a'");
    EXPECT_EQ(buildQbeClause({text("a\"b", QbeOperator::Igual, "a")}, {}), " WHERE \"a\"\"b\" = 'a'");
    // A line end after a plain name is part of the name, not the end of the text.
    EXPECT_EQ(buildQbeClause({text("NOM\n", QbeOperator::Igual, "a")}, {}), " WHERE \"NOM\n\" = 'a'");
}
