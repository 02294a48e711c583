#include "FormaMaestro.h"
#include "AppServerConnector.h"

TfrmFormaMaestro::TfrmFormaMaestro(QWidget* parent)
    : QWidget(parent), DCOMCnction(new SDCOMConnection(this))
{
    DCOMCnction->setObjectName(QStringLiteral("DCOMCnction"));
    connectToLoginAppServer(*DCOMCnction);
}

TfrmFormaMaestro::~TfrmFormaMaestro() = default;

void TfrmFormaMaestro::CambiarAltura(int height)
{
    resize(width(), height);
}

void TfrmFormaMaestro::CambiarTamano(int width, int height)
{
    resize(width, height);
}
