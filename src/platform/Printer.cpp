/*
 * Keeps one QPrinter for the process, made at the first call of Printer(), and reads and changes
 * its page settings in place. Only setupDialog works on a copy, whose page layout is taken over
 * once accepted. QPrinter needs the application object, so that must exist before the first call.
 */
#include "Printer.h"
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>

TPrinter::TPrinter() : printer_(new QPrinter(QPrinter::HighResolution))
{
    // With no printer installed Qt still answers a native printer that
    // cannot print; output then goes to PDF.
    if (QPrinterInfo::availablePrinters().isEmpty())
        printer_->setOutputFormat(QPrinter::PdfFormat);
    if (printer_->pageLayout().pageSize().id() == QPageSize::Custom)
        printer_->setPageSize(QPageSize(QPageSize::A4));
}

TPrinter& TPrinter::instance()
{
    static TPrinter* p = new TPrinter;   // lives as long as the process
    return *p;
}

TPrinter& Printer() { return TPrinter::instance(); }

QPageLayout::Orientation TPrinter::orientation() const { return printer_->pageLayout().orientation(); }
void TPrinter::setOrientation(QPageLayout::Orientation o) { printer_->setPageOrientation(o); }
QPageSize TPrinter::pageSize() const { return printer_->pageLayout().pageSize(); }
void TPrinter::setPageSize(const QPageSize& size) { printer_->setPageSize(size); }
bool TPrinter::printsToPdf() const { return printer_->outputFormat() == QPrinter::PdfFormat; }
QPrinter& TPrinter::qprinter() { return *printer_; }

TPrinter::SetupAnswer TPrinter::setSetupAnswer(SetupAnswer answer)
{
    SetupAnswer old = std::move(answer_);
    answer_ = std::move(answer);
    return old;
}

bool TPrinter::setupDialog(QWidget* parent)
{
    QPrinter copy(QPrinter::HighResolution);
    copy.setOutputFormat(printer_->outputFormat());
    // Qt lets the name decide the output format (an empty one means PDF, a valid one native), so
    // only a native printer's name is copied.
    if (printer_->outputFormat() == QPrinter::NativeFormat)
        copy.setPrinterName(printer_->printerName());
    // Set last, so that choosing the format and printer cannot alter the copied layout.
    copy.setPageLayout(printer_->pageLayout());
    bool accepted = false;
    if (answer_) {
        accepted = answer_(copy);
    } else {
        QPageSetupDialog dlg(&copy, parent);
        accepted = dlg.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return false;
    // Only the page layout comes back; other settings changed in the copy are dropped.
    printer_->setPageLayout(copy.pageLayout());
    return true;
}
