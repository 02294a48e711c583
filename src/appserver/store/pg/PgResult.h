#pragma once
#include "AppServerTypes.h"
#include <QString>
#include <QVariant>

struct pg_result;

namespace appserver::store::pg {

// The rows of one statement, read as the field type asks: a date-time is
// the day count it is stored as, a BYTEA comes back as its bytes. A
// column comes as text or, where the statement asked for it, in binary
// (numbers big-endian, texts and bytes as they are); both read alike.
class PgResult
{
public:
    explicit PgResult(pg_result* result);
    ~PgResult();
    PgResult(PgResult&&) noexcept;
    PgResult& operator=(PgResult&&) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    int rowCount() const;
    int columnCount() const;
    QString columnName(int col) const;
    int affectedRows() const;   // of an INSERT, UPDATE or DELETE
    bool isNull(int row, int col) const;
    QString text(int row, int col) const;
    int length(int row, int col) const;   // bytes of the value as it came
    QVariant value(int row, int col, FieldType type) const;
    // The value by its column's own type: integers, numbers, bytes or text.
    QVariant naturalValue(int row, int col) const;
    unsigned typeOid(int col) const;
    // The kind of a column's type: a number (integers, floating, numeric,
    // bool), a text (text, CHAR(n), VARCHAR(n)), bytes (BYTEA).
    bool isNumberColumn(int col) const;
    bool isTextColumn(int col) const;
    bool isBytesColumn(int col) const;
    bool isBinary(int col) const;
    // A number column's value, by the column's own type.
    double number(int row, int col) const;
    // As value(row, col, Int32) answers it: 0 for a number with a fraction.
    qint32 integer(int row, int col) const;
    // The value's bytes as they came; a CHAR(n) without its padding.
    const char* data(int row, int col) const;
    int textLength(int row, int col) const;
    unsigned tableOid(int col) const;   // 0 for an expression
    int tableColumn(int col) const;   // the column's number in that table
    int paramCount() const;   // of a described prepared statement
    bool isValid() const { return res_ != nullptr; }
    const void* identity() const { return res_; }   // which result of libpq's this holds

private:
    pg_result* res_ = nullptr;
};

}   // namespace appserver::store::pg
