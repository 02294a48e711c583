/*
 * Holds one column of rows, as QVariants when untyped or in a vector chosen by the field type,
 * beside a bitmap of nulls. Values given as QVariant are first normalized to the column's type and
 * size and then stored, while the typed append methods write straight into the vectors. Texts lie
 * end to end as UTF-8 in one buffer, and each row keeps an offset and a length. get() checks the
 * null bit and rebuilds a QVariant, and as() turns the whole column into another type.
 */
#include "ColumnStore.h"
#include "AppServerTypes.h"
#include "DateTime.h"
#include <QDateTime>
#include <cstring>

namespace appserver {

namespace {

// Top bit of a text's stored length, set when the text has a non-ASCII character. checkRoom keeps
// real lengths below this bit.
constexpr std::uint32_t kNotAscii = 0x80000000u;

// Date-times are held as a count of days, so a QDate of 1 January 1900 gives 2. Anything that is
// neither QDateTime nor QDate is taken as being that number already.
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
bool appendUtf8Of(std::vector<char>& out, QStringView s)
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
        // A pair takes two UTF-16 units and becomes one four-byte character, hence the extra step
        // of i: D83D DE00 is U+1F600, written F0 9F 98 80.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(char16_t(c), s[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD;
        }
        if (c < 0x800) {
            // U+00F1 gives C3 B1: the upper bits 3 go into the lead byte and the low six bits,
            // 0x31, into the next.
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

bool allAscii(const char* data, std::size_t length)
{
    std::size_t i = 0;
    // Eight bytes are tested at once by their top bits, so byte order does not matter; memcpy
    // allows data at any alignment. For 11 bytes, one word is read here and three bytes in the
    // loop below.
    for (; i + 8 <= length; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, data + i, 8);
        if (w & 0x8080808080808080ull)
            return false;
    }
    for (; i < length; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    return true;
}

// The UTF-16 length of UTF-8 text: one unit per lead byte, two for the
// characters beyond the basic plane.
std::size_t utf16Length(const char* data, std::size_t length)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char b = static_cast<unsigned char>(data[i]);
        // Bytes of the form 10xxxxxx continue a character and are not counted, so C3 B1 counts as
        // one unit.
        if ((b & 0xC0) != 0x80)
            n += b >= 0xF0 ? 2 : 1;
    }
    return n;
}

}   // namespace

ColumnStore::ColumnStore(FieldType type, int size, bool fixed) : typed_(true), type_(type), size_(size), fixed_(fixed)
{}

void ColumnStore::reserve(std::size_t rows)
{
    // One word holds 64 rows, rounded up: 100 rows need two words.
    nulls_.reserve((rows + 63) / 64);
    if (!typed_) {
        any_.reserve(rows);
        return;
    }
    switch (type_) {
    case FieldType::Int16: i16_.reserve(rows); break;
    case FieldType::Int32: i32_.reserve(rows); break;
    case FieldType::Float:
    case FieldType::DateTime: f64_.reserve(rows); break;
    case FieldType::String:
        texts_.reserve(rows);
        // Only a first guess, eight bytes a text when the column has no size; the buffer still
        // grows as needed.
        bytes_.reserve(rows * std::size_t(size_ > 0 ? size_ : 8));
        break;
    case FieldType::Blob: blobs_.reserve(rows); break;
    }
}

QVariant ColumnStore::normalized(const QVariant& v) const
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    if (!typed_)
        return v;
    switch (type_) {
    case FieldType::Int16: return QVariant(int(qint16(v.toInt())));
    case FieldType::Int32: return QVariant(int(v.toInt()));
    case FieldType::Float: return QVariant(v.toDouble());
    case FieldType::DateTime: return QVariant(toDays(v));
    case FieldType::Blob: return QVariant(v.toByteArray());
    case FieldType::String: {
        QString s = v.toString();
        // Size counts UTF-16 units, as QString does, not UTF-8 bytes. With size 5, "ABCDEFG"
        // becomes "ABCDE", and in a fixed column "AB" gains three blanks.
        if (size_ > 0 && s.size() > size_)
            s.truncate(size_);
        if (fixed_ && size_ > 0 && s.size() < size_)
            s = s.leftJustified(size_, QLatin1Char(' '));
        return QVariant(s);
    }
    }
    return v;
}

