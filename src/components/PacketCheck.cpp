/*
 * Decides whether a received packet can be loaded without altering its values, and words the first
 * obstacle it finds. packetProblem works out the type in which each column will be kept, then has
 * a Checker test the packet's shape and, column by column, its kinds, nulls and integer ranges.
 * The shape test has to come first, because the column tests reach the values through the position
 * of the declared column. The tests answer with a text, where empty means no objection, and the
 * first non-empty one ends the check.
 */
#include "PacketCheck.h"
#include "Fields.h"
#include "ValueKind.h"
#include <bit>
#include <cmath>
#include <limits>

using namespace appserver;

namespace {

enum class Kind { Text, Number, Binary };

Kind kindOf(FieldType t)
{
    switch (t) {
    case FieldType::String: return Kind::Text;
    case FieldType::Blob: return Kind::Binary;
    // Integers, floats and date-times share this kind, so a date-time column passes the kind test
    // for a float field.
    default: return Kind::Number;
    }
}

// "como texto", "un valor que no es un número".
QString kindName(Kind k)
{
    switch (k) {
    case Kind::Text: return QStringLiteral("texto");
    case Kind::Number: return QStringLiteral("número");
    case Kind::Binary: return QStringLiteral("datos binarios");
    }
    return QString();
}

// "el campo es numérico".
QString fieldKindName(Kind k)
{
    switch (k) {
    case Kind::Text: return QStringLiteral("de texto");
    case Kind::Number: return QStringLiteral("numérico");
    case Kind::Binary: return QStringLiteral("binario");
    }
    return QString();
}

bool isInteger(FieldType t) { return t == FieldType::Int16 || t == FieldType::Int32; }

bool fitsInteger(double v, FieldType t)
{
    // The limits of both widths are exact in a double, so the comparison does not round. For
    // Int16, 32767 fits, while 32768, 2.5 and NaN do not.
    const double lo = t == FieldType::Int16 ? std::numeric_limits<qint16>::min() : std::numeric_limits<qint32>::min();
    const double hi = t == FieldType::Int16 ? std::numeric_limits<qint16>::max() : std::numeric_limits<qint32>::max();
    return std::isfinite(v) && v == std::floor(v) && v >= lo && v <= hi;
}

QString integerName(FieldType t)
{
    return t == FieldType::Int16 ? QStringLiteral("un entero de 16 bits") : QStringLiteral("un entero de 32 bits");
}

// The kind of a value of a column made without a type (a packet built by
// hand); false for one of no kind here (a list, a point...).
bool kindOfValue(const QVariant& v, Kind& kind)
{
    // kind is left untouched when the answer is false, so a caller must test the result before
    // reading it.
    switch (valueKind(v)) {
    case ValueKind::Text: kind = Kind::Text; return true;
    case ValueKind::Bytes: kind = Kind::Binary; return true;
    case ValueKind::Integer:
    case ValueKind::Real:
    case ValueKind::DateTime: kind = Kind::Number; return true;   // a date-time is its day count
    default: return false;
    }
}

// Holds references, not copies: the packet and the provider name must outlive the checker.
// packetProblem keeps it as a local, within the lifetime of its own arguments.
class Checker
{
public:
    Checker(const DataPacket& p, const QString& provider) : p_(p), provider_(provider) {}

    QString shape() const
    {
        const PacketRows& rows = p_.rows;
        if (rows.columnCount() == 0 && rows.isEmpty())
            return QString();   // no rows: nothing was sent for any column
        // Once this holds, an index into the declared columns is also valid for the value columns.
        // The exception is the early return above, which column() handles with its own test for no
        // value columns.
        if (rows.columnCount() != p_.columns.size())
            return invalid(QStringLiteral("declara %1 columnas y trae valores de %2")
                               .arg(p_.columns.size())
                               .arg(rows.columnCount()));
        // A column shorter or longer than the row count is refused here, so the later scans can
        // rely on each column's own rowCount().
        for (int c = 0; c < rows.columnCount(); ++c)
            if (qsizetype(rows.column(c).rowCount()) != rows.size())
                return invalid(QStringLiteral("la columna '%1' trae %2 filas y la primera %3")
                                   .arg(p_.columns[c].name)
                                   .arg(rows.column(c).rowCount())
                                   .arg(rows.size()));
        return QString();
    }

