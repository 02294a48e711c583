#include "Ugnlibre.h"

TDtmGnLibre* DtmGnLibre = nullptr;

TDtmGnLibre::TDtmGnLibre(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DtmGnLibre"));
}

TDtmGnLibre::~TDtmGnLibre() = default;
