/*
 * Turns a store URI into an open database, an administration object or an application server. The
 * constructor settles the kind of store once, by the prefix, and the other methods branch on that.
 * Only SQLite has a file to look for, so the checks of existence and the owner restriction do
 * nothing for PostgreSQL.
 */
#include "StoreUri.h"
#include "CommandLine.h"
#include "PgAppServer.h"
#include "PgDatabase.h"
#include "SqliteDb.h"
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

namespace appserver::admin {

namespace {
// A store's URI as it may be shown: without the password of its user part
// or of its query; one that does not parse is shown by its scheme alone.
QString withoutPassword(const QString& uri)
{
    QUrl url(uri);
    if (!url.isValid())
        return uri.section(QLatin1Char(':'), 0, 0) + QStringLiteral(":…");
    url.setPassword(QString());
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("password"));
    url.setQuery(query);
    return url.toString();
}
}   // namespace

StoreUri::StoreUri(const QString& uri) : uri_(uri)
{
    // The prefix must match in lower case. For PostgreSQL the whole URI is kept and file_ stays
    // empty.
    postgres_ = uri.startsWith(QLatin1String("postgresql://")) || uri.startsWith(QLatin1String("postgres://"));
    if (postgres_)
        return;
    // "sqlite:" is 7 characters long, so a URI of that size names no file; "sqlite:a" is the
    // shortest taken and gives the file "a".
    if (!uri.startsWith(QLatin1String("sqlite:")) || uri.size() <= 7)
        throw UsageError(QStringLiteral("Almacén no admitido: %1 (use sqlite:ARCHIVO o postgresql://...).")
                             .arg(withoutPassword(uri)));
    file_ = uri.mid(7);
}

QString StoreUri::shown() const { return postgres_ ? withoutPassword(uri_) : uri_; }

// A PostgreSQL store counts as existing without being asked.
bool StoreUri::exists() const { return postgres_ || QFileInfo(file_).isFile(); }

void StoreUri::requireExists() const
{
    // Reached only for SQLite, so file_ is set and can be named in the message.
    if (!exists())
        throw InputError(QStringLiteral("El almacén %1 no existe; créelo con vemora-appserver init.").arg(file_));
}

std::unique_ptr<store::Database> StoreUri::openExisting(Access access) const
{
    requireExists();
    // Read-only access makes a difference for SQLite alone; PostgreSQL is opened the same way for
    // either.
    if (postgres_ || access == ReadWrite)
        return open();
    return std::make_unique<store::SqliteDb>(file_, store::SqliteDb::Mode::ReadOnly);
}

// Does not ask whether the store exists; callers that need one already there go through
// openExisting or requireExists.
std::unique_ptr<store::Database> StoreUri::open() const
{
    if (postgres_)
        return std::make_unique<store::pg::PgDatabase>(uri_);
    return std::make_unique<store::SqliteDb>(file_, store::SqliteDb::Mode::ReadWrite);
}

StoreAdmin StoreUri::admin() const { return StoreAdmin(open()); }

void StoreUri::restrictToOwner() const
{
    if (!postgres_)
        store::SqliteDb::restrictToOwner(file_);
}

std::shared_ptr<IAppServer> StoreUri::appServer(const ServerOptions& options, const QString& queryLoginUri) const
{
    // queryLoginUri has no use for SQLite and is dropped here; serve refuses --query-store with
    // such a store beforehand.
    if (!postgres_)
        return createLocalAppServer(file_, options);
    store::pg::PgServeOptions pg;
    pg.queryLoginUri = queryLoginUri;
    return store::pg::createPgAppServer(uri_, pg, options);
}

}   // namespace appserver::admin