// A new row, null until a value is stored in it.
void ColumnStore::grow()
{
    const std::size_t row = rows_++;
    // A new word starts at rows 0, 64, 128 and so on. Its bits are all 0, meaning not null, which
    // is why appendInt, appendDouble, appendUtf8 and appendBlob need not touch the bitmap.
    if ((row & 63) == 0)
        nulls_.push_back(0);
    if (!typed_) {
        any_.emplace_back();
        return;
    }
    switch (type_) {
    case FieldType::Int16: i16_.push_back(0); break;
    case FieldType::Int32: i32_.push_back(0); break;
    case FieldType::Float:
    case FieldType::DateTime: f64_.push_back(0); break;
    // An empty text at the current end of the buffer, so the reference is valid before any text is
    // stored.
    case FieldType::String: texts_.push_back({std::uint32_t(bytes_.size()), 0}); break;
    case FieldType::Blob: blobs_.emplace_back(); break;
    }
}

void ColumnStore::append(const QVariant& value)
{
    grow();
    const std::size_t row = rows_ - 1;
    // Texts are stored as they come, padded or cut only when needed; the
    // common case skips building a new QString.
    if (typed_ && type_ == FieldType::String && value.metaType().id() == QMetaType::QString) {
        // The type check above makes this cast valid; it reads the string inside the QVariant
        // without a copy.
        const QString& s = *static_cast<const QString*>(value.constData());
        // Text goes in unchanged when the column has no size, when the length matches exactly, or
        // when it is shorter and needs no padding. The rest goes through normalized().
        if (!value.isNull() && (size_ <= 0 || s.size() == size_ || (!fixed_ && s.size() < size_))) {
            storeText(row, s);
            return;
        }
    }
    store(row, normalized(value));
}

void ColumnStore::appendNull()
{
    grow();
    setNull(rows_ - 1, true);
}

void ColumnStore::appendInt(qint32 value)
{
    grow();
    // The column must be typed Int16 or Int32: with another type, i32_ has no element for back()
    // to return.
    if (type_ == FieldType::Int16)
        i16_.back() = qint16(value);
    else
        i32_.back() = value;
}

void ColumnStore::appendDouble(double value)
{
    grow();
    // For Float and DateTime columns only; a DateTime value must already be in days.
    f64_.back() = value;
}

void ColumnStore::appendUtf8(const char* data, std::size_t length)
{
    // Checked before grow(), so a refused text adds no row. The bytes are kept as given, neither
    // padded nor cut to the column's size.
    checkRoom(length);
    grow();
    const std::size_t offset = bytes_.size();
    bytes_.insert(bytes_.end(), data, data + length);
    texts_.back() = {std::uint32_t(offset), std::uint32_t(length) | (allAscii(data, length) ? 0u : kNotAscii)};
}

void ColumnStore::appendBlob(const char* data, std::size_t length)
{
    grow();
    blobs_.back() = QByteArray(data, qsizetype(length));
}

void ColumnStore::set(std::size_t row, const QVariant& value) { store(row, normalized(value)); }

void ColumnStore::setNull(std::size_t row, bool on)
{
    // Row 70 is bit 6 of word 1.
    const std::uint64_t bit = std::uint64_t(1) << (row & 63);
    if (on)
        nulls_[row >> 6] |= bit;
    else
        nulls_[row >> 6] &= ~bit;
}

// Texts are placed by 32-bit offsets: past 4 GB in one column they would
// overwrite each other.
void ColumnStore::checkRoom(std::size_t bytes) const
{
    // Keeping the buffer below 2^31 bytes lets offsets fit in 32 bits and leaves the top bit of
    // each length free for kNotAscii.
    if (bytes_.size() + bytes > std::size_t(0x7fffffffu))
        throw AppServerError(QStringLiteral("Los textos de una columna pasan de 2 GB; restrinja la búsqueda."));
}

void ColumnStore::storeText(std::size_t row, QStringView s)
{
    // Three bytes is the most one UTF-16 unit can need, since a surrogate pair takes four for two
    // units.
    checkRoom(std::size_t(s.size()) * 3);
    // The text always goes at the end, also when a row is overwritten; the row's former bytes stay
    // in the buffer, unreferenced.
    const std::size_t offset = bytes_.size();
    const bool ascii = appendUtf8Of(bytes_, s);
    const std::uint32_t length = std::uint32_t(bytes_.size() - offset);
    texts_[row] = {std::uint32_t(offset), length | (ascii ? 0u : kNotAscii)};
    setNull(row, false);
}

