/*
 * Keeps a dataset's rows column by column and finds a shown row's values through order_, which
 * maps its position to a physical index. Inserting or removing a row therefore shifts entries of
 * order_ only, while the stored values stay where they are. reset() has to come first, since it
 * makes the columns that the filling methods write to. Whatever adds a row adds one value to each
 * column, null where none was given, so the columns stay equally long and one physical index fits
 * them all.
 */
#include "RowStore.h"

using appserver::FieldType;

void RowStore::reset(const QVector<appserver::ColumnDef>& columns, const std::vector<FieldType>& types,
                     const std::vector<int>& sizes, const std::vector<bool>& fixed)
{
    columns_.clear();
    order_.clear();
    physicalRows_ = 0;
    columns_.reserve(std::size_t(columns.size()));
    for (qsizetype i = 0; i < columns.size(); ++i)
        columns_.emplace_back(types[std::size_t(i)], sizes[std::size_t(i)], fixed[std::size_t(i)]);
}

void RowStore::load(const QVector<appserver::Row>& rows)
{
    const std::size_t n = std::size_t(rows.size());
    for (ColumnStore& c : columns_)
        c.reserve(n);
    order_.reserve(n);
    const std::size_t width = columns_.size();
    for (const appserver::Row& r : rows) {
        const std::size_t have = std::min<std::size_t>(width, std::size_t(r.size()));
        for (std::size_t c = 0; c < have; ++c)
            columns_[c].append(r[qsizetype(c)]);
        // A row shorter than the column list is filled up with nulls; values beyond the last
        // column are dropped.
        for (std::size_t c = have; c < width; ++c)
            columns_[c].append(QVariant());
        order_.push_back(physicalRows_++);
    }
    for (ColumnStore& c : columns_)
        c.squeeze();
}

void RowStore::adopt(appserver::PacketRows&& rows)
{
    const std::size_t n = std::size_t(rows.size());
    std::vector<ColumnStore> taken = rows.takeColumns();
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        ColumnStore& mine = columns_[c];
        // A column is taken over only if it holds exactly n values. A missing or uneven one
        // becomes n nulls, because order_ below refers to all indexes from 0 to n - 1 in every
        // column.
        if (c < taken.size() && taken[c].rowCount() == n) {
            mine = std::move(taken[c]).as(mine.type(), mine.size(), mine.fixedLength());
        } else {
            mine.reserve(n);
            for (std::size_t r = 0; r < n; ++r)
                mine.append(QVariant());
        }
        mine.squeeze();
    }
    order_.resize(n);
    for (std::size_t r = 0; r < n; ++r)
        order_[r] = std::uint32_t(r);
    physicalRows_ = std::uint32_t(n);
}

void RowStore::append(appserver::PacketRows&& rows)
{
    const std::size_t n = std::size_t(rows.size());
    const std::vector<ColumnStore> taken = rows.takeColumns();
    for (std::size_t c = 0; c < columns_.size(); ++c)
        for (std::size_t r = 0; r < n; ++r)
            columns_[c].append(c < taken.size() ? taken[c].get(r) : QVariant());
    for (std::size_t r = 0; r < n; ++r)
        order_.push_back(physicalRows_++);
}

void RowStore::clear()
{
    columns_.clear();
    columns_.shrink_to_fit();
    order_.clear();
    order_.shrink_to_fit();
    physicalRows_ = 0;
}

appserver::Row RowStore::row(int r) const
{
    appserver::Row out;
    out.reserve(qsizetype(columns_.size()));
    const std::uint32_t p = physical(r);
    for (const ColumnStore& c : columns_)
        out.push_back(c.get(p));
    return out;
}

void RowStore::setRow(int r, const appserver::Row& values)
{
    const std::uint32_t p = physical(r);
    for (std::size_t c = 0; c < columns_.size(); ++c)
        columns_[c].set(p, c < std::size_t(values.size()) ? values[qsizetype(c)] : QVariant());
}

void RowStore::insertRow(int r, const appserver::Row& values)
{
    for (std::size_t c = 0; c < columns_.size(); ++c)
        columns_[c].append(c < std::size_t(values.size()) ? values[qsizetype(c)] : QVariant());
    // The values went to the end of the storage, so only the order places the row: with order_ {0,
    // 1, 2}, insertRow(1) gives {0, 3, 1, 2}.
    order_.insert(order_.begin() + r, physicalRows_++);
}

// physicalRows_ is not lowered: the columns keep the removed values, and the next insert must
// still get the index at their end.
void RowStore::removeRow(int r) { order_.erase(order_.begin() + r); }

std::size_t RowStore::bytesUsed() const
{
    std::size_t n = order_.capacity() * sizeof(std::uint32_t);
    for (const ColumnStore& c : columns_)
        n += c.bytesUsed();
    return n;
}
