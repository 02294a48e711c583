#include "RNmPInde.h"

TRptNmPInde* RptNmPInde = nullptr;

TRptNmPInde::TRptNmPInde(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RptNmPInde"));
}

TRptNmPInde::~TRptNmPInde() = default;
