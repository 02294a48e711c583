#include "TVemoraDBgrid.h"
#include "Application.h"
#include "DataSetModel.h"
#include "Exceptions.h"
#include "Fields.h"
#include "SClientDataSet.h"
#include "SDataSource.h"
#include "VemoraGridDelegate.h"
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>

TVemoraDBgrid::TVemoraDBgrid(QWidget* parent) : QTableView(parent), model_(new DataSetModel(this))
{
    setModel(model_);
    setItemDelegate(new VemoraGridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    setWordWrap(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setEditing(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (OnTitleClick)
            Application().guard([this, column] { OnTitleClick(*this, column); });
        emit titleClick(column);
    });
    // A reset (the dataset re-opened) destroys the cell editor: the focus
    // it had stays with the grid instead of moving on to another control.
    // Its text is not written: the dataset is closing or already closed.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QWidget* focused = QApplication::focusWidget();
        const bool hadFocus = focused && isAncestorOf(focused);
        if (QWidget* editor = indexWidget(currentIndex())) {
            following_ = true;
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
            following_ = false;
        }
        if (hadFocus)
            setFocus(Qt::OtherFocusReason);
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyColumns();
        followDataSet(model_->currentRow());
    });
    // The current row follows the dataset, and a row chosen in the grid
    // moves the dataset; the focus colour is repainted either way.
    connect(model_, &DataSetModel::currentRowChanged, this, &TVemoraDBgrid::followDataSet);
}

TVemoraDBgrid::~TVemoraDBgrid() = default;

SDataSource* TVemoraDBgrid::DataSource() const { return model_->dataSource(); }

void TVemoraDBgrid::setDataSource(SDataSource* source)
{
    disconnect(pendingText_);
    model_->setDataSource(source);
    // A post or a move of the dataset takes the text of an open cell
    // editor first, as it takes the other controls' text.
    if (source)
        pendingText_ = connect(source, &SDataSource::updateData, this, &TVemoraDBgrid::commitPendingText);
    applyColumns();
}

void TVemoraDBgrid::setColumns(const QVector<TVemoraGridColumn>& columns)
{
    columns_ = columns;
    QStringList names;
    for (const auto& c : columns)
        names << c.FieldName;
    model_->setColumns(names);
    applyColumns();
}

TVemoraGridColumn TVemoraDBgrid::columnAt(int column) const
{
    if (column >= 0 && column < columns_.size())
        return columns_.at(column);
    TVemoraGridColumn c;
    if (const TField* f = model_->fieldAt(column))
        c.FieldName = f->FieldName();
    return c;
}

namespace {

// Characters a field is shown in, as the classic grids size their columns.
int displayChars(const TField& f)
{
    switch (f.DataType()) {
    case FieldType::Int16: return 6;
    case FieldType::Int32: return 11;
    case FieldType::Float: return 10;
    case FieldType::DateTime: return 18;
    default: return f.Size() > 0 ? f.Size() : 20;
    }
}

}   // namespace

int TVemoraDBgrid::defaultColumnWidth(int column) const
{
    const TField* f = model_->fieldAt(column);
    if (!f)
        return horizontalHeader()->defaultSectionSize();
    const QFontMetrics fm = fontMetrics();
    const int data = displayChars(*f) * fm.horizontalAdvance(QLatin1Char('0')) + 8;
    const int title = horizontalHeader()->sectionSizeHint(column);
    // A long text column stays within the grid, as a person would size it.
    const int widest = qMax(viewport()->width(), 2 * title);
    return qMin(qMax(data, title), widest);
}

void TVemoraDBgrid::applyColumns()
{
    const QScopedValueRollback layingOut(layingOut_, true);
    for (int i = 0; i < model_->columnCount(); ++i) {
        const int explicitWidth = i < columns_.size() ? columns_[i].Width : -1;
        setColumnWidth(i, explicitWidth >= 0 ? explicitWidth : defaultColumnWidth(i));
    }
    layingOut_ = false;
    emit columnsApplied();
}

void TVemoraDBgrid::setColorFilaA(const QColor& c)
{
    colorFilaA_ = c;
    viewport()->update();
}

