#pragma once
#include "ClientQueryConnection.h"
#include "RemoteDataModule.h"
#include <QHash>
#include <memory>

namespace appserver {

struct SessionState
{
    SessionInfo info;
    std::shared_ptr<const RemoteDataModule> module;
    QString clientVersion;
    qint64 lastUsedMs = 0;
    std::unique_ptr<ClientQueryConnection> clientQueries;   // opened on first use
};

// Open sessions by token; a session idle for longer than the timeout is
// gone at its next use.
class SessionTable
{
public:
    explicit SessionTable(qint64 idleTimeoutMs) : idleMs_(idleTimeoutMs) {}

    QString add(std::unique_ptr<SessionState> s, qint64 nowMs);
    SessionState& use(const QString& token, qint64 nowMs);   // SessionError when unknown or expired
    void remove(const QString& token);
    void expire(qint64 nowMs);
    int count() const { return int(sessions_.size()); }

private:
    qint64 idleMs_;
    QHash<QString, std::shared_ptr<SessionState>> sessions_;
};

// Slows down guessing: after some failures for one user name, each further
// attempt must wait, longer with every failure.
class LoginThrottle
{
public:
    LoginThrottle(int freeFailures, int firstDelayMs, int maxDelayMs)
        : free_(freeFailures), first_(firstDelayMs), max_(maxDelayMs) {}

    bool mustWait(const QString& user, qint64 nowMs) const;
    void failed(const QString& user, qint64 nowMs);
    void succeeded(const QString& user) { state_.remove(user); }

private:
    struct Failures { int count = 0; qint64 until = 0; };
    int free_, first_, max_;
    QHash<QString, Failures> state_;
};

} // namespace appserver
