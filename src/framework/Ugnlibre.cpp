#include "Ugnlibre.h"
#include "Exceptions.h"
#include "SClientDataSet.h"

TDtmGnLibre* DtmGnLibre = nullptr;

TDtmGnLibre::TDtmGnLibre(QObject* owner) : QObject(owner) { setObjectName(QStringLiteral("DtmGnLibre")); }

TDtmGnLibre::~TDtmGnLibre() = default;

void TDtmGnLibre::ReConsultar(SClientDataSet* dataSet, const QVariantList& values)
{
    // Checked before closing, so a wrong call leaves the dataset's rows alone.
    if (values.size() > dataSet->paramCount())
        throw EDatabaseError(QStringLiteral("'%1' tiene %2 parámetros y se le dieron %3 valores")
                                 .arg(dataSet->objectName())
                                 .arg(dataSet->paramCount())
                                 .arg(values.size()));
    dataSet->close();
    for (int i = 0; i < values.size(); ++i) {
        TParam* p = dataSet->param(i);
        const QVariant& v = values.at(i);
        // Whole numbers go through the typed setter, which refuses a value
        // the parameter's type cannot hold instead of truncating it.
        if (v.typeId() == QMetaType::Int)
            p->setAsInteger(v.toInt());
        else
            p->setValue(v);
    }
    dataSet->open();
}
