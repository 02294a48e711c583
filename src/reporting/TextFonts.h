#pragma once
#include "ReportDefinition.h"
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPaintDevice;

namespace vreport {

// A definition's font as a QFont for a painter whose user unit is one point,
// on a device of that resolution (a font's point size is taken at the
// device's resolution, before the painter's scale).
QFont deviceFont(const TextFont& font, const QPaintDevice* device);

// Drawing flags of a text run.
int textFlags(Qt::Alignment alignment, bool wordWrap);

// The height in points that the text needs at that width.
double textHeight(const TextFont& font, const QString& text, double width, Qt::Alignment alignment, bool wordWrap);

// The width in points of the text on one line.
double textWidth(const TextFont& font, const QString& text);

// The text as it fits a frame of that size (points): whole when it does,
// otherwise cut after the last word that leaves room for an ellipsis
// ("…"), or after the last whole letter when not even one word does.
QString fittedText(const TextFont& font, const QString& text, const QSizeF& frame, Qt::Alignment alignment,
                   bool wordWrap);

}   // namespace vreport
