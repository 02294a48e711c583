#include "UNmPInde.h"
#include "Ugnnorma.h"
#include "data/DNmPinde.h"
#include "plugin/ServerIdentity.h"

TFrmNmPInde* FrmNmPInde = nullptr;

TFrmNmPInde::TFrmNmPInde(QWidget* parent) : TfrmFormaMaestro(parent)
{
    // Reachable by the data module's rules as soon as it exists.
    FrmNmPInde = this;
    setObjectName(QStringLiteral("FrmNmPInde"));
    setWindowTitle(QStringLiteral("GESTION ADMON. REC. HUMANOS - Nómina - Parámetros de Indemnización"));
    resize(725, 469);

    DCOMCnction->setServerGUID(QString::fromUtf16(ServerIdentity::kGuid));
    DCOMCnction->setServerName(QString::fromUtf16(ServerIdentity::kName));
    connectDataModule();

    // Taken once, last: the master form's creation is what settles the
    // login user code, and later rewrites of it must not reach the stamps.
    gStCodUsua = gStCodiUsua;
}

TFrmNmPInde::~TFrmNmPInde()
{
    disconnectDataModule();
    if (FrmNmPInde == this)
        FrmNmPInde = nullptr;
}

QString TFrmNmPInde::CodiUsua() const
{
    return gStCodiUsua;
}

// The data module's datasets name this window's connection as their remote
// server; it exists only now, so the link is made here.
void TFrmNmPInde::connectDataModule()
{
    if (!DtmNmPInde)
        return;
    for (SClientDataSet* ds : DtmNmPInde->findChildren<SClientDataSet*>())
        ds->setRemoteServer(DCOMCnction);
}

// The connection goes with the window; datasets must not keep pointing at it.
void TFrmNmPInde::disconnectDataModule()
{
    if (!DtmNmPInde)
        return;
    for (SClientDataSet* ds : DtmNmPInde->findChildren<SClientDataSet*>()) {
        if (ds->RemoteServer() == DCOMCnction)
            ds->setRemoteServer(nullptr);
    }
}
