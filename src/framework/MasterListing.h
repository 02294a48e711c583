#pragma once
#include "GridExport.h"
#include "ReportDefinition.h"
#include "ZIDiDuduvARExport.h"
#include <QString>
#include <QVector>

// The listing of a master form's rows: one line per record under the browse
// grid's columns, the window's title, the company and the date on top of
// every page with the column titles under them, the page number at the foot
// and the count of records at the end. Plain data: the form hands it the
// columns and texts and runs it over its dataset.
struct ZIDIDUDUVAR_EXPORT MasterListing
{
    // The data link the rows are read from.
    static QString linkName() { return QStringLiteral("Listado"); }
    // The data band, for the count of its rows.
    static QString rowsBand() { return QStringLiteral("Registros"); }

    QString title;   // the window's title
    QString company;   // the company's name; empty: no company line
    QVector<GridColumn> columns;
    // Paper and margins, and the orientation wanted: portrait turns to
    // landscape when the columns at their screen widths do not fit across.
    vreport::PageSetup page;

    // The definition: the columns share the page's width in proportion to
    // their widths on screen; numbers are right-aligned.
    vreport::ReportDefinition definition() const;
};
