#include "DLLUFORM.h"

TCaptura* Captura = nullptr;

TCaptura::TCaptura(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Captura"));
}

TCaptura::~TCaptura() = default;
