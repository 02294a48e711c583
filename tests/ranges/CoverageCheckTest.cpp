/*
 * Checks the search for gaps, overlaps, shared bounds and inverted bounds among rectangles of
 * years by smlv. Small tables are compared with the exact findings expected, and random tables
 * with a brute-force count: coverAt counts the ranges over a point and inside tells whether a
 * finding reaches it. Findings name ranges by their position in the table, not by id; the last
 * test shows the texts turning positions into ids.
 */
#include "CoverageCheck.h"
#include "FindingText.h"
#include <gtest/gtest.h>
#include <random>

using namespace ranges;
using Kind = CoverageFinding::Kind;

namespace ranges {
// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// CoverageFinding to be used when a comparison fails.
void PrintTo(const CoverageFinding& f, std::ostream* os)
{
    *os << kindKeyword(f.kind).toStdString() << " years " << f.years.from << "-" << f.years.to << " smlv "
        << f.smlv.from << "-" << f.smlv.to << " ranges";
    for (int i : f.ranges)
        *os << " " << i;
}
}   // namespace ranges

namespace {

// Years run from y0 to y1 and smlv from s0 to s1. Bounds are passed on unsorted so that a case can
// build an inverted range. The rule defaults to 1, so ranges in a case can overlap unless a caller
// sets them apart.
IndemnityRange r(int id, double y0, double y1, double s0, double s1, int rule = 1, int type = 1)
{
    // The aggregate takes type before rule, the reverse of the parameter order above.
    return {id, {y0, y1}, {s0, s1}, type, rule};
}

QList<CoverageFinding> only(const QList<CoverageFinding>& all, Kind kind)
{
    QList<CoverageFinding> out;
    for (const auto& f : all)
        if (f.kind == kind)
            out << f;
    return out;
}

// The plane point by point (centres of a fine grid, and the bounds
// themselves): the count of ranges of one rule over each point, as an
// all-pairs reading would see it.
int coverAt(const QList<IndemnityRange>& t, double y, double s, BoundConvention c, int rule)
{
    int n = 0;
    // Inverted ranges cover nothing. At years 1, ranges of 0 to 1 and 1 to 5 with the same smlv
    // count as 1 under LowerIncluded and as 2 under BothIncluded.
    for (const auto& x : t)
        if (!x.inverted() && x.dateRule == rule && contains(x.years, y, c) && contains(x.smlv, s, c))
            ++n;
    return n;
}

bool inside(const CoverageFinding& f, double y, double s)
{
    // Closed on all four sides whatever the convention, so that a finding of no width, such as
    // years 1 to 1, can still hold a point.
    return f.years.from <= y && y <= f.years.to && f.smlv.from <= s && s <= f.smlv.to;
}

}   // namespace

