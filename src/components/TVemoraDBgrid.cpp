#include "TVemoraDBgrid.h"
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
    // The cells are repainted when the current row moves, so the focus
    // colour follows it.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { applyColumns(); });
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
    model_->setFieldNames(names);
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
    model_->setReadOnly(!on);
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
