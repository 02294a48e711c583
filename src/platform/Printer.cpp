#include "Printer.h"
#include <QPageSetupDialog>
#include <QPrinter>

TPrinter::TPrinter() : printer_(new QPrinter(QPrinter::HighResolution)) {}

TPrinter& TPrinter::instance()
{
    static TPrinter* p = new TPrinter;
    return *p;
}

TPrinter& Printer()
{
    return TPrinter::instance();
}

QPageLayout::Orientation TPrinter::orientation() const { return printer_->pageLayout().orientation(); }
void TPrinter::setOrientation(QPageLayout::Orientation o) { printer_->setPageOrientation(o); }
QPageSize TPrinter::pageSize() const { return printer_->pageLayout().pageSize(); }
void TPrinter::setPageSize(const QPageSize& size) { printer_->setPageSize(size); }
QPrinter& TPrinter::qprinter() { return *printer_; }

bool TPrinter::setupDialog(QWidget* parent)
{
    QPrinter copy(QPrinter::HighResolution);
    copy.setPageLayout(printer_->pageLayout());
    QPageSetupDialog dlg(&copy, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    printer_->setPageLayout(copy.pageLayout());
    return true;
}
