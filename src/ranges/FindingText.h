#pragma once
#include "CoverageCheck.h"
#include "RangeFinder.h"

namespace ranges {

// How findings name a range: the noun with its article ("el rango" by its
// number, "la fila" by its grid row) followed by the range's id.
QString numberText(double v);
QString rangeText(const IndemnityRange& r, const QString& noun);

// One finding as a sentence, with the ranges' values.
QString findingText(const CoverageFinding& f, const QList<IndemnityRange>& table, BoundConvention convention,
                    const QString& noun);
// One finding as one line of JSON: {"kind": ..., "years": [..], "smlv": [..], "ranges": [ids]}.
QString findingJson(const CoverageFinding& f, const QList<IndemnityRange>& table);
QString kindKeyword(CoverageFinding::Kind kind);

// What the finder answers, one sentence per line: the ranges that apply and
// who takes each exact bound the point lies on, and why.
QStringList finderText(const FinderAnswer& a, const QList<IndemnityRange>& table, BoundConvention convention,
                       const QString& noun);

}   // namespace ranges
