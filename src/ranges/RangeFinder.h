#pragma once
#include "IndemnityRange.h"

namespace ranges {

// A bound the point lies exactly on, and who takes it there.
struct BoundaryNote
{
    enum class Axis { Years, Smlv };
    Axis axis = Axis::Years;
    double value = 0;
    QList<int> endingHere;   // ranges whose upper bound on that axis is the value
    QList<int> startingHere;   // ranges whose lower bound on that axis is the value
    QList<int> takenBy;   // of those, the ones that hold the point
};

struct FinderAnswer
{
    QList<int> matches;   // indexes of the ranges that apply, in table order
    QList<BoundaryNote> bounds;   // one per axis the point lies on a bound of
};

// The ranges that hold (years, smlv) under the convention, and for each
// axis where the point sits exactly on some range's bound, which of the
// neighbours there takes it. Ranges with inverted bounds hold nothing.
FinderAnswer findRanges(const QList<IndemnityRange>& table, double years, double smlv, BoundConvention convention);

}   // namespace ranges
