// The entry of libvreport_pdfedit.so, the library that holds libqpdf: the
// report engine opens it on its first PDF (PdfDocumentEditLibrary.cpp), so
// that a program that writes none loads neither it nor libqpdf's own
// libraries. Standard C++17, as PdfDocumentEdit.cpp.
#include "PdfDocumentEdit.h"

extern "C" __attribute__((visibility("default"))) void vreportRewritePdf(const std::string& input, int output,
                                                                         const vreport::pdfedit::DocumentEdit& edit)
{
    vreport::pdfedit::rewritePdf(input, output, edit);
}
