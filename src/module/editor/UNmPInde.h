#pragma once
#include "FormaMaestro.h"

// The indemnity-parameter maintenance window.
class TFrmNmPInde : public TfrmFormaMaestro
{
    Q_OBJECT
public:
    explicit TFrmNmPInde(QWidget* parent = nullptr);
    ~TFrmNmPInde() override;
};

extern TFrmNmPInde* FrmNmPInde;
