#include "FormaMaestro.h"
#include "AppServerConnector.h"

TfrmFormaMaestro::TfrmFormaMaestro(QWidget* parent)
    : QWidget(parent), DCOMCnction(new SDCOMConnection(this))
{
    DCOMCnction->setObjectName(QStringLiteral("DCOMCnction"));
    connectToLoginAppServer(*DCOMCnction);
}

TfrmFormaMaestro::~TfrmFormaMaestro() = default;

void TfrmFormaMaestro::FormCreate() {}
void TfrmFormaMaestro::cmbEmpresaChange() {}
void TfrmFormaMaestro::SpdBttnReportesClick() {}
void TfrmFormaMaestro::HvAsignarRptPreview(const QList<QObject*>& components) { rptPreview_ = components; }
bool TfrmFormaMaestro::recordViewShown() const { return false; }
void TfrmFormaMaestro::showRecordView(bool) {}
bool TfrmFormaMaestro::resolvePendingEdit() { return true; }
void TfrmFormaMaestro::closeEvent(QCloseEvent* e) { QWidget::closeEvent(e); }

void TfrmFormaMaestro::CambiarAltura(int height)
{
    resize(width(), height);
}

void TfrmFormaMaestro::CambiarTamano(int width, int height)
{
    resize(width, height);
}
