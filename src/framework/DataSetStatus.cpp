/*
 * Words the state and position of a dataset and keeps two labels showing them. DataSetStatus
 * listens to the data source for moves, state changes and a change of dataset, and to the dataset
 * itself for rows coming and going. Each signal ends in refresh, which rebuilds both texts from
 * scratch.
 */
#include "DataSetStatus.h"
#include "SDataSource.h"
#include <QLabel>

QString stateText(TDataSetState state)
{
    switch (state) {
    case TDataSetState::dsBrowse: return QStringLiteral("Consultando");
    case TDataSetState::dsEdit: return QStringLiteral("Modificando");
    case TDataSetState::dsInsert: return QStringLiteral("Insertando");
    case TDataSetState::dsInactive: break;
    }
    return QStringLiteral("Inactivo");
}

QString recordText(const SClientDataSet* ds)
{
    if (!ds || !ds->active())
        return QString();
    // Asked before the numbering, so a row being inserted shows no position.
    if (ds->State() == TDataSetState::dsInsert)
        return QStringLiteral("Registro nuevo");
    return QStringLiteral("Registro %1 de %2").arg(ds->recNo()).arg(ds->recordCount());
}

DataSetStatus::DataSetStatus(SDataSource* source, QLabel* state, QLabel* record, QObject* owner)
    : QObject(owner), source_(source), state_(state), record_(record)
{
    connect(source, &SDataSource::dataChange, this, &DataSetStatus::refresh);
    connect(source, &SDataSource::stateChange, this, &DataSetStatus::refresh);
    connect(source, &SDataSource::dataSetChanged, this, &DataSetStatus::follow);
    follow(source->DataSet());
}

// Posts and deletes change the count without a change of record.
void DataSetStatus::follow(SClientDataSet* ds)
{
    // The old dataset's connections go first, or its rows would still refresh these labels.
    for (const auto& c : rows_)
        disconnect(c);
    rows_.clear();
    if (ds)
        rows_ << connect(ds, &SClientDataSet::rowInserted, this, &DataSetStatus::refresh)
              << connect(ds, &SClientDataSet::rowRemoved, this, &DataSetStatus::refresh);
    refresh();
}

void DataSetStatus::refresh()
{
    // source_ turns null when the source is destroyed; the labels then read "Inactivo" and
    // nothing.
    const SClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
    state_->setText(stateText(ds ? ds->State() : TDataSetState::dsInactive));
    record_->setText(recordText(ds));
}