void TVemoraDBgrid::setColorFilaB(const QColor& c)
{
    colorFilaB_ = c;
    viewport()->update();
}

void TVemoraDBgrid::setColorFoco(const QColor& c)
{
    colorFoco_ = c;
    viewport()->update();
}

void TVemoraDBgrid::setEditing(bool on)
{
    editing_ = on;
    setEditTriggers(on ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                          | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked)
                       : QAbstractItemView::NoEditTriggers);
}

void TVemoraDBgrid::setAlwaysShowEditor(bool on)
{
    alwaysShowEditor_ = on;
    editorWanted_ = on;
    showEditorLater();
}

TField* TVemoraDBgrid::SelectedField() const
{
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    return model_->fieldAt(column);
}

void TVemoraDBgrid::refreshTitles()
{
    if (const int n = model_->columnCount(); n > 0)
        emit model_->headerDataChanged(Qt::Horizontal, 0, n - 1);
}

int TVemoraDBgrid::firstEditableColumn() const
{
    for (int c = 0; c < model_->columnCount(); ++c)
        if (model_->flags(model_->index(0, c)) & Qt::ItemIsEditable)
            return c;
    return 0;
}

// The dataset moved (a navigator, a delete, a cancel, a new record, a
// refresh): the grid's current cell goes with it, to the first editable
// cell of a new record. The cell editor of the row left closes without
// writing: its text went in when the dataset asked for it before moving.
void TVemoraDBgrid::followDataSet(int row)
{
    if (row < 0 || row >= model_->rowCount()) {
        viewport()->update();
        return;
    }
    SClientDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    const bool inserting = ds && ds->State() == TDataSetState::dsInsert;
    const int column = inserting ? firstEditableColumn() : (currentIndex().isValid() ? currentIndex().column() : 0);
    const QModelIndex target = model_->index(row, column);
    if (currentIndex().row() != row) {
        following_ = true;
        if (QWidget* editor = indexWidget(currentIndex()))
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        setCurrentIndex(target);
        following_ = false;
    }
    viewport()->update();
}

// Text typed in the open cell editor of the dataset's current row is
// written to its field before the dataset posts or moves. A text the field
// refuses (the model has reported it) stops that post or move, as the
// other controls' refusals do, and stays in the editor.
void TVemoraDBgrid::commitPendingText()
{
    QWidget* editor = indexWidget(currentIndex());
    auto* delegate = qobject_cast<VemoraGridDelegate*>(itemDelegate());
    if (editor && delegate && currentIndex().row() == model_->currentRow() && !delegate->takeText(editor))
        throw EAbort();
}

void TVemoraDBgrid::cellTextEdited()
{
    SClientDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    if (!ds || ds->State() != TDataSetState::dsBrowse || currentIndex().row() != model_->currentRow())
        return;
    if (!Application().guard([ds] { ds->edit(); }))
        if (QWidget* editor = indexWidget(currentIndex()))
            QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

// One call waits at a time: a dataset moved many times before the event
// loop runs (a report walking every record) queues one, not one a move.
void TVemoraDBgrid::showEditorLater()
{
    if (!alwaysShowEditor_ || !editorWanted_ || editorPending_)
        return;
    editorPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            editorPending_ = false;
            showEditor();
        },
        Qt::QueuedConnection);
}

void TVemoraDBgrid::showEditor()
{
    const QModelIndex current = currentIndex();
    if (!alwaysShowEditor_ || !editorWanted_ || !editing_ || !hasFocus() || !current.isValid()
        || state() == QAbstractItemView::EditingState || indexWidget(current))
        return;
    if (model_->flags(current) & Qt::ItemIsEditable)
        edit(current);
}

// The focus that comes to the grid goes on to its open cell editor.
void TVemoraDBgrid::focusInEvent(QFocusEvent* e)
{
    QTableView::focusInEvent(e);
    if (QWidget* editor = indexWidget(currentIndex()))
        editor->setFocus(e->reason());
    else
        showEditorLater();
}

