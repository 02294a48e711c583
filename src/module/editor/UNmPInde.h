#pragma once
#include "FormaMaestro.h"

// The indemnity-parameter maintenance window.
class TFrmNmPInde : public TfrmFormaMaestro
{
    Q_OBJECT
public:
    explicit TFrmNmPInde(QWidget* parent = nullptr);
    ~TFrmNmPInde() override;

    // The login user code as it was when the window was created: the record
    // rules stamp it, whatever the server later leaves in gStCodiUsua.
    QString CodUsua() const { return gStCodUsua; }
    // The login user code at the moment of the call.
    QString CodiUsua() const;

private:
    void connectDataModule();
    void disconnectDataModule();

    QString gStCodUsua;
};

extern TFrmNmPInde* FrmNmPInde;