TEST(CoverageCheck, TableOfSmallCases)
{
    struct Case
    {
        const char* what;
        // Gaps are sought from 0 up to the largest upper bound of the ranges that are not
        // inverted. A lone range of years 1 to 5 leaves the gap 0 to 1, while an inverted 9 to 5
        // beside a range ending at 5 adds no gap up to 9.
        QList<IndemnityRange> table;
        BoundConvention convention;
        // Compared as a whole list, so order matters too: in these cases findings rise by the
        // start of their years, then by the start of their smlv.
        QList<CoverageFinding> expected;
    };
    const auto L = BoundConvention::LowerIncluded;
    const auto B = BoundConvention::BothIncluded;
    // In the corner case the plane is 10 by 10. Above smlv 8, years 4 to 6 and years 6 to 10 are
    // both bare, since the third and fourth ranges stop at 8. The two strips lack the same 8 to
    // 10, so a single gap of years 4 to 10 is expected, not one for each strip.
    const QList<Case> cases = {
        {"two neighbours in years meet, lower included",
         {r(1, 0, 1, 0, 10), r(2, 1, 5, 0, 10)},
         L,
         {{Kind::SharedBoundary, {1, 1}, {0, 10}, {0, 1}}}},
        {"the same bound, both included: the employee with exactly 1 year is in both",
         {r(1, 0, 1, 0, 10), r(2, 1, 5, 0, 10)},
         B,
         {{Kind::Overlap, {1, 1}, {0, 10}, {0, 1}}}},
        {"a shared bound of different date rules is no overlap under both included",
         {r(1, 0, 1, 0, 10, 1), r(2, 1, 5, 0, 10, 2)},
         B,
         {{Kind::SharedBoundary, {1, 1}, {0, 10}, {0, 1}}}},
        {"neighbours in smlv meet",
         {r(1, 0, 5, 0, 10), r(2, 0, 5, 10, 20)},
         L,
         {{Kind::SharedBoundary, {0, 5}, {10, 10}, {0, 1}}}},
        {"a gap between two year bands, across the whole smlv span",
         {r(1, 0, 1, 0, 10), r(2, 2, 5, 0, 10)},
         L,
         {{Kind::Gap, {1, 2}, {0, 10}, {}}}},
        {"a gap before the first range starts (from 0)", {r(1, 1, 5, 0, 10)}, L, {{Kind::Gap, {0, 1}, {0, 10}, {}}}},
        {"a gap in one corner, joined across the strips",
         {r(1, 0, 10, 0, 5), r(2, 0, 4, 5, 10), r(3, 4, 6, 5, 8), r(4, 6, 10, 5, 8)},
         L,
         {{Kind::SharedBoundary, {0, 4}, {5, 5}, {0, 1}},
          {Kind::SharedBoundary, {4, 4}, {5, 8}, {1, 2}},
          {Kind::SharedBoundary, {4, 6}, {5, 5}, {0, 2}},
          {Kind::Gap, {4, 10}, {8, 10}, {}},
          {Kind::SharedBoundary, {6, 6}, {5, 8}, {2, 3}},
          {Kind::SharedBoundary, {6, 10}, {5, 5}, {0, 3}}}},
        {"an area covered twice in one rule, both named",
         {r(1, 0, 5, 0, 10), r(2, 3, 8, 5, 10)},
         L,
         {{Kind::Overlap, {3, 5}, {5, 10}, {0, 1}}, {Kind::Gap, {5, 8}, {0, 5}, {}}}},
        {"the same area in two date rules is no overlap", {r(1, 0, 5, 0, 10, 1), r(2, 0, 5, 0, 10, 2)}, L, {}},
        {"a mistyped bound, inverted, is listed and left out",
         {r(1, 0, 5, 0, 10), r(2, 9, 5, 0, 10)},
         L,
         {{Kind::InvertedBounds, {9, 5}, {0, 10}, {1}}}},
        {"an empty table has nothing to say", {}, L, {}},
    };
    for (const Case& c : cases) {
        const auto got = checkCoverage(c.table, c.convention);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(CoverageCheck, FaultsAreGapsOverlapsAndInvertedBoundsOnly)
{
    // One table gives both answers: the bound at 1 is a SharedBoundary under LowerIncluded, which
    // is no fault, and an Overlap under BothIncluded, which is.
    const QList<IndemnityRange> meeting = {r(1, 0, 1, 0, 10), r(2, 1, 5, 0, 10)};
    EXPECT_FALSE(hasFaults(checkCoverage(meeting, BoundConvention::LowerIncluded)));
    EXPECT_TRUE(hasFaults(checkCoverage(meeting, BoundConvention::BothIncluded)));
    EXPECT_TRUE(hasFaults(checkCoverage({r(1, 5, 1, 0, 10)}, BoundConvention::LowerIncluded)));
}

// Random tables on a coarse lattice, checked against the plane read point
// by point: every point no range covers lies in a reported gap, every
// point two ranges of one rule cover lies in a reported overlap, and no
// reported area holds a point that contradicts it.
TEST(CoverageCheck, AgreesWithThePlaneReadPointByPoint)
{
    // The fixed seed repeats the same tables on each run with a given standard library, so the
    // round number in a failure message identifies the table.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> bound(0, 8);
    for (int round = 0; round < 300; ++round) {
        QList<IndemnityRange> t;
        const int n = 1 + round % 6;
        for (int i = 0; i < n; ++i) {
            int a = bound(rng), b = bound(rng), c = bound(rng), d = bound(rng);
            // A range with no width or no height is dropped, so a table may end up with fewer than
            // n ranges, or with none.
            if (a == b || c == d)
                continue;
            // Sorting each pair keeps inverted ranges out of this test, and 1 + i % 2 alternates
            // between date rules 1 and 2.
            t << r(i + 1, std::min(a, b), std::max(a, b), std::min(c, d), std::max(c, d), 1 + i % 2);
        }
        if (t.isEmpty())
            continue;
        // Samples stop at the largest upper bounds because points beyond them are uncovered
        // without being a gap.
        double yMax = 0, sMax = 0;
        for (const auto& x : t) {
            yMax = std::max(yMax, x.years.to);
            sMax = std::max(sMax, x.smlv.to);
        }
        for (auto conv : {BoundConvention::LowerIncluded, BoundConvention::BothIncluded}) {
            const auto found = checkCoverage(t, conv);
            // Bounds are whole numbers, so samples at 0.25, 0.75, 1.25 and so on never touch one,
            // and both conventions must agree there.
            for (double y = 0.25; y < yMax; y += 0.5)
                for (double s = 0.25; s < sMax; s += 0.5) {
                    // A gap needs a point bare of both rules, but an overlap needs two ranges of
                    // the same rule. One range of each rule over a point gives a total of 2 and
                    // leaves twice false.
                    const int total = coverAt(t, y, s, conv, 1) + coverAt(t, y, s, conv, 2);
                    const bool twice = coverAt(t, y, s, conv, 1) > 1 || coverAt(t, y, s, conv, 2) > 1;
                    bool inGap = false, inOverlap = false;
                    for (const auto& f : found) {
                        inGap = inGap || (f.kind == Kind::Gap && inside(f, y, s));
                        inOverlap = inOverlap || (f.kind == Kind::Overlap && inside(f, y, s));
                    }
                    ASSERT_EQ(total == 0, inGap) << "round " << round << " at " << y << "," << s;
                    ASSERT_EQ(twice, inOverlap) << "round " << round << " at " << y << "," << s;
                }
            // On an integer bound, under both included, a point two ranges
            // of one rule share is reported as an overlap on that line.
            if (conv == BoundConvention::BothIncluded)
                for (int y = 1; y < yMax; ++y)
                    for (double s = 0.25; s < sMax; s += 0.5)
                        for (int rule : {1, 2})
                            if (coverAt(t, y, s, conv, rule) > 1) {
                                // Only years sit on a bound here; smlv still falls between bounds,
                                // so lines of constant smlv are not sampled.
                                bool reported = false;
                                for (const auto& f : only(found, Kind::Overlap))
                                    reported = reported || inside(f, y, s);
                                ASSERT_TRUE(reported) << "round " << round << " on years " << y << ", smlv " << s;
                            }
        }
    }
}

TEST(CoverageCheck, FindingsReadInSpanishWithTheRangesValues)
{
    // Ids 11 and 12 differ from positions 0 and 1, so a text or JSON that printed positions
    // instead of ids would fail.
    const QList<IndemnityRange> t = {r(11, 0, 1, 0, 10), r(12, 1, 5, 0, 10)};
    const auto lower = checkCoverage(t, BoundConvention::LowerIncluded);
    ASSERT_EQ(lower.size(), 1);
    EXPECT_EQ(findingText(lower[0], t, BoundConvention::LowerIncluded, QStringLiteral("el rango")),
              QStringLiteral("Límite compartido en años exactamente 1, SMLV 0 a 10 entre el rango 11 (años 0 a 1, "
                             "SMLV 0 a 10, tipo 1, fecha 1) y el rango 12 (años 1 a 5, SMLV 0 a 10, tipo 1, fecha 1): "
                             "lo toma el rango 12, por su límite inferior "
                             "(límite inferior incluido, superior excluido)."));
    const auto both = checkCoverage(t, BoundConvention::BothIncluded);
    ASSERT_EQ(both.size(), 1);
    EXPECT_TRUE(findingText(both[0], t, BoundConvention::BothIncluded, QStringLiteral("el rango"))
                    .startsWith(QStringLiteral("Traslape en el límite años exactamente 1, SMLV 0 a 10: con ambos "
                                               "límites incluidos, lo toman a la vez el rango 11")));
    EXPECT_EQ(findingJson(both[0], t),
              QStringLiteral("{\"kind\": \"overlap\", \"years\": [1, 1], \"smlv\": [0, 10], \"ranges\": [11, 12]}"));
}
