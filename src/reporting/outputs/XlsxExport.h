#pragma once
#include "ReportExportFilter.h"
#include "VReportExport.h"
#include <QString>

namespace vreport {

struct PreparedReport;

// The whole layout goes out (there is no data-only form): every page as a
// block of rows of one sheet, its texts in the cells of a grid built from
// their places.
struct VREPORT_EXPORT XlsxSettings
{
    bool pictures = true;   // pictures inserted at their places
    bool typedCells = true;   // numeric texts as number cells, else all text
    bool background = true;   // text backgrounds as cell fills
    bool pageBreaks = true;   // a page break before every prepared page
    bool emptyRows = true;   // the space between texts as empty rows
    // Page headers and footers on every page's block; off, the page header
    // is kept on the first page only and the page footer on the last.
    bool pageHeadersFooters = true;
};

// Writes the prepared pages as an .xlsx workbook through libxlsxwriter. One
// sheet holds up to 1024 pages (the page breaks a sheet can have); a longer
// report continues on "Hoja2" and so on. Page headers and footers are rows
// of each page's block, not the sheet's print header and footer, so that
// the page number and the logo of every page stay where they were.
VREPORT_EXPORT void writeXlsx(const PreparedReport& report, const QString& file, const XlsxSettings& settings = {},
                              const ProgressFn& progress = {});

class VREPORT_EXPORT XlsxExportFilter : public ReportExportFilter
{
public:
    explicit XlsxExportFilter(XlsxSettings settings = {});
    QString name() const override;
    QString fileFilter() const override;
    QString suffix() const override;
    void write(const PreparedReport& report, const QString& file, const ProgressFn& progress) const override;
    const XlsxSettings& settings() const { return settings_; }

private:
    XlsxSettings settings_;
};

}   // namespace vreport
