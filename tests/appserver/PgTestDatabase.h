#pragma once
#include <QString>
#include <memory>

namespace appserver::store::pg { class PgDb; }

// A database of its own in the private test cluster (VEMORA_TEST_PG), with
// the store's schema, its roles, and optionally the rows of an SQLite store
// copied in; dropped with its roles when the object goes. Whatever uses it
// (a daemon) must have let go of it by then.
class PgTestDatabase
{
public:
    // The cluster's URI, empty when the tests run without one.
    static QString clusterUri();

    PgTestDatabase();
    ~PgTestDatabase();
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;

    // The rows of every table of the SQLite store the PostgreSQL store
    // also has, then the numbering carried on from them.
    void copyFrom(const QString& sqliteFile);

    const QString& name() const { return database_; }
    QString uri() const;                           // as the store's owner
    QString uriAs(const QString& user) const;      // as another login of the cluster

private:
    QString database_;
    std::unique_ptr<appserver::store::pg::PgDb> admin_;
};
