#pragma once
#include "AppServerApiExport.h"
#include <QString>
#include <QVariant>

namespace appserver {

// Values of an indemnity range or a parameter record that no payroll can
// use. The client refuses them before it posts and the server again when it
// applies a change (a client could send anything), with the same texts:
// each names the fields by their labels and the values as typed.

// The bounds of a range: years of service and multiples of the minimum wage.
struct RangeBounds
{
    QVariant infAnos, supAnos, infSmlv, supSmlv;   // null: not given (the required check says so)
};

// The refusal of the bounds, every fault in one text; empty when sound.
APPSERVER_API_EXPORT QString rangeBoundsProblem(const RangeBounds& range);
// The refusal of a withholding percentage outside 0 to 100; empty when sound or null.
APPSERVER_API_EXPORT QString retentionPercentProblem(const QVariant& percent);

// Two ranges overlap when they share more than a border in both the years
// and the multiples of the minimum wage (0–1 and 1–99 years meet, they do
// not overlap). Null bounds overlap nothing.
APPSERVER_API_EXPORT bool rangesOverlap(const RangeBounds& a, const RangeBounds& b);
// "Año Inicial 1, Año Final 99, SMLV Inicial 0, SMLV Final 10".
APPSERVER_API_EXPORT QString rangeBoundsText(const RangeBounds& range);

}   // namespace appserver
