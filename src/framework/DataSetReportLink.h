#pragma once
#include "DataLink.h"
#include "ZIDiDuduvARExport.h"
#include <QPointer>

class SClientDataSet;

// A report's data link over a client dataset. The report moves the
// dataset's own cursor, so the dataset's rules run on every move (a detail
// re-opened by its master's after-scroll is what the report walks next), and
// reads the fields' display texts as controls show them.
class ZIDIDUDUVAR_EXPORT DataSetReportLink : public vreport::DataLink
{
public:
    // A closed dataset is opened for the run and left open, unless
    // openWhenClosed is false: then it reads as a link without rows.
    explicit DataSetReportLink(SClientDataSet* dataSet, bool openWhenClosed = true);

    SClientDataSet* dataSet() const { return dataSet_; }
    void setOpenWhenClosed(bool on) { openWhenClosed_ = on; }

    void open() override;
    void first() override;
    void next() override;
    bool eof() const override;
    bool hasField(const QString& field) const override;
    QString fieldText(const QString& field) const override;
    QVariant fieldValue(const QString& field) const override;
    QByteArray blob(const QString& field) const override;

private:
    bool readable() const;

    QPointer<SClientDataSet> dataSet_;
    bool openWhenClosed_;
};
