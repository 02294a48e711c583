#pragma once
#include "SClientDataSet.h"
#include "ZIDiDuduvARExport.h"
#include <QObject>
#include <QPointer>

class QLabel;
class SDataSource;

// The texts of the status panel: what the user is doing with the dataset
// and where the current record is among its records.
ZIDIDUDUVAR_EXPORT QString stateText(TDataSetState state);
// "Registro n de m"; "Registro nuevo" while inserting; empty when closed.
ZIDIDUDUVAR_EXPORT QString recordText(const SClientDataSet* dataSet);

// Keeps two labels showing those texts for a data source's dataset.
class ZIDIDUDUVAR_EXPORT DataSetStatus : public QObject
{
    Q_OBJECT
public:
    DataSetStatus(SDataSource* source, QLabel* state, QLabel* record, QObject* owner);

    void refresh();

private:
    void follow(SClientDataSet* dataSet);

    QPointer<SDataSource> source_;
    QLabel* state_;
    QLabel* record_;
    QList<QMetaObject::Connection> rows_;
};
