#pragma once
#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace appserver::store::pg {
class PgDb;
}

// A database of its own in the private test cluster (VEMORA_TEST_PG, or
// another), with the store's schema and its roles unless asked for an empty
// one, and optionally the rows of an SQLite store copied in; dropped with
// its roles when the object goes. Whatever uses it
// (a daemon) must have let go of it by then.
class PgTestDatabase
{
public:
    // The cluster's URI, empty when the tests run without one.
    static QString clusterUri();

    enum class Schema { Current, None };
    explicit PgTestDatabase(Schema schema = Schema::Current, const QString& cluster = clusterUri());
    ~PgTestDatabase();
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;

    // The rows of every table of the SQLite store the PostgreSQL store
    // also has, then the numbering carried on from them.
    void copyFrom(const QString& sqliteFile);

    const QString& name() const { return database_; }
    // The roles the store makes when none are named: NAME_consulta, NAME_guardia.
    QString readRole() const { return database_ + QStringLiteral("_consulta"); }
    QString queryLogin() const { return database_ + QStringLiteral("_guardia"); }
    QString uri() const;   // as the store's owner
    QString uriAs(const QString& user) const;   // as another login of the cluster

private:
    QString cluster_;
    QString database_;
    std::unique_ptr<appserver::store::pg::PgDb> admin_;
};

// Skips the test, from its body or its SetUp, when the tests run without a
// PostgreSQL cluster.
#define SKIP_WITHOUT_PG_CLUSTER()                                                                                      \
    do {                                                                                                               \
        if (PgTestDatabase::clusterUri().isEmpty())                                                                    \
            GTEST_SKIP() << "VEMORA_TEST_PG está vacía: no hay un PostgreSQL de pruebas (scripts/test lo arranca).";   \
    } while (0)
