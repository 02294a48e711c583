#include "TVemoraDBgrid.h"
#include "Application.h"
#include "DataSetModel.h"
#include "SDataSource.h"
#include "VemoraGridDelegate.h"
#include <QHeaderView>
#include <QMouseEvent>

TVemoraDBgrid::TVemoraDBgrid(QWidget* parent)
    : QTableView(parent), model_(new DataSetModel(this))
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
            OnTitleClick(*this, column);
        emit titleClick(column);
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

SDataSource* TVemoraDBgrid::DataSource() const
{
    return model_->dataSource();
}

void TVemoraDBgrid::setDataSource(SDataSource* source)
{
    model_->setDataSource(source);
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

void TVemoraDBgrid::applyColumns()
{
    for (int i = 0; i < columns_.size() && i < model_->columnCount(); ++i)
        if (columns_[i].Width >= 0)
            setColumnWidth(i, columns_[i].Width);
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

void TVemoraDBgrid::followDataSet(int row)
{
    if (row < 0 || row >= model_->rowCount()) {
        viewport()->update();
        return;
    }
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    if (currentIndex().row() != row) {
        following_ = true;
        setCurrentIndex(model_->index(row, column));
        following_ = false;
    }
    viewport()->update();
}

void TVemoraDBgrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (!following_ && current.isValid() && current.row() != model_->currentRow()) {
        // Leaving a record can fail (its post is refused): the error is
        // shown and the grid goes back to the dataset's row.
        const int row = current.row();
        if (!Application().guard([this, row] { model_->setCurrentRow(row); }))
            QMetaObject::invokeMethod(this, [this] { followDataSet(model_->currentRow()); }, Qt::QueuedConnection);
    }
    if (current.row() != previous.row())
        viewport()->update();
}

void TVemoraDBgrid::editButtonClicked()
{
    if (OnEditButtonClick)
        OnEditButtonClick(*this);
    emit editButtonClick();
}

void TVemoraDBgrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    QTableView::mouseDoubleClickEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    if (OnDblClick)
        OnDblClick(*this);
    emit dblClick();
}
