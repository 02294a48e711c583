/*
 * Draws prepared pages, whose positions are in points, on any QPainter. paintPage() scales the
 * painter once and draws each band's primitives in their stored order, so later ones cover earlier
 * ones. print() repeats that for a range of pages at the printer's resolution, and
 * paintHighlights() is a separate pass that uses the same scale.
 */
#include "ReportPainter.h"
#include "Exceptions.h"
#include "TextFonts.h"
#include <QImage>
#include <QPainter>
#include <QPrinter>

namespace vreport {

namespace {

void paintText(QPainter& p, const TextRun& t)
{
    // The background is filled even for an empty text, so a coloured cell without a value keeps
    // its colour.
    if (t.background.alpha() > 0)
        p.fillRect(t.rect, t.background);
    if (t.text.isEmpty())
        return;
    p.setFont(deviceFont(t.font, p.device()));
    p.setPen(t.color);
    p.drawText(t.rect, textFlags(t.alignment, t.wordWrap), t.text);
}

void paintShape(QPainter& p, const ShapeRun& s)
{
    QPen pen(s.penColor, s.penWidth);
    // A QPen of width 0 still draws a hairline, so a shape without an outline needs NoPen.
    p.setPen(s.penWidth > 0 ? pen : QPen(Qt::NoPen));
    p.setBrush(s.brush.alpha() > 0 ? QBrush(s.brush) : QBrush(Qt::NoBrush));
    switch (s.shape) {
    case ShapeKind::Rectangle: p.drawRect(s.rect); break;
    // With RelativeSize the radii are percentages of half the sides: 80 × 40 gets corners of 10 by
    // 5.
    case ShapeKind::RoundedRectangle: p.drawRoundedRect(s.rect, 25, 25, Qt::RelativeSize); break;
    case ShapeKind::Ellipse: p.drawEllipse(s.rect); break;
    case ShapeKind::HorizontalLine: {
        // The line runs through the middle of the rect, whatever its height.
        const double y = s.rect.center().y();
        p.drawLine(QPointF(s.rect.left(), y), QPointF(s.rect.right(), y));
        break;
    }
    case ShapeKind::VerticalLine: {
        const double x = s.rect.center().x();
        p.drawLine(QPointF(x, s.rect.top()), QPointF(x, s.rect.bottom()));
        break;
    }
    }
}

}   // namespace

void ReportPainter::paintPage(QPainter& painter, const PreparedPage& page, double scale)
{
    // Saving and restoring keeps the scale, pens and hints from leaking into what the caller draws
    // next.
    painter.save();
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const PreparedBand& band : page.bands) {
        for (const Primitive& item : band.items) {
            if (const auto* t = std::get_if<TextRun>(&item)) {
                paintText(painter, *t);
            } else if (const auto* l = std::get_if<LineRun>(&item)) {
                // A flat cap ends the line exactly at its end points; a square one would add half
                // the pen width at each end.
                painter.setPen(QPen(l->color, l->width, Qt::SolidLine, Qt::FlatCap));
                painter.drawLine(l->from, l->to);
            } else if (const auto* s = std::get_if<ShapeRun>(&item)) {
                paintShape(painter, *s);
            } else if (const auto* im = std::get_if<ImageRun>(&item)) {
                // The bytes are decoded at each painting, and data that cannot be decoded leaves
                // its place blank.
                const QImage image = QImage::fromData(im->data, im->format.constData());
                if (!image.isNull())
                    painter.drawImage(im->rect, image);
            }
        }
    }
    painter.restore();
}

void ReportPainter::paintHighlights(QPainter& painter, const PreparedPage& page, double scale, const QString& text,
                                    const QColor& colour)
{
    if (text.isEmpty())
        return;
    painter.save();
    painter.scale(scale, scale);
    // The whole rect of a matching run is filled, not just the matching words. Painted after the
    // page, an opaque colour would hide the text.
    for (const PreparedBand& band : page.bands)
        for (const Primitive& item : band.items)
            if (const auto* t = std::get_if<TextRun>(&item))
                if (t->text.contains(text, Qt::CaseInsensitive))
                    painter.fillRect(t->rect, colour);
    painter.restore();
}

void ReportPainter::print(const PreparedReport& report, QPrinter& printer, int fromPage, int toPage)
{
    const int first = fromPage > 0 ? fromPage : 1;
    // A toPage beyond the end is cut to the last page; a report without pages returns below before
    // the printer is opened.
    const int last = toPage > 0 ? std::min(toPage, report.pageCount()) : report.pageCount();
    if (first > last)
        return;
    // Prepared positions already include the margins, so the painter's origin must be the corner
    // of the sheet.
    printer.setFullPage(true);
    printer.setDocName(report.title.isEmpty() ? report.name : report.title);
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(QStringLiteral("No se pudo empezar a imprimir en \"%1\".").arg(printer.printerName()));
    // Points to device units: at 600 dpi one point is 600 / 72 = 8.33 units.
    const double scale = printer.resolution() / 72.0;
    for (int i = first; i <= last; ++i) {
        // The painter begins on a fresh page, so a new one is asked for only between pages.
        if (i > first)
            printer.newPage();
        paintPage(painter, report.pages[size_t(i - 1)], scale);
    }
    painter.end();
}

}   // namespace vreport
