#pragma once
#include "AppServerCore.h"
#include "StoreAdmin.h"
#include <QString>
#include <memory>

namespace appserver::store {
class Database;
}

namespace appserver::admin {

// A store named by its URI: sqlite:FILE, or postgresql://... (also
// postgres://), as libpq reads it.
class StoreUri
{
public:
    // Throws UsageError for a URI that names no store this program speaks.
    explicit StoreUri(const QString& uri);

    const QString& text() const { return uri_; }
    // The URI as a message shows it: without a password, in the URI or in
    // its query.
    QString shown() const;
    bool isPostgres() const { return postgres_; }
    const QString& sqliteFile() const { return file_; }   // empty on PostgreSQL
    // Whether the store is there to be opened: an SQLite file must exist
    // (a typing error must not make a new, empty store); a PostgreSQL
    // database is asked when it is opened.
    bool exists() const;
    void requireExists() const;   // throws InputError when it does not

    enum Access { ReadWrite, ReadOnly };
    // A connection, making an SQLite file that is missing.
    std::unique_ptr<store::Database> open() const;
    // A connection to a store that must be there already.
    std::unique_ptr<store::Database> openExisting(Access access = ReadWrite) const;
    StoreAdmin admin() const;
    // Before a password hash is written: an SQLite store readable by its
    // owner only, whatever mode it had.
    void restrictToOwner() const;
    // The application server core on the store; on PostgreSQL, client
    // queries log in as queryLoginUri (empty: the store's own URI with the
    // user DATABASE_guardia).
    std::shared_ptr<IAppServer> appServer(const ServerOptions& options, const QString& queryLoginUri = {}) const;

private:
    QString uri_;
    QString file_;
    bool postgres_ = false;
};

}   // namespace appserver::admin
