/*
 * Gives a test a database of its own inside a running PostgreSQL cluster and removes it
 * afterwards. One administrative connection, held for the object's whole life, creates and drops
 * the database and drops its two roles. Schema and copied rows go in over separate connections
 * opened on the new database's URI.
 */
#include "PgTestDatabase.h"
#include "ColumnTypes.h"
#include "PgDb.h"
#include "PgDatabase.h"
#include "PgMigrations.h"
#include "StoreCopy.h"
#include "SqliteDb.h"
#include <QCoreApplication>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <cstdio>

using namespace appserver;
using appserver::store::pg::PgDb;

QString PgTestDatabase::clusterUri() { return qEnvironmentVariable("VEMORA_TEST_PG"); }

PgTestDatabase::PgTestDatabase(Schema schema, const QString& cluster) : cluster_(cluster)
{
    // The process id separates concurrent test processes and the counter separates objects within
    // one, so names do not clash.
    static std::atomic<int> counter{0};
    database_ = QStringLiteral("vemora_t_%1_%2").arg(QCoreApplication::applicationPid()).arg(counter++);
    admin_ = std::make_unique<PgDb>(cluster_);
    // A database left by an earlier process with the same id is cleared first. The statements go
    // separately because PostgreSQL refuses both inside a transaction block.
    admin_->execScript(QStringLiteral("DROP DATABASE IF EXISTS ") + PgDb::quoteIdentifier(database_));
    admin_->execScript(QStringLiteral("CREATE DATABASE ") + PgDb::quoteIdentifier(database_));
    if (schema == Schema::Current) {
        PgDb owner(uri());
        store::pg::migrate(owner);
    }
}

PgTestDatabase::~PgTestDatabase()
{
    // A closed connection's backend may still be on its way out, and one of
    // another role cannot be made to go; it goes soon by itself.
    for (int i = 0; i < 100; ++i) {
        // Up to 100 looks 50 ms apart, about 5 seconds, since PostgreSQL will not drop a database
        // with sessions on it.
        if (admin_->exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = $1"), {database_})
                .text(0, 0)
            == QLatin1String("0"))
            break;
        QThread::msleep(50);
    }
    try {
        admin_->execScript(QStringLiteral("DROP DATABASE IF EXISTS ") + PgDb::quoteIdentifier(database_));
        // Roles belong to the cluster and go after the database, whose objects may still depend on
        // them.
        for (const QString& role : {queryLogin(), readRole()})
            admin_->execScript(QStringLiteral("DROP ROLE IF EXISTS ") + PgDb::quoteIdentifier(role));
    } catch (const std::exception& e) {
        // Left for the cluster's removal at the end of the run.
        std::fprintf(stderr, "No se pudo borrar la base de datos %s: %s\n", qPrintable(database_), e.what());
    }
}

QString PgTestDatabase::uriAs(const QString& user) const
{
    QUrl url(cluster_);
    url.setPath(QLatin1Char('/') + database_);
    if (!user.isEmpty()) {
        QUrlQuery q(url);
        // An earlier user item would compete with the new one.
        q.removeAllQueryItems(QStringLiteral("user"));
        q.addQueryItem(QStringLiteral("user"), user);
        url.setQuery(q);
    }
    return url.toString();
}

QString PgTestDatabase::uri() const { return uriAs(QString()); }

void PgTestDatabase::copyFrom(const QString& sqliteFile)
{
    store::SqliteDb lite(sqliteFile, store::SqliteDb::Mode::ReadWrite);
    store::pg::PgDatabase pg(uri());
    copyStore(lite, pg);
}
