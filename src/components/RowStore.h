#pragma once
#include "AppServerTypes.h"
#include <QString>
#include <QStringView>
#include <QVariant>
#include <cstdint>
#include <vector>

// One column of a client dataset's rows, stored by type: numbers in plain
// arrays, texts as UTF-8 in one shared buffer, nulls as bits. A dataset
// keeps 100 000 rows of a dozen columns; one QVariant per cell would cost
// several times the values themselves.
class ColumnStore
{
public:
    ColumnStore(appserver::FieldType type, int size, bool fixed);

    appserver::FieldType type() const { return type_; }
    int size() const { return size_; }
    bool fixedLength() const { return fixed_; }

    void reserve(std::size_t rows);
    void append(const QVariant& value);     // converted to the column's type
    void set(std::size_t row, const QVariant& value);
    QVariant get(std::size_t row) const;
    bool isNull(std::size_t row) const { return (nulls_[row >> 6] >> (row & 63)) & 1u; }
    void squeeze();
    std::size_t bytesUsed() const;

    // Texts: the stored UTF-8 bytes, and whether they are all ASCII.
    struct Text
    {
        const char* data;
        std::uint32_t length;
        bool ascii;
    };
    Text text(std::size_t row) const;

    // The value as the column would store it (numbers rounded to the column's
    // type, fixed-length texts blank-padded to their size, longer texts cut).
    QVariant normalized(const QVariant& value) const;

private:
    void setNull(std::size_t row, bool on);
    void store(std::size_t row, const QVariant& v);   // v already normalized
    void storeText(std::size_t row, QStringView s);

    struct TextRef
    {
        std::uint32_t offset;
        std::uint32_t length;   // top bit: not all ASCII
    };

    appserver::FieldType type_;
    int size_;
    bool fixed_;
    std::size_t rows_ = 0;
    std::vector<std::uint64_t> nulls_;
    std::vector<qint16> i16_;
    std::vector<qint32> i32_;
    std::vector<double> f64_;
    std::vector<TextRef> texts_;
    std::vector<char> bytes_;
    std::vector<QByteArray> blobs_;
};

// The provider's rows of a dataset: one store per provider column, and the
// order in which the rows are shown (deleted rows leave the order; their
// storage stays until the next open).
class RowStore
{
public:
    void reset(const QVector<appserver::ColumnDef>& columns, const std::vector<appserver::FieldType>& types,
               const std::vector<int>& sizes, const std::vector<bool>& fixed);
    void load(const QVector<appserver::Row>& rows);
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
