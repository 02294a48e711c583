/*
 * Forwards a rewrite request to the C function exported by the library that holds libqpdf, looked
 * up at run time.
 */
#include "PdfDocumentEditLibrary.h"
#include "Exceptions.h"
#include "LibraryBeside.h"

namespace vreport::pdfedit {

void rewritePdfFromLibrary(const std::string& input, int output, const DocumentEdit& edit)
{
    using Entry = void (*)(const std::string&, int, const DocumentEdit&);
    QString error;
    // Entry must keep the exact signature of vreportRewritePdf: a lookup by name checks no types.
    const auto entry = reinterpret_cast<Entry>(entryOfLibraryBeside(
        reinterpret_cast<const void*>(&rewritePdfFromLibrary), "libvreport_pdfedit.so", "vreportRewritePdf", &error));
    if (!entry)
        throw Exception(QStringLiteral("No se pudo cargar la biblioteca que completa el PDF: %1").arg(error));
    entry(input, output, edit);
}

}   // namespace vreport::pdfedit
