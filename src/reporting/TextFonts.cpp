#include "TextFonts.h"
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPaintDevice>

namespace vreport {

namespace {

// Measures on a fine grid (720 per inch, ten units to the point) so that the
// hinting of small sizes does not round the heights.
constexpr double kMeasureScale = 10.0;

const QImage& measureDevice()
{
    static const QImage image = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        const int dotsPerMetre = qRound(72.0 * kMeasureScale / 0.0254);
        img.setDotsPerMeterX(dotsPerMetre);
        img.setDotsPerMeterY(dotsPerMetre);
        return img;
    }();
    return image;
}

} // namespace

static size_t qHash(const TextFont& f, size_t seed = 0)
{
    return qHashMulti(seed, f.family, f.pointSize, f.bold, f.italic, f.underline);
}

QFont deviceFont(const TextFont& font, const QPaintDevice* device)
{
    QFont f(font.family);
    const int dpi = device ? device->logicalDpiY() : 72;
    f.setPointSizeF(font.pointSize * 72.0 / dpi);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setKerning(false);
    return f;
}

int textFlags(Qt::Alignment alignment, bool wordWrap)
{
    int flags = int(alignment);
    if (wordWrap)
        flags |= Qt::TextWordWrap;
    return flags;
}

double textHeight(const TextFont& font, const QString& text, double width, Qt::Alignment alignment,
                  bool wordWrap)
{
    // Preparation runs on one thread; the metrics of each font are kept for
    // the life of the process (never destroyed: at exit the font database
    // they refer to may already be gone).
    static auto* const cache = new QHash<TextFont, QFontMetricsF*>;
    QFontMetricsF*& metrics = (*cache)[font];
    if (!metrics) {
        QFont f = deviceFont(font, nullptr);
        f.setPointSizeF(font.pointSize);
        metrics = new QFontMetricsF(f, &measureDevice());
    }
    const QRectF box(0, 0, width * kMeasureScale, 1e7);
    return metrics->boundingRect(box, textFlags(alignment, wordWrap), text).height()
        / kMeasureScale;
}

} // namespace vreport
