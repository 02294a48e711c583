#pragma once
#include "ZIDiDuduvARExport.h"
#include <QObject>

// The host framework's shared data module, one per process while a module
// is loaded.
class ZIDIDUDUVAR_EXPORT TDtmGnLibre : public QObject
{
    Q_OBJECT
public:
    explicit TDtmGnLibre(QObject* owner = nullptr);
    ~TDtmGnLibre() override;
};

extern ZIDIDUDUVAR_EXPORT TDtmGnLibre* DtmGnLibre;
