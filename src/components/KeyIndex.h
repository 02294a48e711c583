#pragma once
#include "RowStore.h"
#include <QHash>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <vector>

// A hash of one column's values to the rows that hold them, so that finding
// a row by an exact key costs one probe instead of a scan. It reads the
// rows' values from the dataset's RowStore and is told of every change to
// them, at the dataset's change points: rebuilt when rows are loaded, kept
// when one is inserted, rewritten or removed.
//
// Keys compare as the dataset's exact Locate compares them: numbers by
// value, texts as stored, without the blank padding of a fixed-length
// column. Null values are not indexed.
class KeyIndex
{
public:
    // Indexes column `column` of every row; -1 keeps no index.
    void rebuild(const RowStore& rows, int column);
    void clear();

    int column() const { return column_; }
    bool active() const { return column_ >= 0; }

    // Each right after the RowStore's own change of that (display) row.
    void rowInserted(const RowStore& rows, int row);
    void rowChanged(const RowStore& rows, int row);
    // Right before RowStore::removeRow(row).
    void rowRemoving(const RowStore& rows, int row);

    // The first row, in display order, holding key; -1 when none. The key is
    // already what the column stores (a number in its type, or a text); a
    // null or empty key, or NaN, finds nothing.
    int find(const RowStore& rows, const QVariant& key) const;

private:
    struct Entry
    {
        bool valid = false;
        bool text = false;
        quint64 number = 0;   // integers as themselves, doubles by their bits
        QString string;
    };
    Entry keyOf(const QVariant& value) const;
    Entry storedKey(const RowStore& rows, std::uint32_t physical) const;
    void add(const Entry& key, std::uint32_t physical);
    void remove(const Entry& key, std::uint32_t physical);
    int position(const RowStore& rows, std::uint32_t physical) const;

    int column_ = -1;
    bool textKeys_ = false;
    bool trimmed_ = false;   // fixed-length texts: blank padding never decides a match
    bool integers_ = false;
    QMultiHash<quint64, std::uint32_t> numbers_;
    QMultiHash<QString, std::uint32_t> texts_;
    // The display row of each stored (physical) row, -1 once removed; worked
    // out again after an insert or a removal, when next needed.
    mutable std::vector<int> positions_;
    mutable bool positionsStale_ = true;
    // The stored key of each physical row, to take it out of the hash when the
    // row is rewritten (the RowStore already holds the new values by then).
    std::vector<Entry> keys_;
};
