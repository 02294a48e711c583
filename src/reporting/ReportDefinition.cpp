/*
 * Gives the page, font, element and band records of a definition their size sums, factories and
 * lookups by name. The factories fill in what their parameters carry and leave the rest at the
 * defaults in the header. The lookups return pointers into the vectors that hold the bands and
 * elements, so a pointer is good only until its vector grows or is reordered.
 */
#include "ReportDefinition.h"

namespace vreport {

QSizeF PageSetup::sizeMm() const
{
    QSizeF portrait;
    switch (paper) {
    case PaperSize::A4: portrait = {210.0, 297.0}; break;
    case PaperSize::Letter: portrait = {215.9, 279.4}; break;
    case PaperSize::Custom: portrait = customSizeMm; break;
    }
    // A custom size is turned as well, so it must be given in portrait; A4 in landscape becomes
    // 297 × 210.
    return orientation == Orientation::Portrait ? portrait : portrait.transposed();
}

QSizeF PageSetup::printableSizeMm() const
{
    const QSizeF s = sizeMm();
    return {s.width() - marginsMm.left() - marginsMm.right(), s.height() - marginsMm.top() - marginsMm.bottom()};
}

TextFont TextFont::px(double pixels, bool bold, bool italic, const QString& family)
{
    // 16 px gives 16 × 72 / 96 = 12 pt. Underline has no parameter and stays off.
    TextFont f;
    f.family = family;
    f.pointSize = pointsFromPixels(pixels);
    f.bold = bold;
    f.italic = italic;
    return f;
}

Element Element::textElement(const QString& name, const QRectF& rect, const QString& text, const TextFont& font,
                             Qt::Alignment alignment)
{
    Element e;
    e.name = name;
    e.kind = ElementKind::Text;
    e.rect = rect;
    e.text = text;
    e.font = font;
    e.alignment = alignment;
    return e;
}

Element Element::pictureElement(const QString& name, const QRectF& rect, const QString& link, const QString& field)
{
    Element e;
    e.name = name;
    e.kind = ElementKind::Picture;
    e.rect = rect;
    e.link = link;
    e.field = field;
    return e;
}

Element Element::lineElement(const QString& name, const QRectF& rect, double penWidth)
{
    Element e;
    e.name = name;
    e.kind = ElementKind::Line;
    e.rect = rect;
    e.penWidth = penWidth;
    return e;
}

Element Element::shapeElement(const QString& name, const QRectF& rect, ShapeKind shape, double penWidth)
{
    Element e;
    e.name = name;
    e.kind = ElementKind::Shape;
    e.rect = rect;
    e.shape = shape;
    e.penWidth = penWidth;
    return e;
}

Band Band::make(const QString& name, BandKind kind, double height)
{
    Band b;
    b.name = name;
    b.kind = kind;
    b.height = height;
    return b;
}

Element* Band::element(const QString& elementName)
{
    // Names are not forced to be unique: the first match wins, and the comparison is
    // case-sensitive.
    for (Element& e : elements)
        if (e.name == elementName)
            return &e;
    return nullptr;
}

const Element* Band::element(const QString& elementName) const { return const_cast<Band*>(this)->element(elementName); }

Band* ReportDefinition::band(const QString& bandName)
{
    for (Band& b : bands)
        if (b.name == bandName)
            return &b;
    return nullptr;
}

const Band* ReportDefinition::band(const QString& bandName) const
{
    return const_cast<ReportDefinition*>(this)->band(bandName);
}

Element* ReportDefinition::element(const QString& elementName)
{
    // Bands are searched in definition order, so of two elements with one name in different bands
    // only the first can be reached here.
    for (Band& b : bands)
        if (Element* e = b.element(elementName))
            return e;
    return nullptr;
}

}   // namespace vreport
