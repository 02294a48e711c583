#pragma once
#include "PreparedReport.h"
#include <vector>

namespace vreport {

// Edges closer than this (points) are one edge: elements of different bands
// placed "at the same column" differ by a few hundredths of a millimetre.
constexpr double kSameEdgePoints = 1.0;

std::vector<const TextRun*> textRuns(const PreparedBand& band);
std::vector<const TextRun*> textRuns(const PreparedPage& page);

// The runs in rows: a run whose top lies within kSameEdgePoints of a row's
// first top joins that row. Rows top to bottom, each row left to right.
std::vector<std::vector<const TextRun*>> textRows(std::vector<const TextRun*> runs);

// The text on one line: line breaks and tabs become blanks.
QString singleLine(const QString& text);

}   // namespace vreport
