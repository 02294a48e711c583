#pragma once
#include "ReportDefinition.h"
#include "ReportPreparer.h"
#include "ToyLink.h"
#include <QByteArray>

// A listing on Letter: the company's logo, its name and the page number
// heading every page, 24 rows ("Registro1" to "Registro24") under a line
// each, eight to a page, and a footer on every page. Suites add what they
// need (a title, a column) before they prepare it.
struct ListingReport
{
    ToyLink company;
    ToyLink rows;
    vreport::ReportDefinition d;

    // lineWidth in the definition's units (0.53 is 1.5 points).
    ListingReport(const QByteArray& logo, double lineWidth)
        : company({{{"NOMBRE", QStringLiteral("Compañía Ñandú")}, {"LOGO", logo}}})
    {
        using namespace vreport;
        for (int i = 1; i <= 24; ++i)
            rows.rows.push_back({{"N", QStringLiteral("Registro%1").arg(i)}});
        d.name = "Listado";
        d.page.paper = PaperSize::Letter;
        Band header;
        header.name = "Cabecera";
        header.kind = BandKind::PageHeader;
        header.height = 30;
        header.elements = {
            Element::pictureElement("Logo", {0, 0, 40, 25}, "Empresa", "LOGO"),
            Element::textElement("Nombre", {45, 3, 120, 6}, "[Empresa.\"NOMBRE\"]", TextFont::px(13, true)),
            Element::textElement("Pagina", {170, 3, 26, 5}, "Página: [Page]", TextFont::px(8, true))};
        Band row;
        row.name = "Filas";
        row.kind = BandKind::MasterData;
        row.link = "Datos";
        row.height = 25;
        row.elements = {Element::lineElement("Linea", {0, 0, 195.9, 0}, lineWidth),
                        Element::textElement("Texto", {0, 2, 80, 5}, "[Datos.\"N\"]", TextFont::px(11))};
        Band footer;
        footer.name = "Pie";
        footer.kind = BandKind::PageFooter;
        footer.height = 5;
        footer.elements = {Element::textElement("Firma", {0, 0, 60, 4}, "Halvern", TextFont::px(11, false, true))};
        d.bands = {header, row, footer};
    }

    vreport::Band& rowBand() { return d.bands[1]; }
    vreport::PreparedReport prepare() { return vreport::prepareReport(d, {{"Empresa", &company}, {"Datos", &rows}}); }
};
