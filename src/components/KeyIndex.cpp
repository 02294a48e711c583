/*
 * Finds rows by key through two hashes, one for numbers and one for texts, that lead to physical
 * row numbers. keyOf() brings stored and searched values to the same form, which is what makes
 * them match. The row notifications update the hashes and keys_ at once, but insertions and
 * removals only mark positions_ as stale. The next lookup that needs a display row rebuilds it, so
 * find() can write to mutable members although it is const.
 */
#include "KeyIndex.h"
#include <cmath>
#include <cstring>

using appserver::FieldType;

namespace {

QString withoutPadding(QString s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    s.truncate(n);
    return s;
}

}   // namespace

void KeyIndex::clear()
{
    column_ = -1;
    numbers_.clear();
    texts_.clear();
    keys_.clear();
    positions_.clear();
    positionsStale_ = true;
}

void KeyIndex::rebuild(const RowStore& rows, int column)
{
    clear();
    if (column < 0 || column >= rows.columnCount())
        return;
    const FieldType type = rows.column(column).type();
    if (type == FieldType::Blob)
        return;   // no key is ever a picture
    // The column and the flags after it must be set before the loop, since storedKey() and keyOf()
    // read them.
    column_ = column;
    textKeys_ = type == FieldType::String;
    trimmed_ = textKeys_ && rows.column(column).fixedLength();
    integers_ = type == FieldType::Int16 || type == FieldType::Int32;
    const int n = rows.rowCount();
    if (textKeys_)
        texts_.reserve(n);
    else
        numbers_.reserve(n);
    positions_.assign(std::size_t(n), -1);
    for (int r = 0; r < n; ++r) {
        const std::uint32_t p = rows.physical(r);
        // Physical numbers may exceed the row count, hence the growth below. Three rows at
        // physical 0, 2 and 5 give positions 0, -1, 1, -1, -1, 2.
        if (p >= positions_.size())
            positions_.resize(p + 1, -1);
        positions_[p] = r;
        add(storedKey(rows, p), p);
    }
    positionsStale_ = false;
}

KeyIndex::Entry KeyIndex::keyOf(const QVariant& value) const
{
    Entry e;
    if (!value.isValid() || value.isNull())
        return e;
    if (textKeys_) {
        e.string = trimmed_ ? withoutPadding(value.toString()) : value.toString();
        e.text = true;
        // A fixed-length text of blanks alone is empty once trimmed, so it is neither indexed nor
        // found.
        e.valid = !e.string.isEmpty();
        return e;
    }
    if (integers_) {
        // Columns and converted keys hold int; anything else takes Qt's conversion.
        e.number = quint64(value.typeId() == QMetaType::Int ? qint64(value.toInt()) : value.toLongLong());
        e.valid = true;
        return e;
    }
    double v = value.toDouble();
    if (std::isnan(v))
        return e;   // NaN equals nothing, itself included
    if (v == 0)
        v = 0;   // -0 and 0 are the same key
    // Hashes the bits of the double, so only exactly equal values match; this is why NaN and -0
    // are dealt with first.
    std::memcpy(&e.number, &v, sizeof v);
    e.valid = true;
    return e;
}

KeyIndex::Entry KeyIndex::storedKey(const RowStore& rows, std::uint32_t physical) const
{
    const ColumnStore& c = rows.column(column_);
    if (c.isNull(physical))
        return {};
    return keyOf(c.get(physical));
}

void KeyIndex::add(const Entry& key, std::uint32_t physical)
{
    if (keys_.size() <= physical)
        keys_.resize(physical + 1);
    // Recorded even when the key is invalid, so that a later remove() knows there is nothing to
    // take out.
    keys_[physical] = key;
    if (!key.valid)
        return;
    if (key.text)
        texts_.insert(key.string, physical);
    else
        numbers_.insert(key.number, physical);
}

void KeyIndex::remove(const Entry& key, std::uint32_t physical)
{
    if (!key.valid)
        return;
    // Removes this pair of key and row only; other rows with the same key stay indexed.
    if (key.text)
        texts_.remove(key.string, physical);
    else
        numbers_.remove(key.number, physical);
}

void KeyIndex::rowInserted(const RowStore& rows, int row)
{
    if (!active())
        return;
    add(storedKey(rows, rows.physical(row)), rows.physical(row));
    positionsStale_ = true;
}

void KeyIndex::rowChanged(const RowStore& rows, int row)
{
    if (!active())
        return;
    const std::uint32_t p = rows.physical(row);
    // The old key has to come from keys_, as the store already holds the new value. A rewrite
    // moves no row, so positions_ stays valid.
    if (p < keys_.size())
        remove(keys_[p], p);
    add(storedKey(rows, p), p);
}

void KeyIndex::rowRemoving(const RowStore& rows, int row)
{
    if (!active())
        return;
    const std::uint32_t p = rows.physical(row);
    if (p < keys_.size()) {
        remove(keys_[p], p);
        // Emptied so that a later use of this physical row does not remove an old key again.
        keys_[p] = Entry();
    }
    positionsStale_ = true;
}

int KeyIndex::position(const RowStore& rows, std::uint32_t physical) const
{
    // One pass over the rows serves any number of earlier insertions and removals.
    if (positionsStale_) {
        positions_.assign(keys_.size(), -1);
        for (int r = 0; r < rows.rowCount(); ++r) {
            const std::uint32_t p = rows.physical(r);
            if (p >= positions_.size())
                positions_.resize(p + 1, -1);
            positions_[p] = r;
        }
        positionsStale_ = false;
    }
    return physical < positions_.size() ? positions_[physical] : -1;
}

int KeyIndex::find(const RowStore& rows, const QVariant& key) const
{
    if (!active())
        return -1;
    const Entry k = keyOf(key);
    if (!k.valid)
        return -1;
    // The hash gives duplicates in no useful order, so each is checked and the lowest display row
    // wins: matches at rows 4 and 1 give 1.
    int first = -1;
    const auto consider = [&](std::uint32_t physical) {
        const int at = position(rows, physical);
        if (at >= 0 && (first < 0 || at < first))
            first = at;
    };
    if (k.text) {
        for (auto [it, end] = texts_.equal_range(k.string); it != end; ++it)
            consider(*it);
    } else {
        for (auto [it, end] = numbers_.equal_range(k.number); it != end; ++it)
            consider(*it);
    }
    return first;
}
