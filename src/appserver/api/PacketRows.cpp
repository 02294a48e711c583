/*
 * Presents a set of columns as rows: reading a row gathers one value from each column, and writing
 * one spreads its values over them. The row count is taken from the first column alone, so the
 * columns must stay equally long; append keeps them so by giving each column one value per call.
 */
#include "PacketRows.h"
#include "AppServerTypes.h"

namespace appserver {

PacketRows::PacketRows(std::initializer_list<Row> rows)
{
    reserve(qsizetype(rows.size()));
    for (const Row& r : rows)
        append(r);
}

PacketRows::PacketRows(std::vector<ColumnStore> columns) : columns_(std::move(columns)) {}

void PacketRows::define(const QVector<ColumnDef>& columns)
{
    columns_.clear();
    columns_.reserve(std::size_t(columns.size()));
    for (const ColumnDef& c : columns)
        columns_.emplace_back(c.type, 0, false);
}

Row PacketRows::at(qsizetype row) const
{
    Row out;
    out.reserve(qsizetype(columns_.size()));
    for (const ColumnStore& c : columns_)
        out.append(c.get(std::size_t(row)));
    return out;
}

void PacketRows::append(const Row& row)
{
    const std::size_t rows = std::size_t(size());
    // Appending three values to two rows of two columns first adds a column holding two nulls, so
    // that the loop below brings all three columns to three rows.
    while (columns_.size() < std::size_t(row.size())) {
        ColumnStore c;
        c.reserve(rows + 1);
        for (std::size_t r = 0; r < rows; ++r)
            c.appendNull();
        columns_.push_back(std::move(c));
    }
    for (std::size_t c = 0; c < columns_.size(); ++c)
        columns_[c].append(c < std::size_t(row.size()) ? row[qsizetype(c)] : QVariant());
}

void PacketRows::reserve(qsizetype rows)
{
    for (ColumnStore& c : columns_)
        c.reserve(std::size_t(rows));
}

void PacketRows::setRow(qsizetype row, const Row& values)
{
    // Unlike append, this adds no column: values beyond the last one are dropped, and missing ones
    // become null.
    for (std::size_t c = 0; c < columns_.size(); ++c)
        columns_[c].set(std::size_t(row), c < std::size_t(values.size()) ? values[qsizetype(c)] : QVariant());
}

std::vector<ColumnStore> PacketRows::takeColumns()
{
    std::vector<ColumnStore> out = std::move(columns_);
    // A moved-from vector is only promised to be valid, not empty; size() must read 0 afterwards.
    columns_.clear();
    return out;
}

bool PacketRows::operator==(const PacketRows& other) const
{
    if (size() != other.size() || columnCount() != other.columnCount())
        return false;
    // Only values are compared, so two packets without rows are equal when their column counts
    // match, whatever the column types.
    const std::size_t n = std::size_t(size());
    for (std::size_t c = 0; c < columns_.size(); ++c)
        for (std::size_t r = 0; r < n; ++r)
            if (columns_[c].get(r) != other.columns_[c].get(r))
                return false;
    return true;
}

}   // namespace appserver
