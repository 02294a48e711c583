#include "TextFonts.h"
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QTextBoundaryFinder>
#include <functional>
#include <vector>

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

}   // namespace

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

namespace {

// Preparation runs on one thread; the metrics of each font are kept for the
// life of the process (never destroyed: at exit the font database they
// refer to may already be gone).
const QFontMetricsF& metricsOf(const TextFont& font)
{
    static auto* const cache = new QHash<TextFont, QFontMetricsF*>;
    QFontMetricsF*& metrics = (*cache)[font];
    if (!metrics) {
        QFont f = deviceFont(font, nullptr);
        f.setPointSizeF(font.pointSize);
        metrics = new QFontMetricsF(f, &measureDevice());
    }
    return *metrics;
}

// A rounding of the measure is no overflow.
constexpr double kSlack = 0.5;

// One measure of a text: its width on one line (width and flags -1), or its
// height wrapped at a width.
struct Measure
{
    TextFont font;
    QString text;
    double width = -1;
    int flags = -1;
    bool operator==(const Measure&) const = default;
};

size_t qHash(const Measure& m, size_t seed = 0) { return qHashMulti(seed, m.font, m.text, m.width, m.flags); }

// Measures kept a while: most texts of a report come again on every row
// (captions, codes, the same sentence).
double remembered(const Measure& key, const std::function<double()>& measure)
{
    static auto* const measures = new QHash<Measure, double>;
    if (measures->size() > 16384)
        measures->clear();
    auto it = measures->constFind(key);
    if (it == measures->cend())
        it = measures->insert(key, measure());
    return *it;
}

// The advances of the Latin characters of a font, in points, kept as
// the metrics are.
const std::vector<double>& latinAdvances(const TextFont& font)
{
    static auto* const cache = new QHash<TextFont, std::vector<double>*>;
    std::vector<double>*& advances = (*cache)[font];
    if (!advances) {
        advances = new std::vector<double>(0x250);
        const QFontMetricsF& m = metricsOf(font);
        for (char16_t c = 0; c < 0x250; ++c)
            (*advances)[c] = m.horizontalAdvance(QChar(c)) / kMeasureScale;
    }
    return *advances;
}

// Whether the text fits on one line of that width. Without kerning, the
// sum of the characters' advances is the width a line takes (a ligature
// only narrows it): a text of Latin characters within the width is answered
// without shaping it; the others are measured.
bool fitsOnOneLine(const TextFont& font, const QString& text, double width)
{
    const std::vector<double>& advances = latinAdvances(font);
    double sum = 0;
    bool latin = true;
    for (QChar c : text) {
        if (c.unicode() >= advances.size()) {
            latin = false;
            break;
        }
        sum += advances[c.unicode()];
    }
    if (latin && sum <= width)
        return true;
    return remembered({font, text}, [&] { return textWidth(font, text); }) <= width;
}

bool fits(const TextFont& font, const QString& text, const QSizeF& frame, Qt::Alignment alignment, bool wordWrap)
{
    const QFontMetricsF& m = metricsOf(font);
    if (!wordWrap && !text.contains(QLatin1Char('\n')))
        return fitsOnOneLine(font, text, frame.width() + kSlack);
    const double height = remembered({font, text, frame.width(), textFlags(alignment, wordWrap)},
                                     [&] { return textHeight(font, text, frame.width(), alignment, wordWrap); });
    return height <= std::max(frame.height(), m.height() / kMeasureScale) + kSlack;
}

}   // namespace

double textHeight(const TextFont& font, const QString& text, double width, Qt::Alignment alignment, bool wordWrap)
{
    const QRectF box(0, 0, width * kMeasureScale, 1e7);
    return metricsOf(font).boundingRect(box, textFlags(alignment, wordWrap), text).height() / kMeasureScale;
}

double textWidth(const TextFont& font, const QString& text)
{
    return metricsOf(font).horizontalAdvance(text) / kMeasureScale;
}

QString fittedText(const TextFont& font, const QString& text, const QSizeF& frame, Qt::Alignment alignment,
                   bool wordWrap)
{
    if (text.isEmpty() || fits(font, text, frame, alignment, wordWrap))
        return text;
    const QString ellipsis(QChar(0x2026));
    // Words first: the longest run of whole words that fits with the ellipsis.
    QString kept = text;
    for (;;) {
        qsizetype cut = kept.size() - 1;
        while (cut > 0 && !kept.at(cut).isSpace())
            --cut;
        while (cut > 0 && kept.at(cut - 1).isSpace())
            --cut;
        if (cut <= 0)
            break;
        kept.truncate(cut);
        if (fits(font, kept + ellipsis, frame, alignment, wordWrap))
            return kept + ellipsis;
    }
    // One word longer than the frame: whole letters (never half of a pair
    // that makes one character, nor a letter without its accent).
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, kept);
    letters.toEnd();
    qsizetype end = 0;
    while ((end = letters.toPreviousBoundary()) > 0)
        if (fits(font, kept.left(end) + ellipsis, frame, alignment, wordWrap))
            return kept.left(end) + ellipsis;
    return ellipsis;
}

}   // namespace vreport
