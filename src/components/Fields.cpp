/*
 * Converts between the values a dataset stores, the types callers ask for and the texts users read
 * and type. Each field setter ends in setValue(), which runs converted() before handing the result
 * to the dataset, and the getters start from Value() and convert what it returns. Field texts come
 * from textFor() unless an OnGetText handler replaces them in text(). Parameters hold their own
 * value but share the same number and date parsers. Parsing and formatting read formatSettings()
 * at each call, so a change of format affects the next conversion.
 */
#include "Fields.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "SClientDataSet.h"
#include "TextUtils.h"
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace {

bool isNumeric(FieldType t) { return t == FieldType::Int16 || t == FieldType::Int32 || t == FieldType::Float; }

double parseFloat(const QString& text)
{
    QString s = Trim(text);
    const QChar sep = formatSettings().decimalSeparator;
    if (sep != QLatin1Char('.'))
        s.replace(sep, QLatin1Char('.'));
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw EConvertError(QStringLiteral("'%1' no es un valor de punto flotante válido").arg(text));
    return v;
}

// A date as the short date format orders it (day, month, year in any
// order), optionally followed by hours, minutes and seconds.
TDateTime parseDateTime(const QString& text)
{
    // Each separator may be one character of any kind except a digit, so the text need not use the
    // separator of the format. The time is optional as a whole, and its seconds are optional
    // within it.
    static const QRegularExpression parts(
        QStringLiteral("^\\s*(\\d{1,4})\\D(\\d{1,2})\\D(\\d{1,4})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
    const QRegularExpressionMatch m = parts.match(text);
    const auto fail = [&text] { return EConvertError(QStringLiteral("'%1' no es una fecha y hora válida").arg(text)); };
    if (!m.hasMatch())
        throw fail();
    const QString order = formatSettings().shortDateFormat.toLower();
    const qsizetype dPos = order.indexOf(QLatin1Char('d'));
    const qsizetype mPos = order.indexOf(QLatin1Char('m'));
    const qsizetype yPos = order.indexOf(QLatin1Char('y'));
    // Rank of each part in the format: 0, 1 or 2.
    const auto rank = [&](qsizetype p) {
        // Counts how many of the other letters stand before this one. In "yyyy-mm-dd" the
        // positions are y 0, m 5 and d 8, so year ranks 0, month 1 and day 2, and "2024-03-15"
        // yields day 15 from values[2].
        return int(p > dPos && dPos >= 0) + int(p > mPos && mPos >= 0) + int(p > yPos && yPos >= 0);
    };
    int values[3] = {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
    int day = values[rank(dPos < 0 ? 0 : dPos)];
    int month = values[rank(mPos < 0 ? 1 : mPos)];
    int year = values[rank(yPos < 0 ? 2 : yPos)];
    // Short years fall between 1950 and 2049: 49 becomes 2049 and 50 becomes 1950. The test is on
    // the number, so "0050" is shifted as well.
    if (year < 100)
        year += year < 50 ? 2000 : 1900;
    const QDate date(year, month, day);
    // Groups that did not take part in the match are empty and convert to 0, so a date without a
    // time means midnight.
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    // The pattern only limits the number of digits. This rejects well-formed texts with impossible
    // values, such as 31 February or 25:00.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        throw fail();
    return EncodeDateTime(year, month, day, hour, minute, second, 0);
}

// Writes the time only when there is one, so 45000.0 gives a bare date and 45000.5 a date with its
// time.
QString dateTimeText(TDateTime dt)
{
    const FormatSettings& fs = formatSettings();
    QString text = FormatDateTime(fs.shortDateFormat, dt);
    // The fraction of the value is the time of day. Half a millisecond, expressed in days, is the
    // threshold, so a tiny rounding remainder does not add a time to a pure date.
    const double time = std::fabs(dt.value - std::trunc(dt.value));
    if (time > 0.5 / 86400000.0)
        text += QLatin1Char(' ') + FormatDateTime(fs.longTimeFormat, dt);
    return text;
}

}   // namespace

// --- TField ---------------------------------------------------------------

TField::TField(SClientDataSet* dataset, const QString& fieldName, FieldType type, int size, TFieldKind kind)
    : dataset_(dataset),
      fieldName_(fieldName),
      type_(type),
      size_(size),
      kind_(kind),
      alignment_(isNumeric(type) ? TAlignment::Right : TAlignment::Left)
{
    // Set before addField(), so the dataset already sees the final role when it receives the
    // field.
    if (kind == TFieldKind::Calculated)
        role_ = ProviderRole::NotSent;
    if (dataset_)
        dataset_->addField(this);
}

// Takes the field out of the dataset's list, which would otherwise keep a pointer to a destroyed
// object.
TField::~TField()
{
    if (dataset_)
        dataset_->removeField(this);
}

// Searches the list on every call, so the result follows the dataset's current order. Gives -1 for
// a field without a dataset or not in its list.
int TField::Index() const
{
    if (!dataset_)
        return -1;
    for (int i = 0; i < dataset_->fieldCount(); ++i)
        if (dataset_->field(i) == this)
            return i;
    return -1;
}

// Takes 64 bits so that a value too large for an int arrives whole and is refused, not wrapped
// into range. Int16 allows -32768 to 32767; other types get the 32-bit limits.
void TField::checkRange(qint64 v) const
{
    qint64 lo = std::numeric_limits<qint32>::min();
    qint64 hi = std::numeric_limits<qint32>::max();
    if (type_ == FieldType::Int16) {
        lo = std::numeric_limits<qint16>::min();
        hi = std::numeric_limits<qint16>::max();
    }
    if (v < lo || v > hi)
        throw EDatabaseError(
            QStringLiteral("%1 no es un valor válido para el campo '%2'. El rango permitido es de %3 a %4")
                .arg(v)
                .arg(DisplayLabel())
                .arg(lo)
                .arg(hi));
}

// Gives the one form in which each type is stored: int for both integer types, double for floats
// and dates, QString and QByteArray for the rest. Null is always an invalid QVariant, which
// IsNull() and the getters rely on.
QVariant TField::converted(const QVariant& v) const
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    const int id = v.metaType().id();
    const bool text = id == QMetaType::QString;
    switch (type_) {
    case FieldType::String: {
        QString s = v.toString();
        if (s.isEmpty())
            return QVariant();   // an empty text is no value, as in the provider's columns
        // A size of 0 means no limit. Cutting comes before padding, so a fixed field of size 5
        // turns "abcdefg" into "abcde" and "ab" into "ab" plus three blanks.
        if (size_ > 0 && s.size() > size_)
            s.truncate(size_);
        if (fixedChar_ && size_ > 0)
            s = s.leftJustified(size_, QLatin1Char(' '));
        return s;
    }
    case FieldType::Int16:
    case FieldType::Int32: {
        qint64 n = 0;
        if (text) {
            // For the types that are not texts, a text of blanks alone counts as null and not as
            // an error.
            if (Trim(v.toString()).isEmpty())
                return QVariant();
            n = StrToInt(Trim(v.toString()));
        } else if (id == QMetaType::Int) {
            n = v.toInt();   // the usual key: read as it is, without Qt's general conversion
        } else if (id == QMetaType::Double || id == QMetaType::Float) {
            // Rounds to the nearest integer with halves away from zero: 2.5 gives 3 and -2.5 gives
            // -3.
            n = qint64(std::llround(v.toDouble()));
        } else {
            bool ok = false;
            n = v.toLongLong(&ok);
            if (!ok)
                throw EConvertError(QStringLiteral("'%1' no es un valor entero válido").arg(v.toString()));
        }
        // Must come before the narrowing to int, which then loses nothing because anything beyond
        // 32 bits has already thrown.
        checkRange(n);
        return QVariant(int(n));
    }
    case FieldType::Float:
        if (text) {
            if (Trim(v.toString()).isEmpty())
                return QVariant();
            return parseFloat(v.toString());
        }
        return QVariant(v.toDouble());
    case FieldType::DateTime:
        if (text) {
            if (Trim(v.toString()).isEmpty())
                return QVariant();
            return QVariant(parseDateTime(v.toString()).value);
        }
        if (id == QMetaType::QDateTime)
            return QVariant(toTDateTime(v.toDateTime()).value);
        // A date without a time is taken at the start of its day.
        if (id == QMetaType::QDate)
            return QVariant(toTDateTime(v.toDate().startOfDay()).value);
        // Any other value is taken as the day count itself, the same double that TDateTime holds.
        return QVariant(v.toDouble());
    case FieldType::Blob: return QVariant(v.toByteArray());
    }
    return v;
}

QVariant TField::Value() const { return dataset_ ? dataset_->fieldValue(*this) : QVariant(); }

// The conversion finishes before the dataset is called, so a value that cannot be converted throws
// and leaves the record untouched.
void TField::setValue(const QVariant& v)
{
    if (!dataset_)
        throw EDatabaseError(QStringLiteral("El campo '%1' no pertenece a ningún conjunto de datos").arg(fieldName_));
    dataset_->setFieldValue(*this, converted(v));
}

bool TField::IsNull() const { return !Value().isValid(); }
// Goes through setValue(), so clearing meets the same conditions as any other write.
void TField::Clear() { setValue(QVariant()); }

// Never calls OnGetText, so a handler can use AsString() or valueText() on its own field without
// calling itself again. Null gives an empty text.
QString TField::textFor(const QVariant& v) const
{
    if (!v.isValid())
        return QString();
    switch (type_) {
    case FieldType::String: return v.toString();
    case FieldType::Int16:
    case FieldType::Int32: return QString::number(v.toInt());
    case FieldType::Float: return FloatToStr(v.toDouble());
    case FieldType::DateTime: return dateTimeText(TDateTime(v.toDouble()));
    case FieldType::Blob: return QString::fromUtf8(v.toByteArray());
    }
    return v.toString();
}

QString TField::AsString() const { return textFor(Value()); }
void TField::setAsString(const QString& s) { setValue(QVariant(s)); }

// Null reads as 0, so callers that must tell the two apart need IsNull(). Floats and dates are
// rounded, not cut: 45000.75 gives 45001.
int TField::AsInteger() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return 0;
    switch (type_) {
    case FieldType::String: return StrToInt(Trim(v.toString()));
    case FieldType::Float:
    case FieldType::DateTime: return int(std::llround(v.toDouble()));
    default: return v.toInt();
    }
}

void TField::setAsInteger(int v)
{
    if (type_ == FieldType::String)
        setValue(QVariant(QString::number(v)));
    else
        setValue(QVariant(v));
}

double TField::AsFloat() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return 0.0;
    if (type_ == FieldType::String)
        return parseFloat(v.toString());
    return v.toDouble();
}

