#pragma once
#include "AppServerApiExport.h"
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <cstdint>
#include <vector>

namespace appserver {

enum class FieldType : quint8 { String, Int16, Int32, Float, DateTime, Blob };

// One column of rows, stored by type: numbers in plain arrays, texts as
// UTF-8 in one shared buffer, nulls as bits. The server writes a fetch's
// values into these straight from the database, the wire carries them as
// they are, and a client dataset keeps them: one QVariant per cell would
// cost several times the values themselves, and a copy at every step.
//
// A column made without a type holds any value as it was given (packets
// built by hand, or an expression column until its values say its type).
class APPSERVER_API_EXPORT ColumnStore
{
public:
    ColumnStore() = default;   // untyped
    // size and fixed rule what a stored text becomes (cut to size, blank-padded
    // when fixed); size 0 keeps texts as they come.
    ColumnStore(FieldType type, int size, bool fixed);

    bool typed() const { return typed_; }
    FieldType type() const { return type_; }
    int size() const { return size_; }
    bool fixedLength() const { return fixed_; }
    std::size_t rowCount() const { return rows_; }

    void reserve(std::size_t rows);
    void append(const QVariant& value);   // converted to the column's type
    void set(std::size_t row, const QVariant& value);
    QVariant get(std::size_t row) const;
    bool isNull(std::size_t row) const { return (nulls_[row >> 6] >> (row & 63)) & 1u; }
    void squeeze();
    std::size_t bytesUsed() const;

    // Appends without a QVariant, for readers that have the value in hand
    // (a database row, a wire message). The caller gives what the type holds:
    // integers to Int16/Int32, numbers to Float/DateTime, UTF-8 to String,
    // bytes to Blob. Texts are taken as they are (no cut, no padding).
    void appendNull();
    void appendInt(qint32 value);
    void appendDouble(double value);
    void appendUtf8(const char* data, std::size_t length);
    void appendBlob(const char* data, std::size_t length);

    // Typed values as stored (the row must not be null for a meaningful
    // answer; a null row reads 0 or empty).
    qint32 intAt(std::size_t row) const { return type_ == FieldType::Int16 ? i16_[row] : i32_[row]; }
    double doubleAt(std::size_t row) const { return f64_[row]; }
    const QByteArray& blobAt(std::size_t row) const { return blobs_[row]; }

    // Texts: the stored UTF-8 bytes, and whether they are all ASCII.
    struct Text
    {
        const char* data;
        std::uint32_t length;
        bool ascii;
    };
    Text text(std::size_t row) const;
    // All texts' bytes, one after another in row order when appended in order.
    const std::vector<char>& textBytes() const { return bytes_; }
    const std::vector<std::uint64_t>& nullWords() const { return nulls_; }

    // The value as the column would store it (numbers rounded to the column's
    // type, fixed-length texts blank-padded to their size, longer texts cut).
    QVariant normalized(const QVariant& value) const;

    // Whether every stored value is already what a column of that definition
    // would store, so that such a column can take this one's storage as it is.
    bool fits(FieldType type, int size, bool fixed) const;
    // This column's values as a column of that definition keeps them: the
    // storage itself when it fits, a converted copy otherwise.
    ColumnStore as(FieldType type, int size, bool fixed) &&;

private:
    void grow();
    void checkRoom(std::size_t bytes) const;
    void setNull(std::size_t row, bool on);
    void store(std::size_t row, const QVariant& v);   // v already normalized
    void storeText(std::size_t row, QStringView s);
    bool textFits(std::size_t row, int size, bool fixed) const;

    struct TextRef
    {
        std::uint32_t offset;
        std::uint32_t length;   // top bit: not all ASCII
    };

    bool typed_ = false;
    FieldType type_ = FieldType::String;
    int size_ = 0;
    bool fixed_ = false;
    std::size_t rows_ = 0;
    std::vector<std::uint64_t> nulls_;
    std::vector<qint16> i16_;
    std::vector<qint32> i32_;
    std::vector<double> f64_;
    std::vector<TextRef> texts_;
    std::vector<char> bytes_;
    std::vector<QByteArray> blobs_;
    std::vector<QVariant> any_;
};

}   // namespace appserver
