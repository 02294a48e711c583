#pragma once
#include "VPlatformExport.h"
#include <QPageLayout>
#include <QPageSize>
#include <functional>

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
    // True when no printer is installed and output goes to a PDF file.
    bool printsToPdf() const;
    QPrinter& qprinter();

    // The printer-setup dialog on this printer; answers whether it was
    // accepted. A cancelled dialog changes nothing.
    bool setupDialog(QWidget* parent = nullptr);

    // Replaces the dialog (tests): the answer edits the given copy of the
    // printer and says whether it was accepted. Returns the previous one.
    using SetupAnswer = std::function<bool(QPrinter& copy)>;
    SetupAnswer setSetupAnswer(SetupAnswer answer);

private:
    TPrinter();
    QPrinter* printer_;
    SetupAnswer answer_;
};

VPLATFORM_EXPORT TPrinter& Printer();
