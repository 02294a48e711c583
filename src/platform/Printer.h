#pragma once
#include "VPlatformExport.h"
#include <QPageLayout>
#include <QPageSize>

class QPrinter;
class QWidget;

// The application printer: one per process, usable with no printer
// installed (it then prints to PDF). Reports take their orientation from it.
class VPLATFORM_EXPORT TPrinter
{
public:
    static TPrinter& instance();

    QPageLayout::Orientation orientation() const;
    void setOrientation(QPageLayout::Orientation o);
    QPageSize pageSize() const;
    void setPageSize(const QPageSize& size);
    QPrinter& qprinter();

    // The printer-setup dialog on this printer; answers whether it was
    // accepted. A cancelled dialog changes nothing.
    bool setupDialog(QWidget* parent = nullptr);

private:
    TPrinter();
    QPrinter* printer_;
};

VPLATFORM_EXPORT TPrinter& Printer();
