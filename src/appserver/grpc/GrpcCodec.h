#pragma once
#include "AppServerTypes.h"
#include "appserver.pb.h"
#include <QMetaType>

// The interface's values and their wire messages, both ways. Decoding takes
// whatever a peer sent: a value or an enumeration the interface does not
// know is refused with an AppServerError that says what was wrong, never
// passed on.
namespace appserver::wire {

namespace pb = ::vemora::appserver::v1;

// An array whose first index is not 0, as a peer may send one. Arrays that
// start at 0 are plain QVariantList.
struct BoundedArray
{
    qint32 lowerBound = 0;
    QVariantList items;

    bool operator==(const BoundedArray&) const = default;
};

// Values: null (an invalid or null QVariant) · bool · int (qint32) ·
// qint64 · double · QString · QByteArray · QDateTime or QDate (as days since
// 30 December 1899) · QVariantList / QStringList / BoundedArray. Another
// content is refused.
void encode(const QVariant& value, pb::Variant* out);
QVariant decode(const pb::Variant& in);

void encode(const Row& row, pb::Row* out);
Row decode(const pb::Row& in);

void encode(const ColumnDef& column, pb::Column* out);
ColumnDef decode(const pb::Column& in);

void encode(const DataPacket& packet, pb::DataPacket* out);
DataPacket decode(const pb::DataPacket& in);

void encode(const Param& param, pb::Param* out);
Param decode(const pb::Param& in);

// A delta goes column by column when every value fits its column's list
// as it is, a message per value otherwise; encodeByValue always sends the
// latter, the form older servers read. decode reads either.
void encode(const Delta& delta, pb::Delta* out);
void encodeByValue(const Delta& delta, pb::Delta* out);
Delta decode(const pb::Delta& in);
qsizetype changeCount(const pb::Delta& in);

// The rows written: with the delta's columns, column by column when every
// value fits (the answer to a delta sent that way), without them a message
// per value. decode reads either, given the same columns.
void encode(const ApplyResult& result, pb::ApplyResult* out);
void encode(const ApplyResult& result, const QVector<ColumnDef>& columns, pb::ApplyResult* out);
ApplyResult decode(const pb::ApplyResult& in, const QVector<ColumnDef>& columns = {});
bool isByColumn(const pb::ApplyResult& in);

void encode(const MethodArg& arg, pb::MethodArg* out);
MethodArg decode(const pb::MethodArg& in);

void encode(const LoginRequest& request, pb::OpenSessionRequest* out);
LoginRequest decode(const pb::OpenSessionRequest& in);

void encode(const Session& session, pb::Session* out);
Session decode(const pb::Session& in);

QString text(const std::string& utf8);
std::string utf8(const QString& text);

}   // namespace appserver::wire

Q_DECLARE_METATYPE(appserver::wire::BoundedArray)
