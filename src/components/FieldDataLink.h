#pragma once
#include "OVemoraExport.h"
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class SClientDataSet;
class SDataSource;
class TField;
class QWidget;

// Ties a data control to one field of a data source's dataset. It tells the
// control when to show the field again (a scroll, an open or close, the
// field written by code) and when to write its pending value (before a
// post or a scroll).
class OVEMORA_EXPORT FieldDataLink : public QObject
{
    Q_OBJECT
public:
    explicit FieldDataLink(QObject* owner = nullptr);

    SDataSource* dataSource() const { return source_.data(); }
    void setDataSource(SDataSource* source);
    QString fieldName() const { return fieldName_; }
    void setFieldName(const QString& name);

    SClientDataSet* dataSet() const;   // nullptr without a data source
    TField* field() const;   // nullptr while closed or when the dataset has no such field
    // The field exists and is a data field (calculated ones are never written).
    bool canModify() const;

    // Puts the dataset in edit when it is browsing. The record is read again
    // on entering edit; this link's own control is not told, since it is the
    // one about to write.
    void edit();

    // Disables control while it has nothing usable to show (the dataset
    // closed, the field missing) and enables it again once it has, unless
    // something else disabled it. True when this call disabled it.
    bool updateEnabled(QWidget* control, bool usable);

signals:
    void dataChanged();   // show the field's value again
    void updateData();   // write the pending value now

private:
    void fieldChanged(TField* changed);

    QPointer<SDataSource> source_;
    QString fieldName_;
    QList<QMetaObject::Connection> links_;
    bool enteringEdit_ = false;
    bool disabledControl_ = false;   // the control was disabled for the data
};
