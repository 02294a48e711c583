#include "DNmPinde.h"

TDtmNmPinde* DtmNmPInde = nullptr;

TDtmNmPinde::TDtmNmPinde(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DtmNmPInde"));
}

TDtmNmPinde::~TDtmNmPinde() = default;
