#pragma once
#include "OVemoraExport.h"
#include "SClientDataSet.h"
#include <QObject>
#include <QPointer>

// Links controls to a dataset: it relays the dataset's changes to any
// number of observers and asks the controls to write pending edits back
// before a post.
class OVEMORA_EXPORT SDataSource : public QObject
{
    Q_OBJECT
public:
    explicit SDataSource(QObject* owner = nullptr);
    SClientDataSet* DataSet() const;
    void setDataSet(SClientDataSet* dataSet);
    // Event handler bound by name in a form (OnDataChange).
    std::function<void(SDataSource& sender, TField* field)> OnDataChange;

signals:
    void dataSetChanged(SClientDataSet* dataSet);
    void dataChange(TField* field);   // nullptr: the whole record (scroll, open)
    void stateChange(TDataSetState state);
    void updateData();   // controls write their pending text now

private:
    QPointer<SClientDataSet> dataSet_;
    QMetaObject::Connection c1_, c2_, c3_, c4_, c5_, c6_;
};
