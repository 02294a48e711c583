/*
 * Forwards one dataset's signals to whatever observes this source, replacing the whole set of
 * connections when another dataset is set.
 */
#include "SDataSource.h"

SDataSource::SDataSource(QObject* owner) : QObject(owner) {}

SClientDataSet* SDataSource::DataSet() const { return dataSet_.data(); }

void SDataSource::setDataSet(SClientDataSet* ds)
{
    if (dataSet_ == ds)
        return;
    // The old connections go first; otherwise a replaced dataset that still lives would keep
    // reaching this source's observers.
    for (auto* c : {&c1_, &c2_, &c3_, &c4_, &c5_, &c6_})
        QObject::disconnect(*c);
    dataSet_ = ds;
    if (ds) {
        auto relay = [this](TField* f) {
            if (OnDataChange)
                OnDataChange(*this, f);
            emit dataChange(f);
        };
        c1_ = connect(ds, &SClientDataSet::dataChanged, this, relay);
        c2_ = connect(ds, &SClientDataSet::recordChanged, this, [relay] { relay(nullptr); });
        c3_ = connect(ds, &SClientDataSet::rowsReset, this, [relay] { relay(nullptr); });
        c4_ = connect(ds, &SClientDataSet::stateChanged, this, &SDataSource::stateChange);
        c5_ = connect(ds, &SClientDataSet::updatingRecord, this, &SDataSource::updateData);
        // Each calculated field is told separately: with five fields of which two are calculated,
        // relay runs twice.
        c6_ = connect(ds, &SClientDataSet::calculatedFieldsChanged, this, [ds, relay] {
            for (int i = 0; i < ds->fieldCount(); ++i)
                if (ds->field(i)->FieldKind() == TFieldKind::Calculated)
                    relay(ds->field(i));
        });
    }
    emit dataSetChanged(ds);
}
