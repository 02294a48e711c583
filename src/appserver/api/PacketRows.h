#pragma once
#include "ColumnStore.h"
#include <QVector>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace appserver {

struct ColumnDef;
using Row = QVector<QVariant>;   // one value per column, in column order

// The rows of a data packet, kept column by column: what the server reads
// goes straight into the columns and a client dataset takes them over as
// they are. Reading a row builds it from the columns (for callers that want
// one row at a time; a grid reads the columns).
class APPSERVER_API_EXPORT PacketRows
{
public:
    PacketRows() = default;
    PacketRows(std::initializer_list<Row> rows);   // untyped columns, as written
    explicit PacketRows(std::vector<ColumnStore> columns);   // of equal row counts

    // One typed column per definition, no rows yet, texts kept as they come.
    void define(const QVector<ColumnDef>& columns);

    int columnCount() const { return int(columns_.size()); }
    qsizetype size() const { return columns_.empty() ? 0 : qsizetype(columns_.front().rowCount()); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }

    const ColumnStore& column(int c) const { return columns_[std::size_t(c)]; }
    ColumnStore& column(int c) { return columns_[std::size_t(c)]; }
    QVariant value(qsizetype row, int column) const { return columns_[std::size_t(column)].get(std::size_t(row)); }

    Row at(qsizetype row) const;
    Row operator[](qsizetype row) const { return at(row); }
    Row first() const { return at(0); }
    Row last() const { return at(size() - 1); }

    // Appends a row; a row wider than the columns adds untyped columns
    // (null in the rows before), a shorter one is padded with nulls.
    void append(const Row& row);
    void push_back(const Row& row) { append(row); }
    void reserve(qsizetype rows);
    void setRow(qsizetype row, const Row& values);

    // The columns themselves, leaving this empty: a dataset keeps them.
    std::vector<ColumnStore> takeColumns();

    bool operator==(const PacketRows& other) const;

    class const_iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Row;
        using difference_type = qsizetype;
        using pointer = const Row*;
        using reference = Row;

        const_iterator() = default;
        const_iterator(const PacketRows* rows, qsizetype i) : rows_(rows), i_(i) {}
        Row operator*() const { return rows_->at(i_); }
        const_iterator& operator++()
        {
            ++i_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator t = *this;
            ++i_;
            return t;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }
        bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

    private:
        const PacketRows* rows_ = nullptr;
        qsizetype i_ = 0;
    };

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

private:
    std::vector<ColumnStore> columns_;
};

}   // namespace appserver
