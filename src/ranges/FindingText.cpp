/*
 * Turns coverage findings and finder answers into Spanish sentences, and findings also into JSON.
 * The small helpers word intervals, areas and lists of ranges, and findingText and finderText
 * build their sentences from them. Findings and answers carry indexes, not ids, so the table
 * passed in must be the one they were computed from, in the same order. The convention must be the
 * same one too, because the sentences explain who takes a bound by it.
 */
#include "FindingText.h"

namespace ranges {

namespace {

using Kind = CoverageFinding::Kind;

QString intervalText(const Interval& i)
{
    // A finding on a line has no width on one axis, so 5 to 5 reads "exactamente 5" and not "5 a
    // 5".
    if (i.from == i.to)
        return QStringLiteral("exactamente %1").arg(numberText(i.from));
    return QStringLiteral("%1 a %2").arg(numberText(i.from), numberText(i.to));
}

QString areaText(const CoverageFinding& f)
{
    return QStringLiteral("años %1, SMLV %2").arg(intervalText(f.years), intervalText(f.smlv));
}

QString namesText(const QList<int>& ids, const QList<IndemnityRange>& table, const QString& noun)
{
    QStringList names;
    for (int i : ids)
        names << rangeText(table[i], noun);
    // An empty list gives an empty string and a single name stands alone; three names read "A, B y
    // C".
    if (names.size() < 2)
        return names.value(0);
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" y ") + last;
}

// Joins like namesText but gives only noun and id, for sentences where the full values would
// repeat.
QString shortNames(const QList<int>& ids, const QList<IndemnityRange>& table, const QString& noun)
{
    QStringList names;
    for (int i : ids)
        names << QStringLiteral("%1 %2").arg(noun).arg(table[i].id);
    if (names.size() < 2)
        return names.value(0);
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" y ") + last;
}

// Of two ranges that meet on a line, the one whose lower bound lies on it.
int lowerOnLine(const CoverageFinding& f, const QList<IndemnityRange>& table)
{
    // Needs a finding with two ranges. If 0 to 5 and 5 to 10 years meet at 5, the first starts at
    // 0, so the second is the answer. Exact comparison holds because the finding's bounds are
    // copies of the table's.
    const int a = f.ranges.value(0), b = f.ranges.value(1);
    if (f.years.from == f.years.to)
        return table[a].years.from == f.years.from ? a : b;
    return table[a].smlv.from == f.smlv.from ? a : b;
}

QString axisWord(BoundaryNote::Axis axis)
{
    return axis == BoundaryNote::Axis::Years ? QStringLiteral("años") : QStringLiteral("SMLV");
}

}   // namespace

// Fifteen digits hide binary rounding: a stored 0.30000000000000004 reads 0.3. The decimal
// separator is a point whatever the locale.
QString numberText(double v) { return QString::number(v, 'g', 15); }

QString rangeText(const IndemnityRange& r, const QString& noun)
{
    // Each arg call fills the lowest-numbered markers still left, so the calls must follow the
    // order of the numbers.
    QString text =
        QStringLiteral("%1 %2 (años %3 a %4, SMLV %5 a %6, tipo %7")
            .arg(noun)
            .arg(r.id)
            .arg(numberText(r.years.from), numberText(r.years.to), numberText(r.smlv.from), numberText(r.smlv.to))
            .arg(r.type);
    if (r.dateRule != 0)
        text += QStringLiteral(", fecha %1").arg(r.dateRule);
    return text + QLatin1Char(')');
}

QString kindKeyword(Kind kind)
{
    switch (kind) {
    case Kind::Gap: return QStringLiteral("gap");
    case Kind::Overlap: return QStringLiteral("overlap");
    case Kind::SharedBoundary: return QStringLiteral("shared-boundary");
    case Kind::InvertedBounds: return QStringLiteral("inverted-bounds");
    }
    // Reached only by a value outside the enumeration, as after the switch in findingText.
    return {};
}

