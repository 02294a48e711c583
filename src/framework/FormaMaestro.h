#pragma once
#include "SDCOMConnection.h"
#include "ZIDiDuduvARExport.h"
#include <QWidget>

// The host framework's master editing form: the frame every maintenance
// window of the system derives from.
class ZIDIDUDUVAR_EXPORT TfrmFormaMaestro : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmFormaMaestro(QWidget* parent = nullptr);
    ~TfrmFormaMaestro() override;

    // The connection to the module's application server.
    SDCOMConnection* DCOMCnction;

    virtual void CambiarAltura(int height);
    virtual void CambiarTamano(int width, int height);
};
