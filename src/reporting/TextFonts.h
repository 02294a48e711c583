#pragma once
#include "ReportDefinition.h"
#include <QFont>
#include <QRectF>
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
double textHeight(const TextFont& font, const QString& text, double width, Qt::Alignment alignment,
                  bool wordWrap);

} // namespace vreport
