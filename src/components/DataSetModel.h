#pragma once
#include "OVemoraExport.h"
#include "SDataSource.h"
#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <vector>

// The rows of a data source's dataset as a table for the grids. Columns are
// the dataset's visible fields, or the fields named by setColumns. Reading a
// cell never moves the cursor; the current row follows the dataset and
// setCurrentRow moves the dataset; edits go through the dataset (edit, then
// the field's text), so its events and rules run as for any control.
class OVEMORA_EXPORT DataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DataSetModel(QObject* parent = nullptr);

    SDataSource* dataSource() const { return source_; }
    void setDataSource(SDataSource* source);

    // Field names shown as columns, in order; empty: the visible fields.
    QStringList columns() const { return columnNames_; }
    void setColumns(const QStringList& fieldNames);
    TField* fieldAt(int column) const;
    int columnOf(const TField* field) const;   // -1 when not shown

    int currentRow() const;
    void setCurrentRow(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // A dataset that fetches its rows in parts: a view scrolled to the last
    // row asks for the next ones.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // A field's refusal as the user reads it: "Año Final: 'abc' no es ...".
    static QString withFieldLabel(const TField& field, const QString& message);
    // Writes a typed text into the field; a refusal names the field so.
    static void setFieldText(TField& field, const QString& text);
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void currentRowChanged(int row);

private:
    SClientDataSet* dataSet() const;
    void attach(SClientDataSet* dataSet);
    void rebuild();
    void resolveColumns();
    void followCursor();

    QPointer<SDataSource> source_;
    QPointer<SClientDataSet> attached_;
    QStringList columnNames_;
    std::vector<TField*> fields_;
    int rows_ = 0;
    int current_ = -1;
    std::vector<QMetaObject::Connection> connections_;
};
