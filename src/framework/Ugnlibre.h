#pragma once
#include "ZIDiDuduvARExport.h"
#include <QObject>
#include <QVariantList>

class SClientDataSet;

// The host framework's shared data module, one per process while a module
// is loaded.
class ZIDIDUDUVAR_EXPORT TDtmGnLibre : public QObject
{
    Q_OBJECT
public:
    explicit TDtmGnLibre(QObject* owner = nullptr);
    ~TDtmGnLibre() override;

    // Re-runs the dataset with the values given to its parameters in order:
    // closes it, sets the parameters, opens it.
    void ReConsultar(SClientDataSet* dataSet, const QVariantList& values);
};

extern ZIDIDUDUVAR_EXPORT TDtmGnLibre* DtmGnLibre;
