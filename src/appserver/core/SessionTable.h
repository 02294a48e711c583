#pragma once
#include "ClientQueryConnection.h"
#include "RemoteDataModule.h"
#include <QHash>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace appserver {

struct SessionState
{
    SessionInfo info;
    std::shared_ptr<const RemoteDataModule> module;
    QString clientVersion;
    std::unique_ptr<ClientQueryConnection> clientQueries;   // opened on first use
    // A session answers one call at a time: its info and its query
    // connection are its own, so other sessions never wait for it.
    std::mutex busy;
};

// Open sessions by token, safe to use from several threads. A session idle
// for longer than the timeout is gone at the next call of any session; one
// user has at most a given number open at once.
class SessionTable
{
public:
    SessionTable(qint64 idleTimeoutMs, int maxPerUser) : idleMs_(idleTimeoutMs), maxPerUser_(maxPerUser) {}

    // AppServerError when the session's user already has the most allowed.
    QString add(std::unique_ptr<SessionState> s, qint64 nowMs);
    // SessionError when unknown or expired. The session stays alive while
    // the caller holds it, even if it is closed meanwhile.
    std::shared_ptr<SessionState> use(const QString& token, qint64 nowMs);
    void remove(const QString& token);
    int count() const;

private:
    struct Entry
    {
        std::shared_ptr<SessionState> state;
        qint64 lastUsedMs = 0;
    };
    using Closed = std::vector<std::shared_ptr<SessionState>>;
    void expire(qint64 nowMs, Closed& closed);

    const qint64 idleMs_;
    const int maxPerUser_;
    mutable std::mutex mutex_;
    QHash<QString, Entry> sessions_;
    qint64 lastSweepMs_ = 0;
};

// Slows down guessing: after some failures for one user name, each further
// attempt must wait, longer with every failure. An attempt is counted when
// it starts, before the password is checked, so that attempts made at the
// same moment cannot all pass before the first of them has failed. Safe to
// use from several threads.
class LoginThrottle
{
public:
    LoginThrottle(int freeFailures, int firstDelayMs, int maxDelayMs)
        : free_(freeFailures), first_(firstDelayMs), max_(maxDelayMs) {}

    // One attempt of a user, counted as a failure unless it is said to have
    // succeeded or never to have run.
    class Attempt
    {
    public:
        Attempt(LoginThrottle& t, QString user) : throttle_(&t), user_(std::move(user)) {}
        Attempt(Attempt&& o) noexcept : throttle_(std::exchange(o.throttle_, nullptr)), user_(std::move(o.user_)) {}
        Attempt(const Attempt&) = delete;
        Attempt& operator=(const Attempt&) = delete;
        ~Attempt();
        void succeeded();   // the user's earlier failures are forgiven
        void withdrawn();   // the password was never checked

    private:
        LoginThrottle* throttle_;
        QString user_;
    };

    // The attempt, or nothing when the user must wait first.
    std::optional<Attempt> begin(const QString& user, qint64 nowMs);

private:
    enum class Outcome { Failed, Succeeded, Withdrawn };
    void settle(const QString& user, Outcome outcome);
    qint64 delayAfter(int failures) const;

    struct Failures
    {
        int count = 0;      // failed attempts and those still being checked
        int checking = 0;   // of those, still being checked
        qint64 until = 0;
    };
    const int free_, first_, max_;
    std::mutex mutex_;
    QHash<QString, Failures> state_;
};

} // namespace appserver
