#pragma once
#include "CommandLine.h"
#include "IndemnityRange.h"
#include <QTextStream>

namespace appserver {

// vemora-appserver check-ranges: the coverage check of one company's range
// table, read straight from the store, one finding a line (text or JSON).
// Answers 0 with no gap, overlap or inverted bound, 3 with one or more;
// throws appserver::Exception on an error (no store, no such company).
int checkRanges(const QString& storeUri, int company, bool json, ranges::BoundConvention convention, QTextStream& out);

// The command line of it. Scripts read 3 as "the table has faults": every
// error here, a wrong option included, ends with 1 so that it cannot pass
// for a finding.
extern const admin::OptionSet kCheckRangesOptions;
int checkRangesCommand(const admin::Options& o);

}   // namespace appserver