// Enter in a cell editor posts the record, Escape cancels its changes (a
// refusal is shown and the record stays as it is). The view's own submit
// on every change of its current row is not used: a move of the dataset
// posts by itself, and one that follows the dataset must post nothing.
void TVemoraDBgrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    SClientDataSet* ds = DataSource() && !following_ ? DataSource()->DataSet() : nullptr;
    const bool changing = ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
    if (hint == QAbstractItemDelegate::SubmitModelCache && changing)
        Application().guard([ds] { ds->post(); });
    else if (hint == QAbstractItemDelegate::RevertModelCache && changing)
        Application().guard([ds] { ds->cancel(); });
    // Escape closed it on purpose: it stays closed until the cell changes.
    if (hint == QAbstractItemDelegate::RevertModelCache)
        editorWanted_ = false;
    else
        showEditorLater();
}

void TVemoraDBgrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (!following_ && current.isValid() && current.row() != model_->currentRow()) {
        // Leaving a record can fail (its post is refused): the error is
        // shown and the grid goes back to the dataset's row.
        const int row = current.row();
        if (!Application().guard([this, row] { model_->setCurrentRow(row); }))
            QMetaObject::invokeMethod(
                this, [this] { followDataSet(model_->currentRow()); }, Qt::QueuedConnection);
    }
    if (current.row() != previous.row())
        viewport()->update();
    if (current != previous) {
        editorWanted_ = true;
        showEditorLater();
    }
}

// The view moves its current index off a row being removed; that move is
// the dataset's own (a delete or a cancelled insert), not the user's, so it
// must not move the dataset a second time in the middle of the removal.
void TVemoraDBgrid::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    const bool wasFollowing = following_;
    following_ = true;
    // An editor on a row that goes is dropped, not written.
    if (QWidget* editor = indexWidget(currentIndex());
        editor && currentIndex().row() >= start && currentIndex().row() <= end)
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    QTableView::rowsAboutToBeRemoved(parent, start, end);
    following_ = wasFollowing;
}

void TVemoraDBgrid::editButtonClicked()
{
    // The cell's pending text goes in first and its editor closes: what the
    // handler writes into the record (a lookup's choice) must not be
    // overwritten by the editor's older text when it closes later.
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    // Called by the editor's button: a failing handler (a lookup the server
    // refuses) is reported here.
    if (OnEditButtonClick)
        Application().guard([this] { OnEditButtonClick(*this); });
    emit editButtonClick();
}

void TVemoraDBgrid::keyPressEvent(QKeyEvent* e)
{
    // Tab moves between cells; Ctrl+Tab leaves the grid.
    const bool tab = e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
    if (tab && (e->modifiers() & Qt::ControlModifier)) {
        const bool back = e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier);
        leave(back);
        return;
    }
    QTableView::keyPressEvent(e);
}

// The control before or after the grid in the window's Tab order: the
// chain is walked from the grid itself, since a cell editor (made later)
// sits at the chain's end.
void TVemoraDBgrid::leave(bool back)
{
    QWidget* w = this;
    for (;;) {
        w = back ? w->previousInFocusChain() : w->nextInFocusChain();
        if (!w || w == this)
            return;
        if (!isAncestorOf(w) && w->window() == window() && (w->focusPolicy() & Qt::TabFocus) && w->isVisible()
            && w->isEnabled())
            break;
    }
    w->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

// A click on another cell leaves the current one as Tab does: a text its
// field refuses keeps the editor (and the click does nothing more).
void TVemoraDBgrid::mousePressEvent(QMouseEvent* e)
{
    QWidget* editor = indexWidget(currentIndex());
    auto* delegate = qobject_cast<VemoraGridDelegate*>(itemDelegate());
    if (editor && delegate && indexAt(e->position().toPoint()) != currentIndex() && !delegate->takeText(editor)) {
        e->accept();
        return;
    }
    QTableView::mousePressEvent(e);
}

void TVemoraDBgrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    QTableView::mouseDoubleClickEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    if (OnDblClick)
        Application().guard([this] { OnDblClick(*this); });
    emit dblClick();
}
