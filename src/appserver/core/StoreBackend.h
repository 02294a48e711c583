#pragma once
#include "AppServerCoreExport.h"
#include "ClientQuery.h"
#include "Database.h"
#include <QSet>
#include <QStringList>
#include <memory>

namespace appserver {

// The store an application server runs on: new connections for its pool,
// and the place where a session's own query text runs. Thread-safe.
class APPSERVER_CORE_EXPORT StoreBackend
{
public:
    virtual ~StoreBackend();
    virtual std::unique_ptr<store::Database> connect() = 0;
    // tables: the client tables, each keyed by the column COD_EMPR.
    virtual std::unique_ptr<ClientQuery> openClientQuery(const QStringList& tables, const QSet<int>& companies,
                                                         int timeLimitMs) = 0;
};

}   // namespace appserver
