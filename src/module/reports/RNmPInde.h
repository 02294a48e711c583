#pragma once
#include "UREPORQ2.h"

namespace vreport {
class BandContext;
}

// The printed parameter report: the template laid out for the indemnity
// parameters (one detail per parameter record) with their ranges as the
// sub-detail. The module never previews or prints it: the report commands
// keep its orientation in step with the printer and show its printer setup.
class TRptNmPInde : public TRptReporteMaestro
{
    Q_OBJECT
public:
    explicit TRptNmPInde(QWidget* parent = nullptr);
    ~TRptNmPInde() override;

    void FormCreate() override;
    // The discount text of the parameter record about to print.
    void DetailBand1BeforePrint(vreport::BandContext& Sender);

private:
    void changeInheritedElements();
    void addColumnHeaderElements();
    void addDetailElements();
    void addSubDetail();
};

extern TRptNmPInde* RptNmPInde;
