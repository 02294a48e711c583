#pragma once
#include "AppServerCore.h"
#include <QString>
#include <QStringList>
#include <memory>

namespace appserver::store::pg {

struct PgServeOptions
{
    // The connection of the client queries: a login that owns nothing
    // (DATABASE_guardia). Empty: the store's URI with that user instead of
    // its own (its password, if any, from libpq's password file).
    QString queryLoginUri;
    QString readRole;   // empty: DATABASE_consulta
};

// The application server core on a PostgreSQL database. The store's login
// works under the tables' row-level security like any other; the schema is
// brought up to date when it is behind (which needs its owner).
std::shared_ptr<IAppServer> createPgAppServer(const QString& uri, const PgServeOptions& pg = {},
                                              const ServerOptions& options = {});

// What an operator should hear before serving on these logins: a password
// written in a URI (visible in the process list) and a login that
// row-level security does not bind (a superuser, BYPASSRLS). One text each.
QStringList loginWarnings(const QString& uri, const QString& queryLoginUri);

// uri with its user set to user (and no password of its own).
QString withUser(const QString& uri, const QString& user);

}   // namespace appserver::store::pg