QString findingText(const CoverageFinding& f, const QList<IndemnityRange>& table, BoundConvention convention,
                    const QString& noun)
{
    const QString names = namesText(f.ranges, table, noun);
    // An overlap on a line comes from ranges of one date rule that meet under BothIncluded; any
    // other overlap has a real area and gets the second wording.
    const bool onLine = f.years.from == f.years.to || f.smlv.from == f.smlv.to;
    switch (f.kind) {
    case Kind::Gap: return QStringLiteral("Hueco en %1: ningún rango lo cubre.").arg(areaText(f));
    case Kind::InvertedBounds:
        return QStringLiteral("Límites invertidos en %1: un límite inferior es mayor que el superior; "
                              "la revisión no lo tiene en cuenta.")
            .arg(rangeText(table[f.ranges.value(0)], noun));
    case Kind::Overlap:
        if (onLine)
            return QStringLiteral("Traslape en el límite %1: con %2, lo toman a la vez %3, de la misma regla "
                                  "de fecha.")
                .arg(areaText(f), conventionName(convention), names);
        return QStringLiteral("Traslape en %1: lo cubren a la vez %2, de la misma regla de fecha.")
            .arg(areaText(f), names);
    case Kind::SharedBoundary:
        // With both bounds included, meetingKind already reports neighbours of the same date rule
        // as an overlap, so only ranges of different rules arrive here.
        if (convention == BoundConvention::BothIncluded)
            return QStringLiteral("Límite compartido en %1 entre %2: con %3 lo toman los dos, cada uno en su "
                                  "regla de fecha.")
                .arg(areaText(f), names, conventionName(convention));
        // With the upper bound excluded, the range that starts on the line takes it, and
        // lowerOnLine finds which one that is.
        return QStringLiteral("Límite compartido en %1 entre %2: lo toma %3, por su límite inferior (%4).")
            .arg(areaText(f), names, shortNames({lowerOnLine(f, table)}, table, noun), conventionName(convention));
    }
    return {};
}

// The ranges are written as ids, not table indexes, and a gap gets an empty list. Nothing needs
// escaping, as the only text value is a fixed keyword.
QString findingJson(const CoverageFinding& f, const QList<IndemnityRange>& table)
{
    QStringList ids;
    for (int i : f.ranges)
        ids << QString::number(table[i].id);
    // Numbers with every digit a double holds, so that a script reads back
    // the bound that is stored.
    const auto pair = [](const Interval& i) {
        return QStringLiteral("[%1, %2]").arg(QString::number(i.from, 'g', 17), QString::number(i.to, 'g', 17));
    };
    return QStringLiteral("{\"kind\": \"%1\", \"years\": %2, \"smlv\": %3, \"ranges\": [%4]}")
        .arg(kindKeyword(f.kind), pair(f.years), pair(f.smlv), ids.join(QStringLiteral(", ")));
}

QStringList finderText(const FinderAnswer& a, const QList<IndemnityRange>& table, BoundConvention convention,
                       const QString& noun)
{
    QStringList out;
    // The optional "n" turns "Se aplica" into the plural "Se aplican" when several ranges match.
    if (a.matches.isEmpty())
        out << QStringLiteral("Ningún rango se aplica (%1).").arg(conventionName(convention));
    else
        out << QStringLiteral("Se aplica%1 %2 (%3).")
                   .arg(a.matches.size() > 1 ? QStringLiteral("n") : QString(), namesText(a.matches, table, noun),
                        conventionName(convention));
    // Each line names the ranges that end at the value, then those that start there, and closes
    // with who takes it. Either group may be empty, and " y" joins them only when both are
    // present.
    for (const BoundaryNote& n : a.bounds) {
        QString line = QStringLiteral("Exactamente %1 %2 es").arg(numberText(n.value), axisWord(n.axis));
        if (!n.endingHere.isEmpty())
            line += QStringLiteral(" el límite superior para %1").arg(namesText(n.endingHere, table, noun));
        if (!n.endingHere.isEmpty() && !n.startingHere.isEmpty())
            line += QStringLiteral(" y");
        if (!n.startingHere.isEmpty())
            line += QStringLiteral(" el límite inferior para %1").arg(namesText(n.startingHere, table, noun));
        // Only LowerIncluded can leave a bound untaken: with both bounds included, each range
        // listed in the note also holds the point. Under LowerIncluded a taker must start at the
        // value, which is the reason the last wording gives.
        if (n.takenBy.isEmpty())
            line += QStringLiteral(": no lo toma ninguno, porque con %1 el límite superior no pertenece al rango.")
                        .arg(conventionName(convention));
        else if (convention == BoundConvention::BothIncluded && n.takenBy.size() > 1)
            line += QStringLiteral(": con %1 lo toman %2.")
                        .arg(conventionName(convention), shortNames(n.takenBy, table, noun));
        else if (convention == BoundConvention::BothIncluded)
            line += QStringLiteral(": lo toma %1, porque con %2 cada rango incluye sus dos límites.")
                        .arg(shortNames(n.takenBy, table, noun), conventionName(convention));
        else
            line += QStringLiteral(": lo toma %1, porque con %2 el valor pertenece al rango que empieza en él.")
                        .arg(shortNames(n.takenBy, table, noun), conventionName(convention));
        out << line;
    }
    return out;
}

}   // namespace ranges
