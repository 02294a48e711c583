/*
 * Checks which ranges of a small fixed table take a pair of years and smlv, above all when a value
 * falls exactly on a bound, and how the answer is worded. findRanges answers with positions in
 * kTable, while finderText prints ids, so position 1 reads as "rango 2". Both calls must get the
 * same convention, because the text explains the choice by it.
 */
#include "FindingText.h"
#include "RangeFinder.h"
#include <gtest/gtest.h>

using namespace ranges;

namespace {

// Two year bands meeting at 1 and two smlv bands meeting at 10.
const QList<IndemnityRange> kTable = {
    {1, {0, 1}, {0, 10}, 1, 1},
    {2, {1, 20}, {0, 10}, 2, 1},
    {3, {0, 20}, {10, 50}, 3, 2},
};

}   // namespace

TEST(RangeFinder, ExactBoundsGoToTheNeighbourTheConventionSays)
{
    struct Case
    {
        double years, smlv;
        BoundConvention convention;
        // Positions in kTable, in rising order; an empty list means that no range applies.
        QList<int> matches;
    };
    const auto L = BoundConvention::LowerIncluded;
    const auto B = BoundConvention::BothIncluded;
    // For years 1 and smlv 5, position 0 ends at 1 and position 1 starts there, so the convention
    // decides between {1} and {0, 1}. Position 2 also spans year 1 but starts at smlv 10, so it
    // stays out.
    const QList<Case> cases = {
        {0.5, 5, L, {0}},     {1, 5, L, {1}},   // exactly 1 year: the band that starts there
        {1, 5, B, {0, 1}},   // both claim it
        {0.5, 10, L, {2}},   // exactly 10 SMLV: the upper band
        {0.5, 10, B, {0, 2}}, {20, 5, L, {}},   // the last upper bound belongs to no range
        {20, 5, B, {1}},      {25, 5, L, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findRanges(kTable, c.years, c.smlv, c.convention).matches, c.matches)
            << c.years << " años, " << c.smlv << " SMLV, " << conventionKeyword(c.convention).toStdString();
}

TEST(RangeFinder, SaysWhoTakesAnExactBoundAndWhy)
{
    const FinderAnswer a = findRanges(kTable, 1, 5, BoundConvention::LowerIncluded);
    // Smlv 5 lies strictly inside its band, so the years axis alone yields a note.
    ASSERT_EQ(a.bounds.size(), 1);
    EXPECT_EQ(a.bounds[0].axis, BoundaryNote::Axis::Years);
    EXPECT_EQ(a.bounds[0].endingHere, QList<int>{0});
    EXPECT_EQ(a.bounds[0].startingHere, QList<int>{1});
    const QStringList text = finderText(a, kTable, BoundConvention::LowerIncluded, QStringLiteral("el rango"));
    ASSERT_EQ(text.size(), 2);
    EXPECT_TRUE(text[0].startsWith(QStringLiteral("Se aplica el rango 2 (años 1 a 20")));
    EXPECT_EQ(
        text[1],
        QStringLiteral(
            "Exactamente 1 años es el límite superior para el rango 1 (años 0 a 1, SMLV 0 a "
            "10, tipo 1, fecha 1) y el límite inferior para el rango 2 (años 1 a 20, SMLV 0 "
            "a 10, tipo 2, fecha 1): lo toma el rango 2, porque con límite inferior incluido, superior excluido el valor "
            "pertenece al rango que empieza en él."));
    // For smlv 5, a range ends at years 20 and none starts there, so the text must explain why
    // nobody takes the bound.
    const QStringList none = finderText(findRanges(kTable, 20, 5, BoundConvention::LowerIncluded), kTable,
                                        BoundConvention::LowerIncluded, QStringLiteral("el rango"));
    EXPECT_EQ(none[0], QStringLiteral("Ningún rango se aplica (límite inferior incluido, superior excluido)."));
    EXPECT_TRUE(none[1].endsWith(QStringLiteral("no lo toma ninguno, porque con límite inferior incluido, superior "
                                                "excluido el límite superior no pertenece al rango.")));
}