// A text field gets the number through FloatToStr(), the same writer textFor() uses, since
// converted() would otherwise apply Qt's own number format, which ignores the configured
// separator.
void TField::setAsFloat(double v)
{
    if (type_ == FieldType::String)
        setValue(QVariant(FloatToStr(v)));
    else
        setValue(QVariant(v));
}

// Null gives day 0. Text fields are parsed by the short date format in force now, so a text stored
// under another order may be refused or read as a different date.
TDateTime TField::AsDateTime() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return TDateTime(0.0);
    if (type_ == FieldType::String)
        return parseDateTime(v.toString());
    return TDateTime(v.toDouble());
}

void TField::setAsDateTime(TDateTime v)
{
    // Without this branch a text field would store the day count as digits, which parseDateTime()
    // does not accept.
    if (type_ == FieldType::String)
        setValue(QVariant(dateTimeText(v)));
    else
        setValue(QVariant(v.value));
}

// Blobs come back as their raw bytes; other types give the UTF-8 bytes of their text, without the
// get-text handler.
QByteArray TField::AsBytes() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return QByteArray();
    return type_ == FieldType::Blob ? v.toByteArray() : AsString().toUtf8();
}

QString TField::text(bool display) const
{
    // The handler starts with an empty text and has the last word, even for blobs: if it leaves
    // the text alone, the field shows nothing. The cast is needed because handlers take a
    // modifiable field while this method is const.
    if (OnGetText) {
        QString t;
        OnGetText(const_cast<TField&>(*this), t, display);
        return t;
    }
    // Grids and controls show a marker in place of the content, in lower case for a null blob and
    // upper case for one with data. The edit text skips this and gives the content.
    if (display && type_ == FieldType::Blob)
        return IsNull() ? QStringLiteral("(blob)") : QStringLiteral("(BLOB)");
    return AsString();
}

