// The core on the SQLite file of the embedded default (and of a daemon
// serving one).
#include "AppServerCore.h"
#include "ClientQueryConnection.h"
#include "Migrations.h"
#include "SqliteDb.h"
#include "StoreBackend.h"

namespace appserver {

using store::Database;
using store::SqliteDb;

namespace {

// The SQLite file of the embedded default: WAL lets calls read while one
// writes; SQLite itself serialises the writes, a write transaction
// beginning IMMEDIATE and waiting for the lock.
class SqliteBackend final : public StoreBackend
{
public:
    explicit SqliteBackend(const QString& file) : file_(file)
    {
        SqliteDb db(file, SqliteDb::Mode::ReadWrite);
        store::migrate(db);
    }

    std::unique_ptr<Database> connect() override
    {
        return std::make_unique<SqliteDb>(file_, SqliteDb::Mode::ReadWrite);
    }

    std::unique_ptr<ClientQuery> openClientQuery(const QStringList& tables, const QSet<int>& companies,
                                                 int timeLimitMs) override
    {
        return std::make_unique<ClientQueryConnection>(file_, tables, companies, timeLimitMs);
    }

private:
    const QString file_;
};

}   // namespace

std::shared_ptr<IAppServer> createLocalAppServer(const QString& sqliteFile, const ServerOptions& options)
{
    return createAppServer(std::make_shared<SqliteBackend>(sqliteFile), options);
}

}   // namespace appserver
