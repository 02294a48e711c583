#pragma once
#include "VReportExport.h"
#include <QColor>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

namespace vreport {

class BandContext;

// A report definition is plain data: the page, the bands in print order and
// their elements. Expressions are texts with [..] parts:
//   [Link."FIELD"]   the display text of a field of a data link
//   [Name]           a report variable, else a system value, else GetValue
// System values: [Page], [TotalPages], [Date] (short date format), [Time]
// (long time format), [Title] (the definition's title), [Count(BandName)]
// (rows of a data band printed so far).

// How a definition states its positions and sizes (not the page, always mm).
enum class Unit { Millimetre, Pixel96 };

enum class PaperSize { A4, Letter, Custom };
enum class Orientation { Portrait, Landscape };

struct VREPORT_EXPORT PageSetup
{
    PaperSize paper = PaperSize::A4;
    QSizeF customSizeMm;   // portrait width × height, for Custom
    Orientation orientation = Orientation::Portrait;
    QMarginsF marginsMm{10, 10, 10, 10};   // left, top, right, bottom

    // The sheet in millimetres, turned for the orientation.
    QSizeF sizeMm() const;
    QSizeF printableSizeMm() const;
};

struct VREPORT_EXPORT TextFont
{
    QString family = QStringLiteral("Arial");
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    // Sizes given in pixels at 96 per inch.
    static double pointsFromPixels(double px) { return px * 72.0 / 96.0; }
    static TextFont px(double pixels, bool bold = false, bool italic = false,
                       const QString& family = QStringLiteral("Arial"));
    bool operator==(const TextFont&) const = default;
};

enum class ElementKind { Text, Picture, Line, Shape };
enum class ShapeKind { Rectangle, RoundedRectangle, Ellipse, HorizontalLine, VerticalLine };

struct VREPORT_EXPORT Element
{
    QString name;
    ElementKind kind = ElementKind::Text;
    QRectF rect;   // relative to the band, in the definition's unit
    bool enabled = true;   // a disabled element is never printed
    bool visible = true;

    // Text: an expression (literals and [..] parts).
    QString text;
    TextFont font;
    QColor color = Qt::black;
    QColor background = Qt::transparent;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = false;
    bool stretch = false;   // grows downward with its text (and its band with it)
    bool autoSize = false;   // grows sideways to its text; otherwise a text longer than
        // its frame is cut at a word with an ellipsis

    // Picture: the blob field of a link, drawn in the rect.
    QString link;
    QString field;
    bool center = true;
    bool keepAspect = true;

    // Line and shape: pen width in the definition's unit. A Line goes from the
    // rect's top-left to its bottom-right (a zero height is horizontal).
    double penWidth = 1;
    QColor penColor = Qt::black;
    QColor brush = Qt::transparent;
    ShapeKind shape = ShapeKind::Rectangle;

    static Element textElement(const QString& name, const QRectF& rect, const QString& text, const TextFont& font,
                               Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);
    static Element pictureElement(const QString& name, const QRectF& rect, const QString& link, const QString& field);
    static Element lineElement(const QString& name, const QRectF& rect, double penWidth);
    static Element shapeElement(const QString& name, const QRectF& rect, ShapeKind shape, double penWidth = 1);
};

enum class BandKind {
    PageHeader,   // top of every page
    ColumnHeader,   // below the page header on every page
    MasterData,   // once per row of its link (once when it has none)
    Header,   // before the rows of the data band it names
    DetailData,   // per row of its link, inside each row of its master band
    SubDetail,   // as DetailData (the other pack's name for it)
    Footer,   // after the rows of the data band it names
    Summary,   // once, after the last row
    PageFooter   // bottom of every page
};

using BeforePrintFn = std::function<void(BandContext&)>;

struct VREPORT_EXPORT Band
{
    QString name;
    BandKind kind = BandKind::MasterData;
    double height = 0;   // in the definition's unit
    QString link;   // data bands: the data link's name
    QString master;   // DetailData/SubDetail: the master data band's name
    QString dataBand;   // Header/Footer: the data band it goes around
    bool enabled = true;
    bool visible = true;
    // DetailData/SubDetail: printed once with empty fields when its link has
    // no rows. Header/Footer: printed even when the data band has no rows.
    bool printIfEmpty = false;
    // Header: printed again at the top of a page on which the rows of its
    // data band go on.
    bool reprintOnNewPage = false;
    std::vector<Element> elements;
    BeforePrintFn beforePrint;   // may hide the band or change its elements

    static Band make(const QString& name, BandKind kind, double height);

    Element* element(const QString& name);
    const Element* element(const QString& name) const;
};

struct VREPORT_EXPORT ReportVariable
{
    QString category;
    QString name;
    QVariant value;   // invalid: asked from GetValue at each use
};

// Answers names the report cannot resolve; leaves value untouched when it
// does not know the name.
using GetValueFn = std::function<void(const QString& name, QVariant& value)>;

struct VREPORT_EXPORT ReportDefinition
{
    QString name;
    QString title;   // the document's title (PDF title, preview caption)
    Unit unit = Unit::Millimetre;
    PageSetup page;
    std::vector<Band> bands;   // the print order among bands of one kind
    std::vector<ReportVariable> variables;
    GetValueFn getValue;
    // When false and every linked master data band has no rows, the report
    // has no pages at all.
    bool printIfEmpty = true;

    Band* band(const QString& name);
    const Band* band(const QString& name) const;
    // The first element of that name in any band.
    Element* element(const QString& name);
    // Millimetres of one unit of this definition.
    double mmPerUnit() const { return unit == Unit::Millimetre ? 1.0 : 25.4 / 96.0; }
};

}   // namespace vreport
