/*
 * Names the two bound conventions for users and for keywords, and tests whether a value lies in an
 * interval under either.
 */
#include "IndemnityRange.h"

namespace ranges {

QString conventionName(BoundConvention c)
{
    return c == BoundConvention::BothIncluded ? QStringLiteral("ambos límites incluidos")
                                              : QStringLiteral("límite inferior incluido, superior excluido");
}

QString conventionKeyword(BoundConvention c)
{
    return c == BoundConvention::BothIncluded ? QStringLiteral("both-included") : QStringLiteral("lower-included");
}

bool conventionFromKeyword(const QString& keyword, BoundConvention* out)
{
    // Comparing against conventionKeyword keeps one spelling for writing and reading. An unknown
    // keyword leaves *out untouched.
    for (BoundConvention c : {BoundConvention::LowerIncluded, BoundConvention::BothIncluded})
        if (keyword == conventionKeyword(c)) {
            *out = c;
            return true;
        }
    return false;
}

bool contains(const Interval& i, double v, BoundConvention c)
{
    // For 0 to 5, the value 5 belongs only under BothIncluded.
    return i.from <= v && (c == BoundConvention::BothIncluded ? v <= i.to : v < i.to);
}

}   // namespace ranges
