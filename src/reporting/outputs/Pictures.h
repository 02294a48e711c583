#pragma once
#include "PreparedReport.h"
#include <QByteArray>
#include <QImage>

namespace vreport {

// The picture of an image run; a null image when its bytes are no picture
// (the page draws nothing there either).
QImage decodedPicture(const ImageRun& image);

// The image as PNG bytes; empty when it cannot be encoded.
QByteArray pngOf(const QImage& image);

bool isJpeg(const ImageRun& image);

}   // namespace vreport
