/*
 * Builds a complete HTML page in memory from a prepared report and writes it in one go.
 * htmlDocument puts the fixed style sheet in the head and adds one block per page; pageBlock sorts
 * the items of all bands into shapes, pictures and texts, and small helpers turn each item into
 * markup. Positions stay in points from the page's corner, so no helper needs to know the page.
 * The inline styles rely on the classes of kHead, so the two must change together.
 */
#include "HtmlExport.h"
#include "OutputFile.h"
#include "PreparedReport.h"

namespace vreport {

namespace {

// A length in points, without needless decimals: "12", "12.5".
QString pt(double v)
{
    // Two fixed decimals guarantee a point in the string, so stripping zeros stops there and never
    // eats into the whole part: "100.00" becomes "100." and then "100". A tiny negative such as
    // -0.001 ends as "-0", which is answered as "0".
    QString s = QString::number(v, 'f', 2);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

QString box(const QRectF& r)
{
    // The offsets count from the page block, which works because .page is positioned relative and
    // the blocks using this are absolute.
    return QStringLiteral("left:%1pt;top:%2pt;width:%3pt;height:%4pt")
        .arg(pt(r.left()), pt(r.top()), pt(r.width()), pt(r.height()));
}

// A family name as a CSS string: nothing in it can end the string or the
// attribute.
QString cssFamily(const QString& family)
{
    QString s;
    for (QChar c : family)
        if (c != QLatin1Char('\'') && c != QLatin1Char('"') && c != QLatin1Char('\\') && c != QLatin1Char(';')
            && c != QLatin1Char('<') && c != QLatin1Char('>') && c != QLatin1Char('&') && c.isPrint())
            s += c;
    // Single quotes, because the name ends up inside a style attribute that is itself enclosed in
    // double quotes.
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QString textBlock(const TextRun& t)
{
    QString style = box(t.rect);
    style += QStringLiteral(";font-family:%1;font-size:%2pt").arg(cssFamily(t.font.family), pt(t.font.pointSize));
    if (t.font.bold)
        style += QLatin1String(";font-weight:bold");
    if (t.font.italic)
        style += QLatin1String(";font-style:italic");
    if (t.font.underline)
        style += QLatin1String(";text-decoration:underline");
    // QColor::name gives #rrggbb without the alpha, so the background's alpha only decides whether
    // a background is written at all.
    style += QLatin1String(";color:") + t.color.name();
    if (t.background.alpha() > 0)
        style += QLatin1String(";background:") + t.background.name();
    // Left and top need no style, being what the .t class gives by default.
    if (t.alignment & Qt::AlignHCenter)
        style += QLatin1String(";text-align:center");
    else if (t.alignment & Qt::AlignRight)
        style += QLatin1String(";text-align:right");
    // The .t class is a flex column, so justify-content moves the text vertically, not sideways.
    if (t.alignment & Qt::AlignVCenter)
        style += QLatin1String(";justify-content:center");
    else if (t.alignment & Qt::AlignBottom)
        style += QLatin1String(";justify-content:flex-end");
    const QString cls = t.wordWrap ? QStringLiteral("t w") : QStringLiteral("t");
    // One arg call with all three values replaces the markers in a single pass; with chained
    // calls, a "%3" inside a report text could be taken for a marker.
    return QStringLiteral("<div class=\"%1\" style=\"%2\">%3</div>\n").arg(cls, style, t.text.toHtmlEscaped());
}

QString imageTag(const ImageRun& image)
{
    // The bytes are embedded as stored, without decoding them. A format of JPEG or JPG in either
    // letter case is declared image/jpeg; any other, or none, is declared image/png.
    const QByteArray format = image.format.isEmpty() ? QByteArray("PNG") : image.format;
    const QString mime =
        format.compare("JPEG", Qt::CaseInsensitive) == 0 || format.compare("JPG", Qt::CaseInsensitive) == 0
            ? QStringLiteral("image/jpeg")
            : QStringLiteral("image/png");
    return QStringLiteral("<img alt=\"\" style=\"position:absolute;%1\" src=\"data:%2;base64,%3\">\n")
        .arg(box(image.rect), mime, QString::fromLatin1(image.data.toBase64()));
}

QString svgStroke(const QColor& colour, double width)
{
    return QStringLiteral("stroke=\"%1\" stroke-width=\"%2\"").arg(colour.name(), pt(width));
}

QString svgFill(const QColor& brush)
{
    // An unfilled shape must say "none", since SVG fills with black when no fill is given.
    return brush.alpha() > 0 ? QStringLiteral("fill=\"%1\"").arg(brush.name()) : QStringLiteral("fill=\"none\"");
}

QString svgShape(const ShapeRun& s)
{
    // Line shapes run through the middle of their rectangle; the others fill it. For a rectangle
    // at 10,20 of 100 by 40 points, the horizontal line lies at y 40, and the ellipse has its
    // centre at 60,40 with radii 50 and 20.
    const QRectF& r = s.rect;
    const QString stroke = svgStroke(s.penColor, s.penWidth);
    switch (s.shape) {
    case ShapeKind::HorizontalLine:
        return QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" %4/>\n")
            .arg(pt(r.left()), pt(r.center().y()), pt(r.right()), stroke);
    case ShapeKind::VerticalLine:
        return QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" %4/>\n")
            .arg(pt(r.center().x()), pt(r.top()), pt(r.bottom()), stroke);
    case ShapeKind::Ellipse:
        return QStringLiteral("<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" %5 %6/>\n")
            .arg(pt(r.center().x()), pt(r.center().y()), pt(r.width() / 2), pt(r.height() / 2), stroke,
                 svgFill(s.brush));
    case ShapeKind::RoundedRectangle:
    case ShapeKind::Rectangle: break;
    }
    // A quarter of the shorter side: 100 by 40 points gives corners of radius 10. A plain
    // rectangle gets 0, and SVG takes the missing ry from rx.
    const double radius = s.shape == ShapeKind::RoundedRectangle ? std::min(r.width(), r.height()) / 4 : 0;
    return QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" %6 %7/>\n")
        .arg(pt(r.left()), pt(r.top()), pt(r.width()), pt(r.height()), pt(radius), stroke, svgFill(s.brush));
}

QString pageBlock(const PreparedPage& page)
{
    // Kept apart because later markup is painted over earlier: shapes lie at the bottom, pictures
    // above them and texts on top, whatever the order of the bands and their items.
    QString graphics;
    QString texts;
    QString images;
    for (const PreparedBand& band : page.bands) {
        for (const Primitive& p : band.items) {
            if (const auto* t = std::get_if<TextRun>(&p))
                texts += textBlock(*t);
            else if (const auto* l = std::get_if<LineRun>(&p))
                graphics += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" %5/>\n")
                                .arg(pt(l->from.x()), pt(l->from.y()), pt(l->to.x()), pt(l->to.y()),
                                     svgStroke(l->color, l->width));
            else if (const auto* s = std::get_if<ShapeRun>(&p))
                graphics += svgShape(*s);
            else if (const auto* i = std::get_if<ImageRun>(&p))
                images += imageTag(*i);
        }
    }
    const QString w = pt(page.size.width());
    const QString h = pt(page.size.height());
    QString out = QStringLiteral("<div class=\"page\" style=\"width:%1pt;height:%2pt\">\n").arg(w, h);
    // The viewBox repeats the size in points without a unit, so one SVG unit is one point and
    // shapes share the coordinates of the texts. A page without lines or shapes gets no layer.
    if (!graphics.isEmpty())
        out += QStringLiteral("<svg class=\"g\" width=\"%1pt\" height=\"%2pt\" viewBox=\"0 0 %1 %2\">\n%3</svg>\n")
                   .arg(w, h, graphics);
    out += images + texts + QLatin1String("</div>\n");
    return out;
}

// The rule .w must come after .t: both have the same weight, so the later white-space wins and
// lets a wrapped text break. Without it, lines break only where the text itself does. The last
// page drops its break so that printing adds no blank sheet.
const char* const kHead =
    "<style>\n"
    "body{margin:0;background:#808080}\n"
    ".page{position:relative;margin:12pt auto;background:#fff;overflow:hidden;break-after:page}\n"
    ".page:last-child{break-after:auto}\n"
    ".g{position:absolute;left:0;top:0}\n"
    ".t{position:absolute;overflow:hidden;white-space:pre;display:flex;flex-direction:column;line-height:1.15}\n"
    ".w{white-space:pre-wrap}\n"
    "@media print{body{background:none}.page{margin:0}}\n"
    "</style>\n";

}   // namespace

