#pragma once
#include "AppServerApiExport.h"
#include "Exceptions.h"
#include "PacketRows.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// The value types that cross IAppServer. They are plain data (no pointers,
// no callbacks), so that the same calls can travel over a wire unchanged.
//
// Values are QVariant with a small fixed set of contents:
//   null (an invalid QVariant) · bool · qint32/qint64 · double · QString ·
//   QByteArray (blobs) · QVariantList (arrays, for method arguments).
// A date-time travels as a double, days since 30 December 1899 (TDateTime);
// the column's type says that it is one.
namespace appserver {

// How a column takes part in updates.
enum class ProviderRole : quint8 {
    Key,   // identifies the row; in every row condition; written
    WrittenCompared,   // written; compared in the row condition when changed
    WrittenOnly,   // written; never compared
    NotSent   // never written
};

struct ColumnDef
{
    QString name;
    FieldType type = FieldType::String;
    int size = 0;   // characters of a string column; 0 otherwise
    bool fixedLength = false;   // blank-padded CHAR column
    bool notNull = false;
    ProviderRole role = ProviderRole::WrittenCompared;

    bool operator==(const ColumnDef&) const = default;
};

// The answer of a fetch: the column definitions, then the rows, held column
// by column.
struct APPSERVER_API_EXPORT DataPacket
{
    QVector<ColumnDef> columns;
    PacketRows rows;
    // Empty when these are the last rows; otherwise what fetchNext reads on from.
    QString continuation;

    int columnIndex(const QString& name) const;   // -1 when absent; letter case ignored
};

// A typed input parameter of a fetch.
struct Param
{
    QString name;
    FieldType type = FieldType::Int32;
    QVariant value;   // null when not set
};

enum class ChangeKind : quint8 { Insert, Modify, Delete };

// One changed row of a delta. Values are in the order of the delta's columns.
// Insert: newValues. Delete: oldValues. Modify: oldValues as fetched,
// newValues after the edit, changed[i] true for each column the edit touched.
struct RowChange
{
    ChangeKind kind = ChangeKind::Modify;
    Row oldValues;
    Row newValues;
    QVector<bool> changed;
};

// Changes to apply to one provider, all or nothing.
struct Delta
{
    QVector<ColumnDef> columns;   // as the provider's packet gave them
    QVector<RowChange> changes;
};

// The rows the server wrote, as they now stand (server-given values
// included), in the order of the delta's changes; deleted rows give an
// empty row.
struct ApplyResult
{
    QVector<Row> rows;
};

// An argument of a late-bound method call. By-reference arguments come back
// as the server left them.
struct MethodArg
{
    QVariant value;
    bool byRef = false;
};

struct LoginRequest
{
    QString user;
    QString password;   // never logged nor echoed in any error
    QString alias;   // database alias of the login context
    QString clientVersion;
    QString serverGuid;   // the remote data module asked for
    QString serverName;
};

struct Session
{
    QString token;   // opaque; every later call names it
    QString userCode;
    QString userName;
    QString userType;
};

// A value as text, the way the change history keeps it: null "", strings
// without their trailing blanks, integers plain, numbers with up to 15
// significant digits, date-times "yyyy-MM-dd hh:mm:ss", blobs in hex.
APPSERVER_API_EXPORT QString valueText(const QVariant& v, FieldType type);

// The key of a record as the change history names it, "COD_EMPR=1" or
// "COD_EMPR=1;INF_ANOS=0;...": the names upper case, in the provider's key
// order, each value as valueText gives it. The client builds the same text
// to ask for a record's history.
APPSERVER_API_EXPORT QString recordKeyText(const QStringList& keyNames, const QVariantList& keyValues);

// An error answered by the application server; the text is the one shown to
// the user.
class APPSERVER_API_EXPORT AppServerError : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
    ~AppServerError() override;
};

// The session is unknown or has expired.
class APPSERVER_API_EXPORT SessionError : public AppServerError
{
public:
    using AppServerError::AppServerError;
    ~SessionError() override;
};

// A change refused because another user changed or deleted the row since
// it was read: the client can re-read it and reconcile.
class APPSERVER_API_EXPORT RecordConflictError : public AppServerError
{
public:
    using AppServerError::AppServerError;
    ~RecordConflictError() override;
};

}   // namespace appserver
