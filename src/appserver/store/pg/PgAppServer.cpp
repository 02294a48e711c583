/*
 * Connects the application server core to PostgreSQL through a backend that hands out one kind of
 * connection for the store and another for client queries. Building the backend opens the database
 * once, migrates it if needed and settles the query login and read role, so createPgAppServer
 * throws before any server exists if one of these steps fails. The login checks stand apart from
 * this and open connections of their own.
 */
#include "PgAppServer.h"
#include "PgClientQuery.h"
#include "PgDatabase.h"
#include "PgMigrations.h"
#include "StoreBackend.h"
#include <QUrl>
#include <QUrlQuery>

namespace appserver::store::pg {

namespace {

class PgBackend final : public StoreBackend
{
public:
    PgBackend(const QString& uri, const PgServeOptions& options) : uri_(uri)
    {
        PgDb db(uri);
        // A database that is already current is left alone, so a login that could not migrate it
        // can still serve.
        if (schemaVersion(db) < latestSchemaVersion() || !accessRulesCurrent(db))
            migrate(db);
        // The defaults follow the name the server reports, not the URI's text: on a database
        // tienda they are the login tienda_guardia and the role tienda_consulta.
        const QString database = db.exec(QStringLiteral("SELECT current_database()")).text(0, 0);
        queryUri_ = options.queryLoginUri.isEmpty() ? withUser(uri, database + QStringLiteral("_guardia"))
                                                    : options.queryLoginUri;
        readRole_ = options.readRole.isEmpty() ? database + QStringLiteral("_consulta") : options.readRole;
    }

    std::unique_ptr<Database> connect() override { return std::make_unique<PgDatabase>(uri_); }

    std::unique_ptr<ClientQuery> openClientQuery(const QStringList&, const QSet<int>& companies,
                                                 int timeLimitMs) override
    {
        // The other limits keep their defaults. The login is not tried here: PgClientQuery
        // connects on its first query.
        ClientQueryLimits limits;
        limits.timeLimitMs = timeLimitMs;
        return std::make_unique<PgClientQuery>(queryUri_, readRole_, companies, limits);
    }

private:
    const QString uri_;
    QString queryUri_;
    QString readRole_;
};

}   // namespace

namespace {

bool carriesPassword(const QString& uri)
{
    const QUrl url(uri);
    return !url.password().isEmpty() || QUrlQuery(url).hasQueryItem(QStringLiteral("password"));
}

// Connects to ask the server, so a login that cannot connect throws instead of giving a warning.
bool bypassesRowSecurity(const QString& uri)
{
    PgDb db(uri);
    return db.exec(QStringLiteral("SELECT rolsuper OR rolbypassrls FROM pg_roles WHERE rolname = current_user"))
               .text(0, 0)
           == QLatin1String("t");
}

}   // namespace

QStringList loginWarnings(const QString& uri, const QString& queryLoginUri)
{
    QStringList warnings;
    for (const auto& [option, login] : {std::pair{"--store", uri}, std::pair{"--query-store", queryLoginUri}}) {
        // An empty query login is skipped, so the one derived from the store's URI is not checked.
        if (login.isEmpty())
            continue;
        if (carriesPassword(login))
            warnings << QStringLiteral("Aviso: la contraseña escrita en %1 se ve en la lista de procesos; déjela "
                                       "en el archivo de contraseñas de libpq (~/.pgpass) o en PGPASSWORD.")
                            .arg(QLatin1String(option));
        if (bypassesRowSecurity(login))
            warnings << QStringLiteral("Aviso: el usuario de %1 es superusuario de PostgreSQL o tiene BYPASSRLS: la "
                                       "seguridad por filas no lo limita a las empresas de cada sesión; use el dueño "
                                       "de la base de datos sin esos privilegios.")
                            .arg(QLatin1String(option));
    }
    return warnings;
}

QString withUser(const QString& uri, const QString& user)
{
    QUrl url(uri);
    url.setUserName(QString());
    url.setPassword(QString());
    QUrlQuery q(url);
    q.removeAllQueryItems(QStringLiteral("user"));
    q.removeAllQueryItems(QStringLiteral("password"));
    q.addQueryItem(QStringLiteral("user"), user);
    url.setQuery(q);
    return url.toString();
}

std::shared_ptr<IAppServer> createPgAppServer(const QString& uri, const PgServeOptions& pg,
                                              const ServerOptions& options)
{
    return createAppServer(std::make_shared<PgBackend>(uri, pg), options);
}

}   // namespace appserver::store::pg
