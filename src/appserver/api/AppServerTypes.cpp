/*
 * Turns typed values into text and supplies the default behaviour of the server interface.
 * recordKeyText picks a type for each bare key value and has valueText write it, so a key and a
 * column value of the same type read alike. The IAppServer defaults serve an implementation that
 * answers a fetch in one piece.
 */
#include "IAppServer.h"
#include "DateTime.h"
#include "ValueKind.h"
#include <cmath>

namespace appserver {

namespace {
// What a bare value (no column beside it) is written as.
FieldType typeOfValue(const QVariant& v)
{
    const ValueKind k = valueKind(v);
    if (k == ValueKind::Real)
        return FieldType::Float;
    // Int32 serves for integers of any width, because valueText prints both integer types through
    // 64 bits.
    if (isStoredAsInteger(k))
        return FieldType::Int32;
    return k == ValueKind::Bytes ? FieldType::Blob : FieldType::String;
}
}   // namespace

QString valueText(const QVariant& v, FieldType type)
{
    if (v.isNull())
        return QString();
    switch (type) {
    case FieldType::Int16:
    case FieldType::Int32: return QString::number(v.toLongLong());
    case FieldType::Float: {
        const double d = v.toDouble();
        // Whole numbers print the same either way; this way is much quicker.
        if (d == std::trunc(d) && std::fabs(d) < 1e15 && (d != 0 || !std::signbit(d)))
            return QString::number(qint64(d));
        // 15 digits hide binary rounding: 0.1 + 0.2 gives "0.3". Negative zero and whole numbers
        // from 1e15 on come here too, giving "-0" and "1e+15".
        return QString::number(d, 'g', 15);
    }
    case FieldType::DateTime: return isoDateTimeText(TDateTime(v.toDouble()));
    case FieldType::Blob: return QString::fromLatin1(v.toByteArray().toHex());
    case FieldType::String: break;
    }
    QString s = v.toString();
    qsizetype end = s.size();
    // Control characters such as tabs and line ends go as well as blanks; leading ones stay.
    while (end > 0 && s.at(end - 1).unicode() <= 32)
        --end;
    s.truncate(end);
    return s;
}

QString recordKeyText(const QStringList& keyNames, const QVariantList& keyValues)
{
    QString out;
    for (qsizetype i = 0; i < keyNames.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(';');
        // value(i) gives a null past the end, so names cod, ano with the single value 7 give
        // "COD=7;ANO=".
        const QVariant v = keyValues.value(i);
        out += keyNames[i].toUpper() + QLatin1Char('=') + valueText(v, typeOfValue(v));
    }
    return out;
}

int DataPacket::columnIndex(const QString& name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

AppServerError::~AppServerError() = default;
SessionError::~SessionError() = default;
RecordConflictError::~RecordConflictError() = default;
IAppServer::~IAppServer() = default;

DataPacket IAppServer::fetchFirst(const QString& token, const QString& provider, const QString& commandText,
                                  const QVector<Param>& params, int)
{
    return fetch(token, provider, commandText, params);
}

DataPacket IAppServer::fetchNext(const QString&, const QString&, int)
{
    // An implementation whose fetches return a continuation must override this.
    throw AppServerError(QStringLiteral("La lectura de filas que se pide continuar ya terminó o no existe."));
}

void IAppServer::closeFetch(const QString&, const QString&) {}

void IAppServer::checkSession(const QString&) {}

}   // namespace appserver
