#pragma once
#include "AppServerTypes.h"
#include "ColumnStore.h"
#include <QString>
#include <QStringView>
#include <QVariant>
#include <cstdint>
#include <vector>

using appserver::ColumnStore;

// The provider's rows of a dataset: one store per provider column, and the
// order in which the rows are shown (deleted rows leave the order; their
// storage stays until the next open).
class RowStore
{
public:
    void reset(const QVector<appserver::ColumnDef>& columns, const std::vector<appserver::FieldType>& types,
               const std::vector<int>& sizes, const std::vector<bool>& fixed);
    void load(const QVector<appserver::Row>& rows);
    // Takes a packet's rows over: each column's storage as it is when its
    // values already are what the dataset's column keeps, converted otherwise.
    void adopt(appserver::PacketRows&& rows);
    // Puts more of the provider's rows after the last one.
    void append(appserver::PacketRows&& rows);
    void clear();

    int columnCount() const { return int(columns_.size()); }
    int rowCount() const { return int(order_.size()); }
    const ColumnStore& column(int c) const { return columns_[std::size_t(c)]; }
    std::uint32_t physical(int row) const { return order_[std::size_t(row)]; }

    QVariant value(int row, int column) const { return columns_[std::size_t(column)].get(physical(row)); }
    bool isNull(int row, int column) const { return columns_[std::size_t(column)].isNull(physical(row)); }
    appserver::Row row(int row) const;
    void setRow(int row, const appserver::Row& values);
    void insertRow(int row, const appserver::Row& values);
    void removeRow(int row);
    QVariant normalized(int column, const QVariant& v) const { return columns_[std::size_t(column)].normalized(v); }

    std::size_t bytesUsed() const;

private:
    std::vector<ColumnStore> columns_;
    std::vector<std::uint32_t> order_;
    std::uint32_t physicalRows_ = 0;
};