    // Column c as a field of type kept keeps it.
    QString column(int c, FieldType kept) const
    {
        const ColumnDef& def = p_.columns[c];
        const Kind want = kindOf(kept);
        // The declared type is tested before the values, so a packet without rows is still refused
        // when a text column meets a numeric field.
        if (kindOf(def.type) != want)
            return wrongKind(def.name, kindOf(def.type), want);
        if (p_.rows.columnCount() == 0)
            return QString();
        const ColumnStore& values = p_.rows.column(c);
        // A typed store names its own type, which may differ from the declared one; this compares
        // what is really stored.
        if (values.typed() && kindOf(values.type()) != want)
            return wrongKind(def.name, kindOf(values.type()), want);
        return values.typed() ? typedValues(def, values, kept) : untypedValues(def, values, kept);
    }

private:
    // Stored by type: the nulls are bits, and only numbers wider than their
    // field need a look one by one. Packets of a hundred thousand rows pass
    // here on every open.
    QString typedValues(const ColumnDef& def, const ColumnStore& values, FieldType kept) const
    {
        const std::size_t n = values.rowCount();
        if (def.notNull) {
            const std::vector<std::uint64_t>& words = values.nullWords();
            for (std::size_t w = 0; w < words.size(); ++w)
                if (words[w] != 0) {
                    // A set bit is a null, and 64 rows share a word. If bit 5 is the lowest one
                    // set in word 1, the row is 1 * 64 + 5 = 69, reported as 70 because the
                    // messages count from 1.
                    const std::size_t r = w * 64 + std::size_t(std::countr_zero(words[w]));
                    // This is the lowest set bit, so finding it at n or beyond means the word
                    // marks no existing row.
                    if (r < n)
                        return nullInNotNull(def.name, r);
                }
        }
        // No scan is needed when the field is not an integer, when the source has 16 bits and so
        // fits either width, or when both types are the same. An Int32 column kept as Int16 goes
        // on to the loop, where 40000 is refused.
        if (!isInteger(kept) || values.type() == FieldType::Int16 || values.type() == kept)
            return QString();
        for (std::size_t r = 0; r < n; ++r) {
            // A null has no number to fit, and in a not-null column it has already been refused
            // above.
            if (values.isNull(r))
                continue;
            const double v = isInteger(values.type()) ? double(values.intAt(r)) : values.doubleAt(r);
            if (!fitsInteger(v, kept))
                return outOfRange(def.name, r, QString::number(v, 'g', 17), kept);
        }
        return QString();
    }

    // Made without a type (a packet built by hand): each value says its kind.
    QString untypedValues(const ColumnDef& def, const ColumnStore& values, FieldType kept) const
    {
        const std::size_t n = values.rowCount();
        for (std::size_t r = 0; r < n; ++r) {
            const QVariant v = values.get(r);
            if (v.isNull()) {
                if (def.notNull)
                    return nullInNotNull(def.name, r);
                continue;
            }
            Kind k;
            // The order of the two operands matters: k holds a value only once kindOfValue has
            // succeeded.
            if (!kindOfValue(v, k) || k != kindOf(kept))
                return QStringLiteral("el proveedor '%1' devuelve en el campo '%2', fila %3, un valor que no es %4")
                    .arg(provider_, def.name)
                    .arg(r + 1)
                    .arg(kindOf(kept) == Kind::Number ? QStringLiteral("un número") : kindName(kindOf(kept)));
            if (isInteger(kept) && valueKind(v) != ValueKind::DateTime && !fitsInteger(v.toDouble(), kept))
                return outOfRange(def.name, r, v.toString(), kept);
        }
        return QString();
    }

    QString nullInNotNull(const QString& name, std::size_t r) const
    {
        return QStringLiteral("el proveedor '%1' devuelve el campo '%2' vacío en la fila %3, y la columna no "
                              "admite nulos")
            .arg(provider_, name)
            .arg(r + 1);
    }
    QString invalid(const QString& why) const
    {
        return QStringLiteral("el paquete del proveedor '%1' no es válido: %2").arg(provider_, why);
    }
    QString wrongKind(const QString& name, Kind got, Kind want) const
    {
        return QStringLiteral("el proveedor '%1' devuelve el campo '%2' como %3, y el campo es %4")
            .arg(provider_, name, kindName(got), fieldKindName(want));
    }
    QString outOfRange(const QString& name, std::size_t r, const QString& text, FieldType kept) const
    {
        return QStringLiteral("el proveedor '%1' devuelve en el campo '%2', fila %3, el valor %4, que no es %5")
            .arg(provider_, name)
            .arg(r + 1)
            .arg(text, integerName(kept));
    }

    const DataPacket& p_;
    const QString& provider_;
};

}   // namespace

QString packetProblem(const DataPacket& packet, const std::vector<TField*>& fields, const QString& provider)
{
    const Checker check(packet, provider);
    QString problem = check.shape();
    if (!problem.isEmpty())
        return problem;
    // What each column is kept as: its persistent field's type, or its own.
    std::vector<FieldType> kept;
    kept.reserve(std::size_t(packet.columns.size()));
    for (const ColumnDef& c : packet.columns)
        kept.push_back(c.type);
    // A column without a matching data field keeps its own type, and a field without a column in
    // the packet is passed over. Should two data fields name the same column, the later one
    // decides.
    for (const TField* f : fields) {
        if (f->FieldKind() != TFieldKind::Data)
            continue;
        const int i = packet.columnIndex(f->FieldName());
        if (i >= 0)
            kept[std::size_t(i)] = f->DataType();
    }
    // Columns are tested in declared order, so of several problems the leftmost column's is
    // reported.
    for (int c = 0; c < packet.columns.size(); ++c) {
        problem = check.column(c, kept[std::size_t(c)]);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}
