/*
 * Turns typed text into a value that can be compared with a column's contents. The column type
 * decides for dates and the type of a sample value for the rest, and a text that does not fit ends
 * in EVariantTypeCastError, which the lookup dialog catches to restore its search box.
 */
#include "SearchKey.h"
#include "DateTime.h"
#include "QbeClause.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include <QLocale>
#include <cmath>

namespace {

[[noreturn]] void castError(const char* from, const char* to)
{
    throw EVariantTypeCastError(QStringLiteral("No se puede convertir una variante de tipo (%1) al tipo (%2)")
                                    .arg(QLatin1String(from), QLatin1String(to)));
}

// Blanks around the number are accepted, as a search box easily has them.
QString numberText(const QString& text) { return text.trimmed(); }

double toDouble(const QString& text)
{
    QString t = numberText(text);
    const QChar sep = formatSettings().decimalSeparator;
    // With a comma as separator, 1,5 becomes 1.5 for the C locale parser, while a typed 1.5 is
    // refused.
    if (sep != u'.') {
        if (t.contains(u'.'))
            castError("String", "Double");
        t.replace(sep, u'.');
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // isfinite also refuses inf and nan, which the parser takes as numbers.
    if (!ok || !std::isfinite(v))
        castError("String", "Double");
    return v;
}

}   // namespace

QVariant searchKeyFor(const QString& text, const QVariant& sample, appserver::FieldType type)
{
    if (sample.isNull() || !sample.isValid())
        return text;
    // Tested before the switch, because the sample in such a column is a number and a typed date
    // would fail the numeric conversion.
    if (type == appserver::FieldType::DateTime) {
        try {
            const QDate d = parseQbeDate(text, formatSettings().shortDateFormat);
            return double(EncodeDate(d.year(), d.month(), d.day()));
        } catch (const EConvertError&) {
            castError("String", "Date");
        }
    }
    switch (sample.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray: return text;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt: {
        bool ok = false;
        // toInt also fails outside the int range, so 3000000000 is refused and not wrapped.
        const int v = numberText(text).toInt(&ok);
        if (!ok)
            castError("String", "Integer");
        return v;
    }
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong v = numberText(text).toLongLong(&ok);
        if (!ok)
            castError("String", "Int64");
        return v;
    }
    case QMetaType::Double:
    case QMetaType::Float: return toDouble(text);
    default: return text;
    }
}
