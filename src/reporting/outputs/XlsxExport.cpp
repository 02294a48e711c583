/*
 * Hands the workbook export to a separately loaded library, looked up when writeXlsx is called,
 * and turns a failed lookup into an exception before the target file is touched.
 */
#include "XlsxExport.h"
#include "Exceptions.h"
#include "LibraryBeside.h"
#include "XlsxWorkbookEntry.h"

namespace vreport {

void writeXlsx(const PreparedReport& report, const QString& file, const XlsxSettings& settings,
               const ProgressFn& progress)
{
    QString error;
    // The cast is unchecked here; the static_assert beside vreportWriteXlsx holds that function to
    // the XlsxWorkbookEntry type, so both must change together.
    const auto entry = reinterpret_cast<XlsxWorkbookEntry>(entryOfLibraryBeside(
        reinterpret_cast<const void*>(&writeXlsx), kXlsxWorkbookLibrary, kXlsxWorkbookEntry, &error));
    if (!entry)
        throw Exception(QStringLiteral("No se pudo cargar la biblioteca que escribe libros de Excel: %1").arg(error));
    entry(report, file, settings, progress);
}

XlsxExportFilter::XlsxExportFilter(XlsxSettings settings) : settings_(settings) {}
QString XlsxExportFilter::name() const { return QStringLiteral("Hoja de cálculo"); }
QString XlsxExportFilter::fileFilter() const { return QStringLiteral("Libros de Excel (*.xlsx)"); }
QString XlsxExportFilter::suffix() const { return QStringLiteral("xlsx"); }

void XlsxExportFilter::write(const PreparedReport& report, const QString& file, const ProgressFn& progress) const
{
    writeXlsx(report, file, settings_, progress);
}

}   // namespace vreport
