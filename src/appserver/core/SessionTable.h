#pragma once
#include "ClientQuery.h"
#include "RemoteDataModule.h"
#include <QHash>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace appserver {

struct SessionState
{
    SessionInfo info;
    // The store's counter of the user's grant changes when info.companies
    // was read: while it stays, the grants are the same.
    qint64 grantsChange = -1;
    std::shared_ptr<const RemoteDataModule> module;
    QString clientVersion;
    std::unique_ptr<ClientQuery> clientQueries;   // opened on first use
    // Results the client reads in parts, by continuation. Each keeps its
    // own connection and statement open until its last rows, its close,
    // its idle time or the session's end.
    struct OpenFetch
    {
        std::shared_ptr<void> connection;   // what the cursor reads through
        std::unique_ptr<FetchCursor> cursor;
        qint64 lastUseMs = 0;
    };
    std::map<QString, OpenFetch> fetches;
    quint64 fetchesOpened = 0;
    // A session answers one call at a time: its info and its query
    // connection are its own, so other sessions never wait for it.
    std::timed_mutex busy;
};

// Open sessions by token, safe to use from several threads. A session idle
// for longer than the timeout is closed, with its connections, at the next
// call of any session (looked for at most once a second); one user has at
// most a given number open at once.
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
// attempt must wait, longer with every failure. Attempts of one user that
// could still be free ones are taken at the moment they start, before the
// password is checked: beyond the free attempts left, a further attempt
// waits for those running to end, so that guesses sent at the same moment
// cannot all pass before the first of them has failed, while logins that
// succeed at the same moment all go on. Safe to use from several threads.
class LoginThrottle
{
public:
    LoginThrottle(int freeFailures, int firstDelayMs, int maxDelayMs, std::function<qint64()> clock)
        : free_(freeFailures), first_(firstDelayMs), max_(maxDelayMs), clock_(std::move(clock))
    {}

    // One attempt of a user, counted as a failure unless it is said to have
    // succeeded or never to have checked the password.
    class Attempt
    {
    public:
        Attempt(LoginThrottle& t, QString user) : throttle_(&t), user_(std::move(user)) {}
        Attempt(Attempt&& o) noexcept : throttle_(std::exchange(o.throttle_, nullptr)), user_(std::move(o.user_)) {}
        Attempt(const Attempt&) = delete;
        Attempt& operator=(const Attempt&) = delete;
        Attempt& operator=(Attempt&&) = delete;
        ~Attempt();
        void succeeded();   // the user's earlier failures are forgiven
        void withdrawn();   // the password was never checked

    private:
        LoginThrottle* throttle_;
        QString user_;
    };

    struct Start
    {
        std::optional<Attempt> attempt;   // empty when refused:
        bool busy = false;   // the attempts running did not end within the wait; else the user must wait
    };
    Start begin(const QString& user, int waitMs);

    static QString waitText();   // the refusal of an attempt that must wait
    static QString busyText();   // of one that found the attempts running too long

private:
    enum class Outcome { Failed, Succeeded, Withdrawn };
    void settle(const QString& user, Outcome outcome);
    qint64 delayAfter(int failures) const;

    struct Failures
    {
        int failed = 0;
        int checking = 0;   // attempts started and not yet ended
        qint64 until = 0;   // no attempt before this time
    };
    const int free_, first_, max_;
    const std::function<qint64()> clock_;
    std::mutex mutex_;
    std::condition_variable ended_;
    QHash<QString, Failures> state_;
};

}   // namespace appserver
