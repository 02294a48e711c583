/*
 * Finds the ranges that hold a point and explains each axis on which the point lies exactly on a
 * bound. findRanges collects the matches first, because noteFor uses them to tell which neighbours
 * take the bound. Bounds are compared exactly, so a value that is merely close gets no note.
 */
#include "RangeFinder.h"

namespace ranges {

namespace {

bool holds(const IndemnityRange& r, double years, double smlv, BoundConvention c)
{
    return !r.inverted() && contains(r.years, years, c) && contains(r.smlv, smlv, c);
}

// The neighbours on one axis: ranges that reach the point on the other axis
// (bounds closed, so that a corner counts) and have a bound at the value.
BoundaryNote noteFor(const QList<IndemnityRange>& table, BoundaryNote::Axis axis, double value, double other,
                     const QList<int>& matches)
{
    BoundaryNote n;
    n.axis = axis;
    n.value = value;
    for (int i = 0; i < table.size(); ++i) {
        const IndemnityRange& r = table[i];
        if (r.inverted())
            continue;
        const Interval& along = axis == BoundaryNote::Axis::Years ? r.years : r.smlv;
        const Interval& across = axis == BoundaryNote::Axis::Years ? r.smlv : r.years;
        if (!contains(across, other, BoundConvention::BothIncluded))
            continue;
        // At the corner (5, 10) of a range with years 0 to 5 and smlv 0 to 10, LowerIncluded gives
        // no match, yet the range is listed as ending on both axes and takenBy stays empty.
        if (along.to == value)
            n.endingHere << i;
        if (along.from == value)
            n.startingHere << i;
        if ((along.to == value || along.from == value) && matches.contains(i))
            n.takenBy << i;
    }
    return n;
}

}   // namespace

FinderAnswer findRanges(const QList<IndemnityRange>& table, double years, double smlv, BoundConvention convention)
{
    FinderAnswer a;
    for (int i = 0; i < table.size(); ++i)
        if (holds(table[i], years, smlv, convention))
            a.matches << i;
    for (auto axis : {BoundaryNote::Axis::Years, BoundaryNote::Axis::Smlv}) {
        const bool onYears = axis == BoundaryNote::Axis::Years;
        // The coordinates swap roles with the axis: one is compared with the bounds, the other
        // decides which ranges are neighbours.
        BoundaryNote n = noteFor(table, axis, onYears ? years : smlv, onYears ? smlv : years, a.matches);
        if (!n.endingHere.isEmpty() || !n.startingHere.isEmpty())
            a.bounds << n;
    }
    return a;
}

}   // namespace ranges
