#include "UNmPInde.h"

TFrmNmPInde* FrmNmPInde = nullptr;

TFrmNmPInde::TFrmNmPInde(QWidget* parent) : TfrmFormaMaestro(parent)
{
    setObjectName(QStringLiteral("FrmNmPInde"));
    setWindowTitle(QStringLiteral("GESTION ADMON. REC. HUMANOS - Nómina - Parámetros de Indemnización"));
    resize(725, 469);
}

TFrmNmPInde::~TFrmNmPInde() = default;
