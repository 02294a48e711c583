/*
 * Presents a dataset's rows to Qt views and keeps its own copy of the row count and the current
 * row, so that views are told of each change in the order Qt requires. attach() wires the
 * dataset's signals to that copy: inserts and removals adjust it step by step, while a reset or a
 * change of columns goes through rebuild(). Cursor moves travel from setCurrentRow() to the
 * dataset and come back through followCursor(), which updates the row marker and emits
 * currentRowChanged. Cell texts are not cached; data() asks the field for them by row.
 */
#include "DataSetModel.h"
#include "Application.h"
#include "Exceptions.h"

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

void DataSetModel::setDataSource(SDataSource* source)
{
    if (source_ == source)
        return;
    // Drops every connection from the old source to this model, or its later dataset changes would
    // still replace the attached one.
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_)
        connect(source_, &SDataSource::dataSetChanged, this, [this](SClientDataSet* ds) { attach(ds); });
    attach(dataSet());
}

SClientDataSet* DataSetModel::dataSet() const { return source_ ? source_->DataSet() : nullptr; }

void DataSetModel::attach(SClientDataSet* ds)
{
    // The old dataset's connections go first; left in place, they would keep changing rows_ and
    // current_ for rows this model no longer shows.
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    attached_ = ds;
    if (ds) {
        connections_.push_back(connect(ds, &SClientDataSet::rowsReset, this, &DataSetModel::rebuild));
        // Qt wants the insertion announced before the row count changes, so rows_ keeps the old
        // count until rowInserted arrives.
        connections_.push_back(connect(ds, &SClientDataSet::rowAboutToBeInserted, this,
                                       [this](int row) { beginInsertRows({}, row, row); }));
        connections_.push_back(connect(ds, &SClientDataSet::rowInserted, this, [this](int row) {
            // The count must be right before endInsertRows(), since views may ask for it from
            // there.
            ++rows_;
            // The row that was current moved down with the ones after it:
            // the dataset's new row at its old number is a move all the same.
            if (current_ >= row)
                ++current_;
            endInsertRows();
            // With the cursor on row 2 and a row inserted at 2, current_ has become 3; if the
            // dataset now stands on its new row 2, the difference makes this call repaint both
            // markers and emit the signal.
            followCursor();
        }));
        connections_.push_back(connect(ds, &SClientDataSet::rowsAboutToBeAppended, this,
                                       [this](int first, int last) { beginInsertRows({}, first, last); }));
        connections_.push_back(connect(ds, &SClientDataSet::rowsAppended, this, [this] {
            // The new count is taken whole from the dataset. Rows added at the end shift no
            // existing number, so current_ needs no adjusting.
            rows_ = attached_ ? attached_->rowCount() : 0;
            endInsertRows();
        }));
        connections_.push_back(connect(ds, &SClientDataSet::rowAboutToBeRemoved, this,
                                       [this](int row) { beginRemoveRows({}, row, row); }));
        connections_.push_back(connect(ds, &SClientDataSet::rowRemoved, this, [this](int row) {
            --rows_;
            // Removing row 2 while row 4 is current leaves current_ at 3, the same record, so
            // followCursor() stays silent if the dataset agrees. Removing the current row itself
            // sets -1, so that the signal goes out even when the dataset stays on the same number.
            if (current_ == row)
                current_ = -1;   // the row that takes its number is another record
            else if (current_ > row)
                --current_;
            endRemoveRows();
            followCursor();
        }));
        connections_.push_back(connect(ds, &SClientDataSet::rowChanged, this, [this](int row) {
            if (row >= 0 && row < rows_ && !fields_.empty())
                emit dataChanged(index(row, 0), index(row, int(fields_.size()) - 1));
        }));
        // Repaints the whole current row, whichever field was written. The tests matter because
        // there may be no current row or no columns, and index() needs both.
        connections_.push_back(connect(ds, &SClientDataSet::dataChanged, this, [this](TField*) {
            const int row = currentRow();
            if (row >= 0 && row < rows_ && !fields_.empty())
                emit dataChanged(index(row, 0), index(row, int(fields_.size()) - 1));
        }));
        connections_.push_back(connect(ds, &SClientDataSet::recordChanged, this, &DataSetModel::followCursor));
        connections_.push_back(connect(ds, &SClientDataSet::calculatedFieldsChanged, this, [this] {
            // Only the calculated columns change; views repaint what they show.
            int lo = -1, hi = -1;
            // Finds the first and last calculated columns, as dataChanged takes one rectangle.
            // With calculated columns at 1 and 4 the range is 1 to 4, so 2 and 3 are repainted as
            // well.
            for (int c = 0; c < int(fields_.size()); ++c)
                if (fields_[std::size_t(c)]->FieldKind() == TFieldKind::Calculated) {
                    lo = lo < 0 ? c : lo;
                    hi = c;
                }
            if (lo >= 0 && rows_ > 0)
                emit dataChanged(index(0, lo), index(rows_ - 1, hi), {Qt::DisplayRole, Qt::EditRole});
        }));
        // Detaching empties fields_, whose raw pointers must not be read once the dataset is gone.
        connections_.push_back(connect(ds, &SClientDataSet::destroyed, this, [this] { attach(nullptr); }));
    }
    // Runs for a null dataset too, which leaves the model with no rows or columns.
    rebuild();
}

void DataSetModel::setColumns(const QStringList& fieldNames)
{
    columnNames_ = fieldNames;
    rebuild();
}