QByteArray htmlDocument(const PreparedReport& report, const ProgressFn& progress)
{
    const QString title = report.title.isEmpty() ? report.name : report.title;
    QString out = QStringLiteral("<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n"
                                 "<title>%1</title>\n")
                      .arg(title.toHtmlEscaped());
    out += QLatin1String(kHead) + QLatin1String("</head>\n<body>\n");
    const int total = report.pageCount();
    for (int i = 0; i < total; ++i) {
        // A report without pages still gives a valid document with an empty body.
        out += pageBlock(report.pages[size_t(i)]);
        if (progress)
            progress(i + 1, total);
    }
    out += QLatin1String("</body>\n</html>\n");
    return out.toUtf8();
}

void writeHtml(const PreparedReport& report, const QString& file, const ProgressFn& progress)
{
    writeOutputFile(file, htmlDocument(report, progress));
}

QString HtmlExportFilter::name() const { return QStringLiteral("HTML"); }
QString HtmlExportFilter::fileFilter() const { return QStringLiteral("Páginas HTML (*.html *.htm)"); }
QString HtmlExportFilter::suffix() const { return QStringLiteral("html"); }

void HtmlExportFilter::write(const PreparedReport& report, const QString& file, const ProgressFn& progress) const
{
    writeHtml(report, file, progress);
}

}   // namespace vreport
