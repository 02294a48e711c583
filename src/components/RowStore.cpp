#include "RowStore.h"
#include "DateTime.h"
#include <QDateTime>

using appserver::FieldType;

namespace {

constexpr std::uint32_t kNotAscii = 0x80000000u;

double toDays(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QDateTime)
        return toTDateTime(v.toDateTime()).value;
    if (v.metaType().id() == QMetaType::QDate)
        return toTDateTime(v.toDate().startOfDay()).value;
    return v.toDouble();
}

// UTF-16 to UTF-8 straight into the column's buffer; answers whether every
// character was ASCII. Lone surrogates become U+FFFD, as QString does.
bool appendUtf8(std::vector<char>& out, QStringView s)
{
    bool ascii = true;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i].unicode();
        if (c < 0x80) {
            out.push_back(char(c));
            continue;
        }
        ascii = false;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(char16_t(c), s[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD;
        }
        if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return ascii;
}

} // namespace

ColumnStore::ColumnStore(FieldType type, int size, bool fixed) : type_(type), size_(size), fixed_(fixed) {}

void ColumnStore::reserve(std::size_t rows)
{
    nulls_.reserve((rows + 63) / 64);
    switch (type_) {
    case FieldType::Int16: i16_.reserve(rows); break;
    case FieldType::Int32: i32_.reserve(rows); break;
    case FieldType::Float:
    case FieldType::DateTime: f64_.reserve(rows); break;
    case FieldType::String:
        texts_.reserve(rows);
        bytes_.reserve(rows * std::size_t(size_ > 0 ? size_ : 8));
        break;
    case FieldType::Blob: blobs_.reserve(rows); break;
    }
}

QVariant ColumnStore::normalized(const QVariant& v) const
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (type_) {
    case FieldType::Int16: return QVariant(int(qint16(v.toInt())));
    case FieldType::Int32: return QVariant(int(v.toInt()));
    case FieldType::Float: return QVariant(v.toDouble());
    case FieldType::DateTime: return QVariant(toDays(v));
    case FieldType::Blob: return QVariant(v.toByteArray());
    case FieldType::String: {
        QString s = v.toString();
        if (size_ > 0 && s.size() > size_)
            s.truncate(size_);
        if (fixed_ && size_ > 0 && s.size() < size_)
            s = s.leftJustified(size_, QLatin1Char(' '));
        return QVariant(s);
    }
    }
    return v;
}

void ColumnStore::append(const QVariant& value)
{
    const std::size_t row = rows_++;
    if ((row & 63) == 0)
        nulls_.push_back(0);
    switch (type_) {
    case FieldType::Int16: i16_.push_back(0); break;
    case FieldType::Int32: i32_.push_back(0); break;
    case FieldType::Float:
    case FieldType::DateTime: f64_.push_back(0); break;
    case FieldType::String: texts_.push_back({0, 0}); break;
    case FieldType::Blob: blobs_.emplace_back(); break;
    }
    // Texts from the provider are stored as they come, padded or cut only
    // when needed; the common case skips building a new QString.
    if (type_ == FieldType::String && value.metaType().id() == QMetaType::QString) {
        const QString& s = *static_cast<const QString*>(value.constData());
        if (!value.isNull() && (size_ <= 0 || s.size() == size_ || (!fixed_ && s.size() < size_))) {
            storeText(row, s);
            return;
        }
    }
    store(row, normalized(value));
}

void ColumnStore::set(std::size_t row, const QVariant& value)
{
    store(row, normalized(value));
}

void ColumnStore::setNull(std::size_t row, bool on)
{
    const std::uint64_t bit = std::uint64_t(1) << (row & 63);
    if (on)
        nulls_[row >> 6] |= bit;
    else
        nulls_[row >> 6] &= ~bit;
}

void ColumnStore::storeText(std::size_t row, QStringView s)
{
    const std::size_t offset = bytes_.size();
    const bool ascii = appendUtf8(bytes_, s);
    const std::uint32_t length = std::uint32_t(bytes_.size() - offset);
    texts_[row] = {std::uint32_t(offset), length | (ascii ? 0u : kNotAscii)};
    setNull(row, false);
}

void ColumnStore::store(std::size_t row, const QVariant& v)
{
    if (!v.isValid()) {
        setNull(row, true);
        return;
    }
    switch (type_) {
    case FieldType::Int16: i16_[row] = qint16(v.toInt()); break;
    case FieldType::Int32: i32_[row] = v.toInt(); break;
    case FieldType::Float:
    case FieldType::DateTime: f64_[row] = v.toDouble(); break;
    case FieldType::Blob: blobs_[row] = v.toByteArray(); break;
    case FieldType::String: storeText(row, v.toString()); return;
    }
    setNull(row, false);
}

QVariant ColumnStore::get(std::size_t row) const
{
    if (isNull(row))
        return QVariant();
    switch (type_) {
    case FieldType::Int16: return QVariant(int(i16_[row]));
    case FieldType::Int32: return QVariant(int(i32_[row]));
    case FieldType::Float:
    case FieldType::DateTime: return QVariant(f64_[row]);
    case FieldType::Blob: return QVariant(blobs_[row]);
    case FieldType::String: {
        const Text t = text(row);
        return t.ascii ? QVariant(QString::fromLatin1(t.data, t.length))
                       : QVariant(QString::fromUtf8(t.data, t.length));
    }
    }
    return QVariant();
}

ColumnStore::Text ColumnStore::text(std::size_t row) const
{
    const TextRef& r = texts_[row];
    return {bytes_.data() + r.offset, r.length & ~kNotAscii, (r.length & kNotAscii) == 0};
}

void ColumnStore::squeeze()
{
    nulls_.shrink_to_fit();
    i16_.shrink_to_fit();
    i32_.shrink_to_fit();
    f64_.shrink_to_fit();
    texts_.shrink_to_fit();
    bytes_.shrink_to_fit();
    blobs_.shrink_to_fit();
}

std::size_t ColumnStore::bytesUsed() const
{
    std::size_t n = nulls_.capacity() * sizeof(std::uint64_t) + i16_.capacity() * sizeof(qint16)
                    + i32_.capacity() * sizeof(qint32) + f64_.capacity() * sizeof(double)
                    + texts_.capacity() * sizeof(TextRef) + bytes_.capacity()
                    + blobs_.capacity() * sizeof(QByteArray);
    for (const QByteArray& b : blobs_)
        n += std::size_t(b.capacity());
    return n;
}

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
        for (std::size_t c = have; c < width; ++c)
            columns_[c].append(QVariant());
        order_.push_back(physicalRows_++);
    }
    for (ColumnStore& c : columns_)
        c.squeeze();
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
    order_.insert(order_.begin() + r, physicalRows_++);
}

void RowStore::removeRow(int r)
{
    order_.erase(order_.begin() + r);
}

std::size_t RowStore::bytesUsed() const
{
    std::size_t n = order_.capacity() * sizeof(std::uint32_t);
    for (const ColumnStore& c : columns_)
        n += c.bytesUsed();
    return n;
}