void DataSetModel::resolveColumns()
{
    // Column numbers are positions in fields_, not in columnNames_: a name the dataset lacks is
    // skipped and the columns after it move one to the left.
    fields_.clear();
    SClientDataSet* ds = attached_.data();
    if (!ds)
        return;
    if (columnNames_.isEmpty()) {
        for (int i = 0; i < ds->fieldCount(); ++i)
            if (ds->field(i)->Visible())
                fields_.push_back(ds->field(i));
        return;
    }
    // A grid's own column list may name fields that a dataset without
    // persistent fields only has while open.
    for (const QString& name : columnNames_)
        if (TField* f = ds->FindField(name))
            fields_.push_back(f);
}

void DataSetModel::rebuild()
{
    // Columns, count and current row change together inside the reset, so no view sees new columns
    // with old rows.
    beginResetModel();
    resolveColumns();
    rows_ = attached_ ? attached_->rowCount() : 0;
    current_ = attached_ ? attached_->currentRow() : -1;
    endResetModel();
    // Emitted even if the number is the same, since after a reset it may stand for another record.
    emit currentRowChanged(current_);
}

void DataSetModel::followCursor()
{
    const int row = attached_ ? attached_->currentRow() : -1;
    if (row == current_)
        return;
    const int old = current_;
    // Stored before the signals, because headerData() compares with current_ to decide which row
    // gets the marker.
    current_ = row;
    // The old row may no longer exist, for instance after the last row was removed.
    if (old >= 0 && old < rows_)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < rows_)
        emit headerDataChanged(Qt::Vertical, row, row);
    emit currentRowChanged(row);
}

TField* DataSetModel::fieldAt(int column) const
{
    return column >= 0 && column < int(fields_.size()) ? fields_[std::size_t(column)] : nullptr;
}

int DataSetModel::columnOf(const TField* field) const
{
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i] == field)
            return int(i);
    return -1;
}

int DataSetModel::currentRow() const { return current_; }

void DataSetModel::setCurrentRow(int row)
{
    // Only the dataset is moved; current_ changes when its signal reaches followCursor(). The
    // comparison stops a view and the dataset from sending the same row back and forth.
    if (attached_ && row != attached_->currentRow())
        attached_->setCurrentRow(row);
}

// A valid parent is a cell, and cells of a flat table have no children.
int DataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

bool DataSetModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && attached_ && attached_->canFetchMore();
}

// Asked by a view while it scrolls: a fetch the server refuses is
// reported, and the rows already in stay.
void DataSetModel::fetchMore(const QModelIndex& parent)
{
    // Asks again before fetching, as the dataset may have run out of rows or been detached since
    // the view asked.
    if (canFetchMore(parent))
        Application().guard([this] { attached_->GetNextPacket(); });
}

int DataSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(fields_.size()); }

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    // An invalid index has column -1, for which fieldAt() answers null, so it ends in the empty
    // value below.
    TField* f = fieldAt(index.column());
    // While its controls are off the dataset's rows may have changed under
    // the count this model last heard.
    if (!f || !attached_ || index.row() >= rows_ || index.row() >= attached_->rowCount())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Views draw from inside paint events, where an exception cannot
        // travel; a handler that fails while a row is drawn shows an empty cell.
        try {
            return role == Qt::DisplayRole ? f->displayTextAt(index.row()) : f->textAt(index.row());
        } catch (const std::exception&) {
            return QString();
        }
    case Qt::TextAlignmentRole: {
        Qt::Alignment h = Qt::AlignLeft;
        if (f->Alignment() == TAlignment::Right)
            h = Qt::AlignRight;
        else if (f->Alignment() == TAlignment::Center)
            h = Qt::AlignHCenter;
        return QVariant::fromValue(h | Qt::AlignVCenter);
    }
    default: return QVariant();
    }
}

// Called by the views from inside their event handling, where an error
// cannot travel: a refusal (a text the field does not take, a record that
// cannot be left or edited) is shown by the application's handler, naming
// the field, and answered false.
bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TField* f = fieldAt(index.column());
    if (role != Qt::EditRole || !f || !attached_ || f->FieldKind() == TFieldKind::Calculated)
        return false;
    SClientDataSet* ds = attached_.data();
    return Application().guard([&] {
        // The order counts: edit() acts on the dataset's current record, so the cursor must be on
        // the edited row first. If a step throws, the ones after it are not run.
        setCurrentRow(index.row());
        ds->edit();
        setFieldText(*f, value.toString());
    });
}

void DataSetModel::setFieldText(TField& field, const QString& text)
{
    try {
        field.setAsString(text);
    } catch (const EConvertError& e) {
        // Thrown again as the same type, so handlers that tell conversion errors from database
        // errors still can.
        throw EConvertError(withFieldLabel(field, e.message()));
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(withFieldLabel(field, e.message()));
    }
}

QString DataSetModel::withFieldLabel(const TField& field, const QString& message)
{
    const QString label = field.DisplayLabel();
    // A message that already contains the label is returned untouched, so passing it through here
    // twice does not name the field twice.
    if (label.isEmpty() || message.contains(label))
        return message;
    // With the label "Total", the message "valor no válido" becomes "Total: valor no válido."; a
    // full stop already there is not doubled.
    QString text = label + QStringLiteral(": ") + message;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section == current_ ? QStringLiteral("▶") : QString()) : QVariant();
    TField* f = fieldAt(section);
    if (!f)
        return QVariant();
    if (role == Qt::DisplayRole)
        return f->DisplayLabel();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    TField* f = fieldAt(index.column());
    if (!f)
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only data fields open an editor in the views; the other kinds can still be selected.
    if (f->FieldKind() == TFieldKind::Data)
        fl |= Qt::ItemIsEditable;
    return fl;
}
