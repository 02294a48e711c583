#pragma once
#include <QWidget>

// The printed parameter report.
class TRptNmPInde : public QWidget
{
    Q_OBJECT
public:
    explicit TRptNmPInde(QWidget* parent = nullptr);
    ~TRptNmPInde() override;
};

extern TRptNmPInde* RptNmPInde;
