/*
 * Turns keys and double-clicks into requests for the form and guards row changes. A move to
 * another row than the dataset's first asks canLeaveRecord; on a refusal, the grid's current index
 * is put back on the dataset's row a moment later. The returning_ flag keeps that way back from
 * asking again.
 */
#include "MasterGrid.h"
#include "DataSetModel.h"
#include <QKeyEvent>

MasterGrid::MasterGrid(QWidget* parent) : TVemoraDBgrid(parent)
{
    setEditing(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(this, &TVemoraDBgrid::dblClick, this, &MasterGrid::recordViewRequested);
}

void MasterGrid::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        if (currentIndex().isValid())
            emit recordViewRequested();
        return;
    }
    if (e->key() == Qt::Key_Insert && e->modifiers() == Qt::NoModifier) {
        emit newRecordRequested();
        return;
    }
    TVemoraDBgrid::keyPressEvent(e);
}

void MasterGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    const bool leaves =
        !returning_ && !followingDataSet() && current.isValid() && current.row() != dataModel()->currentRow();
    if (leaves && canLeaveRecord) {
        if (!canLeaveRecord()) {
            QTableView::currentChanged(current, previous);
            // Queued, because the selection is still in the middle of this change; moving the
            // index from inside the notification would nest one change in another.
            QMetaObject::invokeMethod(this, &MasterGrid::returnToDataSetRow, Qt::QueuedConnection);
            return;
        }
        // Discarding a new record removes its row: the target is where the
        // grid's current index stands now.
        TVemoraDBgrid::currentChanged(currentIndex(), previous);
        return;
    }
    TVemoraDBgrid::currentChanged(current, previous);
}

void MasterGrid::returnToDataSetRow()
{
    const int row = dataModel()->currentRow();
    if (row < 0 || row == currentIndex().row())
        return;
    // setCurrentIndex calls currentChanged before it returns, so the flag needs to be up only
    // around it.
    returning_ = true;
    setCurrentIndex(model()->index(row, currentIndex().isValid() ? currentIndex().column() : 0));
    returning_ = false;
}