QString TField::DisplayText() const { return text(true); }
QString TField::Text() const { return text(false); }

QString TField::displayTextAt(int row) const { return dataset_ ? dataset_->rowText(row, *this, true) : QString(); }

QString TField::textAt(int row) const { return dataset_ ? dataset_->rowText(row, *this, false) : QString(); }

// --- TParam ---------------------------------------------------------------

void TParam::setAsInteger(int v)
{
    // Only the 16-bit type needs a test here, since an int argument already fits every 32-bit
    // parameter.
    if (type_ == FieldType::Int16 && (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max()))
        throw EDatabaseError(
            QStringLiteral("%1 no es un valor válido para el parámetro '%2'. El rango permitido es de %3 a %4")
                .arg(v)
                .arg(name_)
                .arg(std::numeric_limits<qint16>::min())
                .arg(std::numeric_limits<qint16>::max()));
    // The stored variant follows the parameter's type and not the argument's, so a Float or
    // DateTime parameter given 3 holds the double 3.0.
    switch (type_) {
    case FieldType::String: value_ = QString::number(v); break;
    case FieldType::Float:
    case FieldType::DateTime: value_ = double(v); break;
    default: value_ = v; break;
    }
}

void TParam::setAsString(const QString& s)
{
    // Unlike a field, a parameter does not turn empty text into null: a String parameter keeps it,
    // and a Float or DateTime one throws.
    switch (type_) {
    case FieldType::Int16:
    case FieldType::Int32: setAsInteger(StrToInt(s)); break;
    case FieldType::Float: value_ = parseFloat(s); break;
    case FieldType::DateTime: value_ = parseDateTime(s).value; break;
    default: value_ = s; break;
    }
}

void TParam::setValue(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        value_ = QVariant();
        return;
    }
    switch (type_) {
    case FieldType::Int16:
    case FieldType::Int32:
        // Both branches end in setAsInteger(), which applies the 16-bit limits.
        if (v.metaType().id() == QMetaType::QString) {
            setAsString(v.toString());
        } else {
            bool ok = false;
            const qint64 n = v.toLongLong(&ok);
            // Tested in 64 bits before the cast, because 4294967297 cut to an int would pass as 1.
            if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
                throw EDatabaseError(
                    QStringLiteral("'%1' no es un valor válido para el parámetro '%2'").arg(v.toString(), name_));
            setAsInteger(int(n));
        }
        break;
    case FieldType::Float:
        value_ = v.metaType().id() == QMetaType::QString ? QVariant(parseFloat(v.toString())) : QVariant(v.toDouble());
        break;
    default: value_ = v; break;
    }
}
