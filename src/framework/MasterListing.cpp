/*
 * Builds the report definition of a listing from plain column data. The screen widths are added up
 * first, since they decide the orientation, and the page's final width then gives the scale that
 * makes the columns fill it. Five bands follow, with the column titles and the row values placed
 * in the same cells so that they line up. The window's, company's and columns' texts are stored as
 * variables that the elements name in brackets.
 */
#include "MasterListing.h"
#include <algorithm>

using namespace vreport;

namespace {

// Screen pixels are counted at 96 to the inch: a column of 96 pixels is 25.4 mm wide.
constexpr double kMmPerPixel = 25.4 / 96.0;
constexpr double kCellPadding = 1.2;   // mm on each side of a column's text
constexpr double kRuleWidth = 0.2;
constexpr double kRowHeight = 4.6;
const TextFont kTitleFont = [] {
    TextFont f;
    f.pointSize = 12;
    f.bold = true;
    return f;
}();
const TextFont kSmallFont = [] {
    TextFont f;
    f.pointSize = 8;
    return f;
}();
const TextFont kHeadingFont = [] {
    TextFont f;
    f.pointSize = 8;
    f.bold = true;
    return f;
}();

// Texts that come from outside (a title, a company name) go in through
// variables: a bracket in them is then printed, never read as an expression.
QString variable(const QString& name) { return QLatin1Char('[') + name + QLatin1Char(']'); }

Element rule(const QString& name, double y, double width)
{
    return Element::lineElement(name, QRectF(0, y, width, 0), kRuleWidth);
}

}   // namespace

ReportDefinition MasterListing::definition() const
{
    ReportDefinition def;
    def.name = QStringLiteral("Listado");
    def.title = title;
    def.unit = Unit::Millimetre;
    def.page = page;

    double screenWidth = 0;
    for (const GridColumn& c : columns)
        screenWidth += std::max(c.width, 1) * kMmPerPixel;
    // Columns of 800 pixels in all take about 212 mm, so on a portrait page with 190 mm to print
    // on the listing turns to landscape. Only the definition's copy of the page changes, and a
    // landscape page is never turned back.
    if (def.page.orientation == Orientation::Portrait && screenWidth > def.page.printableSizeMm().width())
        def.page.orientation = Orientation::Landscape;
    // Read after the orientation is settled, since turning the page changes it.
    const double width = def.page.printableSizeMm().width();
    // The scale works both ways: 400 pixels, about 106 mm, are stretched by 1.8 to fill 190 mm.
    // Without columns it is 1, which avoids dividing by zero.
    const double scale = screenWidth > 0 ? width / screenWidth : 1;

    def.variables.push_back({QStringLiteral("Listado"), QStringLiteral("TituloListado"), title});
    def.variables.push_back({QStringLiteral("Listado"), QStringLiteral("EmpresaListado"), company});

    Band header;
    header.name = QStringLiteral("Encabezado");
    header.kind = BandKind::PageHeader;
    // The company line takes 6.5 to 11.5 mm, so the band grows from 10 to 15 and its rule, 1.5
    // above the bottom, moves from 8.5 to 13.5.
    header.height = company.isEmpty() ? 10 : 15;
    header.elements.push_back(Element::textElement(QStringLiteral("Titulo"), QRectF(0, 0, width * 0.75, 6),
                                                   variable(QStringLiteral("TituloListado")), kTitleFont));
    header.elements.push_back(Element::textElement(QStringLiteral("Fecha"), QRectF(width * 0.75, 0.5, width * 0.25, 5),
                                                   QStringLiteral("Fecha: [Date]"), kSmallFont,
                                                   Qt::AlignRight | Qt::AlignTop));
    if (!company.isEmpty())
        header.elements.push_back(Element::textElement(QStringLiteral("Empresa"), QRectF(0, 6.5, width, 5),
                                                       variable(QStringLiteral("EmpresaListado")), kSmallFont));
    header.elements.push_back(rule(QStringLiteral("LineaEncabezado"), header.height - 1.5, width));

    Band titles;
    titles.name = QStringLiteral("Titulos");
    titles.kind = BandKind::ColumnHeader;
    titles.height = 6;

    Band rows;
    rows.name = rowsBand();
    rows.kind = BandKind::MasterData;
    rows.link = linkName();
    rows.height = kRowHeight;

    double x = 0;
    for (int i = 0; i < columns.size(); ++i) {
        const GridColumn& c = columns[i];
        // The same floor of one pixel as in the sum above; with another one the columns would no
        // longer add up to the page's width.
        const double w = std::max(c.width, 1) * kMmPerPixel * scale;
        // Padding is taken from both sides, and a column too narrow for it keeps 0.5 mm: 2 mm less
        // 2.4 would otherwise give a negative width.
        const QRectF cell(x + kCellPadding, 0, std::max(w - 2 * kCellPadding, 0.5), kRowHeight);
        const Qt::Alignment align = (c.alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        const QString n = QString::number(i + 1);
        const QString titleVariable = QStringLiteral("Columna") + n;
        def.variables.push_back({QStringLiteral("Listado"), titleVariable, c.title});
        titles.elements.push_back(
            Element::textElement(QStringLiteral("Titulo") + n, cell, variable(titleVariable), kHeadingFont, align));
        // The value is an expression of the link and the quoted field name, as in
        // [Listado."NOMBRE"], so it must use the same linkName() as the band's link.
        rows.elements.push_back(Element::textElement(QStringLiteral("Valor") + n, cell,
                                                     QStringLiteral("[%1.\"%2\"]").arg(linkName(), c.field), kSmallFont,
                                                     align));
        x += w;
    }
    titles.elements.push_back(rule(QStringLiteral("LineaTitulos"), titles.height - 0.5, width));

    Band total;
    total.name = QStringLiteral("Total");
    total.kind = BandKind::Summary;
    total.height = 7;
    total.elements.push_back(rule(QStringLiteral("LineaTotal"), 0.5, width));
    // Count takes the data band by its name; rowsBand() serves both places, so they cannot drift
    // apart.
    total.elements.push_back(Element::textElement(QStringLiteral("Cuenta"), QRectF(0, 1.5, width, 5),
                                                  QStringLiteral("Registros: [Count(%1)]").arg(rowsBand()),
                                                  kHeadingFont));

    Band footer;
    footer.name = QStringLiteral("Pie");
    footer.kind = BandKind::PageFooter;
    footer.height = 7;
    footer.elements.push_back(rule(QStringLiteral("LineaPie"), 1, width));
    footer.elements.push_back(Element::textElement(QStringLiteral("Pagina"), QRectF(0, 2, width, 5),
                                                   QStringLiteral("Página [Page] de [TotalPages]"), kSmallFont,
                                                   Qt::AlignRight | Qt::AlignTop));

    def.bands = {std::move(header), std::move(titles), std::move(rows), std::move(total), std::move(footer)};
    return def;
}
