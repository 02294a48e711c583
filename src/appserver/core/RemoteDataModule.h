#pragma once
#include "AppServerTypes.h"
#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>

namespace appserver {

namespace store {
class Database;
}

// Where a placeholder of a provider's own query takes its value from.
struct ParamSource
{
    QString clientParam;   // a parameter of the fetch, by name
    bool sessionUser = false;   // or the session's user code
};

struct SessionInfo
{
    QString userCode;
    QString userName;
    QString userType;
    QSet<int> companies;
    QByteArray passwordDigest;
};

// What a value the server gives a written row is computed from.
struct WriteContext
{
    store::Database& db;
    const SessionInfo& session;
};

using ServerValue = std::function<QVariant(const WriteContext&)>;

// A row about to be written, as it will be stored: a value by column name
// (upper case; null when the table has no such column).
using RowValue = std::function<QVariant(const QString& column)>;
// Refuses a row no client may store by throwing AppServerError with the
// text the user reads.
using RowRule = std::function<void(const RowValue& value)>;

// A table whose rows hang from a provider's row through columns of the same
// names: while it holds any, the provider's row is not deleted.
struct DetailTable
{
    QString table;
    QStringList linkColumns;
    QString refusal;   // the text of the refused delete
};

// A provider: the query that feeds a client dataset and, when it has a
// table, where that dataset's changes are written.
struct ProviderDef
{
    QString name;
    bool clientText = false;   // runs the client's query text (read only, guarded)
    QString sql;   // the provider's own query, '?' placeholders
    QVector<ParamSource> params;   // one per placeholder, in order
    QString companyParam;   // the fetch parameter checked against the grants
    QString table;   // the table the columns describe (upper case)
    bool updatable = false;   // changes are applied to table
    bool companyKeyed = false;   // table rows belong to COD_EMPR's company
    QSet<QString> writtenOnly;   // columns written but never compared
    // Columns the server gives on insert (the client never sends them).
    QHash<QString, ServerValue> serverGiven;
    // Columns the server writes on insert and on every modification,
    // whatever the client sent (who and when, from the session and the
    // server's clock).
    QHash<QString, ServerValue> serverStamped;
    QVector<DetailTable> details;
    bool logged = false;   // each change is kept in the change history
    // Checked on every inserted and modified row, after the required values.
    RowRule rowRule;
    // How a clerk reads the table in a refused change: what a row is ("un
    // rango") and the columns' labels (by upper-case name; a column without
    // one is named as it is). A duplicate row is told by the labelled key
    // columns. Without a record name the texts name the table.
    QString recordName;
    QHash<QString, QString> labels;

    // How a column of table takes part in updates. The packet and the
    // writer both ask here, so that what a client is told is what is written.
    ProviderRole roleOf(const QString& column, bool isKey) const
    {
        const QString upper = column.toUpper();
        if (serverGiven.contains(upper) || serverStamped.contains(upper))
            return ProviderRole::NotSent;
        if (isKey)
            return ProviderRole::Key;
        if (writtenOnly.contains(upper))
            return ProviderRole::WrittenOnly;
        return ProviderRole::WrittenCompared;
    }
};

class LoginThrottle;

struct MethodContext
{
    store::Database& db;
    const SessionInfo& session;
    // A method that checks the session's password counts its attempts
    // here, as a login does.
    LoginThrottle* throttle = nullptr;
    int throttleWaitMs = 0;
};

using Method = std::function<QVariant(MethodContext&, QVector<MethodArg>&)>;

// What a remote data module offers: its providers and its late-bound methods.
struct RemoteDataModule
{
    QString serverGuid;
    QString serverName;
    QHash<QString, ProviderDef> providers;   // by lower-case name
    QHash<QString, Method> methods;   // by lower-case name
    QStringList clientTables;   // what client query text may read

    void addProvider(ProviderDef p) { providers.insert(p.name.toLower(), std::move(p)); }
    void addMethod(const QString& name, Method m) { methods.insert(name.toLower(), std::move(m)); }
    const ProviderDef* provider(const QString& name) const;
    const Method* method(const QString& name) const;
};

}   // namespace appserver
