#pragma once
#include "TVemoraDBgrid.h"
#include "ZIDiDuduvARExport.h"
#include <functional>

// The master form's browse grid: read only; Enter or a double-click on a
// row asks for the record view, Insert for a new record; a row change that would leave a record
// with unsaved changes asks first, and the grid stays when the user stays.
class ZIDIDUDUVAR_EXPORT MasterGrid : public TVemoraDBgrid
{
    Q_OBJECT
public:
    explicit MasterGrid(QWidget* parent = nullptr);

    // Answers whether the current record may be left (the pending-edit
    // question); unset: always.
    std::function<bool()> canLeaveRecord;

signals:
    void recordViewRequested();
    void newRecordRequested();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void returnToDataSetRow();
    bool returning_ = false;
};
