/*
 * Judges and prints ranges and percentages, returning each refusal as Spanish text for the caller
 * to raise. The four bounds are reached by index: label and boundAt must keep the same order, with
 * each lower bound at an even index and its upper bound right after it, because the loops over 0
 * and 2 pair them that way. A bound that is not given passes the checks here and prints as
 * "vacío".
 */
#include "IndemnityRules.h"
#include "TextUtils.h"
#include <QStringList>

namespace appserver {

namespace {

const QString& label(int bound)
{
    static const QString labels[] = {QStringLiteral("Año Inicial"), QStringLiteral("Año Final"),
                                     QStringLiteral("SMLV Inicial"), QStringLiteral("SMLV Final")};
    return labels[bound];
}

// The reference points into r, so r must outlive it.
const QVariant& boundAt(const RangeBounds& r, int bound)
{
    const QVariant* all[] = {&r.infAnos, &r.supAnos, &r.infSmlv, &r.supSmlv};
    return *all[bound];
}

bool given(const QVariant& v) { return v.isValid() && !v.isNull(); }

QString number(const QVariant& v) { return FloatToStr(v.toDouble()); }

}   // namespace

QString rangeBoundsText(const RangeBounds& r)
{
    QStringList parts;
    for (int b = 0; b < 4; ++b)
        parts << label(b) + QLatin1Char(' ') + (given(boundAt(r, b)) ? number(boundAt(r, b)) : QStringLiteral("vacío"));
    return parts.join(QStringLiteral(", "));
}

QString rangeBoundsProblem(const RangeBounds& r)
{
    QStringList faults;
    for (int b = 0; b < 4; ++b) {
        const QVariant& v = boundAt(r, b);
        if (given(v) && v.toDouble() < 0)
            faults << QStringLiteral("%1 (%2) no puede ser negativo").arg(label(b), number(v));
    }
    // Equal bounds pass: 5 to 5 is accepted, 5 to 3 refused. A pair with one bound missing is not
    // compared.
    for (int lower : {0, 2}) {
        const QVariant& from = boundAt(r, lower);
        const QVariant& to = boundAt(r, lower + 1);
        if (given(from) && given(to) && from.toDouble() > to.toDouble())
            faults << QStringLiteral("%1 (%2) es mayor que %3 (%4)")
                          .arg(label(lower), number(from), label(lower + 1), number(to));
    }
    if (faults.isEmpty())
        return QString();
    return QStringLiteral("El rango no es válido: %1.").arg(faults.join(QStringLiteral("; ")));
}

QString retentionPercentProblem(const QVariant& percent)
{
    if (!given(percent))
        return QString();
    const double p = percent.toDouble();
    // Tests for what is accepted, so that a NaN, which fails both comparisons, is refused.
    if (p >= 0 && p <= 100)
        return QString();
    return QStringLiteral("Porcentaje de Retención Excedido (%1) debe estar entre 0 y 100.").arg(number(percent));
}

bool rangesOverlap(const RangeBounds& a, const RangeBounds& b)
{
    // One pair that stays apart settles the answer, so years that do not overlap end it before the
    // second pair is looked at.
    for (int lower : {0, 2}) {
        for (const RangeBounds* r : {&a, &b})
            if (!given(boundAt(*r, lower)) || !given(boundAt(*r, lower + 1)))
                return false;
        const double aFrom = boundAt(a, lower).toDouble(), aTo = boundAt(a, lower + 1).toDouble();
        const double bFrom = boundAt(b, lower).toDouble(), bTo = boundAt(b, lower + 1).toDouble();
        // Strict on both sides, so a shared border does not count: for 0–1 and 1–99, 0 < 99 holds
        // but 1 < 1 does not.
        if (!(aFrom < bTo && bFrom < aTo))
            return false;
    }
    return true;
}

}   // namespace appserver