void ColumnStore::store(std::size_t row, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        if (!typed_)
            any_[row] = QVariant();
        // A typed column leaves the old value in its slot, so readers must look at the null bit
        // first.
        setNull(row, true);
        return;
    }
    if (!typed_) {
        any_[row] = v;
        setNull(row, false);
        return;
    }
    switch (type_) {
    case FieldType::Int16: i16_[row] = qint16(v.toInt()); break;
    case FieldType::Int32: i32_[row] = v.toInt(); break;
    case FieldType::Float:
    // Dates were turned into days by normalized(), so a plain number is expected here.
    case FieldType::DateTime: f64_[row] = v.toDouble(); break;
    case FieldType::Blob: blobs_[row] = v.toByteArray(); break;
    // Returns at once because storeText clears the null bit itself.
    case FieldType::String: storeText(row, v.toString()); return;
    }
    setNull(row, false);
}

QVariant ColumnStore::get(std::size_t row) const
{
    if (isNull(row))
        return QVariant();
    if (!typed_)
        return any_[row];
    switch (type_) {
    case FieldType::Int16: return QVariant(int(i16_[row]));
    case FieldType::Int32: return QVariant(int(i32_[row]));
    case FieldType::Float:
    case FieldType::DateTime: return QVariant(f64_[row]);
    case FieldType::Blob: return QVariant(blobs_[row]);
    case FieldType::String: {
        const Text t = text(row);
        // Latin-1 and UTF-8 agree on ASCII, so the flag allows the simpler conversion.
        return t.ascii ? QVariant(QString::fromLatin1(t.data, t.length))
                       : QVariant(QString::fromUtf8(t.data, t.length));
    }
    }
    return QVariant();
}

ColumnStore::Text ColumnStore::text(std::size_t row) const
{
    const TextRef& r = texts_[row];
    // The pointer leads into bytes_, so storing another text may invalidate it. The flag bit is
    // masked off to give the true byte length.
    return {bytes_.data() + r.offset, r.length & ~kNotAscii, (r.length & kNotAscii) == 0};
}

bool ColumnStore::textFits(std::size_t row, int size, bool fixed) const
{
    const Text t = text(row);
    const std::size_t chars = t.ascii ? t.length : utf16Length(t.data, t.length);
    return fixed ? chars == std::size_t(size) : chars <= std::size_t(size);
}

bool ColumnStore::fits(FieldType type, int size, bool fixed) const
{
    if (!typed_)
        return false;
    // Float and DateTime share f64_, so changing one into the other needs no new data.
    const bool sameStorage = type_ == type
                             || ((type_ == FieldType::Float || type_ == FieldType::DateTime)
                                 && (type == FieldType::Float || type == FieldType::DateTime));
    if (!sameStorage)
        return false;
    if (type != FieldType::String || size <= 0)
        return true;
    // Each text must already have the new size, exactly for a fixed column and at most for
    // another. In a fixed column of 5, a text of 3 does not fit, because it needs padding.
    for (std::size_t r = 0; r < rows_; ++r)
        if (!isNull(r) && !textFits(r, size, fixed))
            return false;
    return true;
}

ColumnStore ColumnStore::as(FieldType type, int size, bool fixed) &&
{
    // When every value can stay as it is, the vectors are moved and only the description changes.
    // Otherwise each row is read and appended again, which converts, cuts or pads it; Int16 to
    // Int32 takes that way.
    if (fits(type, size, fixed)) {
        ColumnStore out = std::move(*this);
        out.type_ = type;
        out.size_ = size;
        out.fixed_ = fixed;
        return out;
    }
    ColumnStore out(type, size, fixed);
    out.reserve(rows_);
    for (std::size_t r = 0; r < rows_; ++r)
        out.append(get(r));
    *this = ColumnStore();
    return out;
}

void ColumnStore::squeeze()
{
    // Gives back the spare capacity left by reserve() and by growth, useful once no more rows are
    // to come.
    nulls_.shrink_to_fit();
    i16_.shrink_to_fit();
    i32_.shrink_to_fit();
    f64_.shrink_to_fit();
    texts_.shrink_to_fit();
    bytes_.shrink_to_fit();
    blobs_.shrink_to_fit();
    any_.shrink_to_fit();
}

std::size_t ColumnStore::bytesUsed() const
{
    // Counts capacity rather than size, so memory reserved but not yet filled is included.
    std::size_t n = nulls_.capacity() * sizeof(std::uint64_t) + i16_.capacity() * sizeof(qint16)
                    + i32_.capacity() * sizeof(qint32) + f64_.capacity() * sizeof(double)
                    + texts_.capacity() * sizeof(TextRef) + bytes_.capacity() + blobs_.capacity() * sizeof(QByteArray)
                    + any_.capacity() * sizeof(QVariant);
    // The sum above covers only the QByteArray objects; their contents are held apart.
    for (const QByteArray& b : blobs_)
        n += std::size_t(b.capacity());
    return n;
}

}   // namespace appserver
