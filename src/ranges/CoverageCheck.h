#pragma once
#include "IndemnityRange.h"

namespace ranges {

// One thing the coverage check found. Areas are rectangles years × smlv; a
// boundary is a rectangle of width zero on one axis.
struct CoverageFinding
{
    enum class Kind { Gap, Overlap, SharedBoundary, InvertedBounds };
    Kind kind = Kind::Gap;
    Interval years;
    Interval smlv;
    QList<int> ranges;   // indexes into the checked list, in that list's order

    friend bool operator==(const CoverageFinding&, const CoverageFinding&) = default;
};

// The coverage of a company's range table over [0, largest upper bound] on
// each axis: every gap (an area no range covers), every overlap (an area
// two ranges of the same date rule cover; under BothIncluded a bound they
// share is one too), every shared boundary (two ranges that meet; the
// finder tells which takes it) and every range with a bound inverted
// (left out of the rest). A sweep over the years axis: the rectangles
// crossing one strip between consecutive year bounds are walked in smlv
// order, and equal findings of neighbouring strips are joined.
QList<CoverageFinding> checkCoverage(const QList<IndemnityRange>& table, BoundConvention convention);

// Gaps, overlaps and inverted bounds are faults of the table; a shared
// boundary is only worth knowing.
bool isFault(const CoverageFinding& f);
bool hasFaults(const QList<CoverageFinding>& findings);

}   // namespace ranges
