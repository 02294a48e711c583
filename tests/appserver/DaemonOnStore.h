#pragma once
#include "AppServerDaemon.h"
#include "AppServerFixture.h"
#include "GrpcAppServerClient.h"
#include "PgTestDatabase.h"
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>
#include <string>

// The fixture's store served by a real `vemora-appserver serve`: on SQLite,
// or with the parameter "Postgres" on the same rows copied into the tests'
// PostgreSQL cluster (skipped without one). The daemon is made, not started.
class DaemonOnStoreTest : public AppServerTest, public ::testing::WithParamInterface<std::string>
{
protected:
    void SetUp() override
    {
        AppServerTest::SetUp();
        store = "sqlite:" + file;
        if (GetParam() == "Postgres") {
            SKIP_WITHOUT_PG_CLUSTER();
            pg = std::make_unique<PgTestDatabase>();
            pg->copyFrom(file);
            store = pg->uri();
        }
        daemon = std::make_unique<AppServerDaemon>(store);
    }

    // The host's own client on the daemon, every call bounded.
    std::shared_ptr<appserver::IAppServer> client(int timeoutMs = 20000) const
    {
        appserver::GrpcClientOptions o;
        o.callTimeoutMs = timeoutMs;
        return std::make_shared<appserver::GrpcAppServerClient>(daemon->address(), o);
    }

    QString store;
    std::unique_ptr<PgTestDatabase> pg;   // outlives the daemon on it
    std::unique_ptr<AppServerDaemon> daemon;
};

// A size of a process from /proc/PID/status (VmRSS now, VmHWM at its peak),
// in kB; 0 when it cannot be read.
inline qint64 processStatusKb(qint64 pid, const QString& field = QStringLiteral("VmRSS"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpression kb(field + QStringLiteral(":\\s*(\\d+)"));
    return kb.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}
