#pragma once
#include <QList>
#include <QString>

namespace ranges {

// A closed or half-open interval of one axis; which of the two depends on
// the bound convention in force.
struct Interval
{
    double from = 0;
    double to = 0;
    friend bool operator==(const Interval&, const Interval&) = default;
};

// One row of the range table, as the geometry sees it: a rectangle in the
// plane years of service × multiples of the minimum wage.
struct IndemnityRange
{
    int id = 0;   // how findings name it (the range number, or a grid row)
    Interval years;   // INF_ANOS .. SUP_ANOS
    Interval smlv;   // INF_SMLV .. SUP_SMLV
    int type = 0;   // COD_RANG
    int dateRule = 0;   // RAN_FECH (0 when unset); overlaps count within one rule only

    bool inverted() const { return years.from > years.to || smlv.from > smlv.to; }
};

// Which of a range's bounds belong to it.
enum class BoundConvention {
    LowerIncluded,   // from <= v < to: two neighbours never share a value
    BothIncluded,   // from <= v <= to: a shared bound belongs to both
};

QString conventionName(BoundConvention c);   // as the user reads it
QString conventionKeyword(BoundConvention c);   // "lower-included" / "both-included"
// Throws nothing: answers false for an unknown keyword.
bool conventionFromKeyword(const QString& keyword, BoundConvention* out);

bool contains(const Interval& i, double v, BoundConvention c);

}   // namespace ranges
