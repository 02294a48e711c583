#include "SessionTable.h"
#include "PasswordHash.h"
#include <algorithm>
#include <chrono>

namespace appserver {

QString SessionTable::add(std::unique_ptr<SessionState> s, qint64 nowMs)
{
    Closed closed;
    std::lock_guard lock(mutex_);
    expire(nowMs, closed);
    int open = 0;
    for (const Entry& e : std::as_const(sessions_))
        open += e.state && e.state->info.userCode == s->info.userCode ? 1 : 0;
    if (open >= maxPerUser_)
        throw AppServerError(QStringLiteral("El usuario %1 ya tiene %2 sesiones abiertas, el máximo permitido; "
                                            "cierre alguna antes de iniciar otra.")
                                 .arg(s->info.userCode)
                                 .arg(open));
    QString token = randomToken();
    sessions_.insert(token, Entry{std::shared_ptr<SessionState>(std::move(s)), nowMs});
    return token;
}

std::shared_ptr<SessionState> SessionTable::use(const QString& token, qint64 nowMs)
{
    Closed closed;   // closed after the lock is released: closing a connection takes a moment
    std::lock_guard lock(mutex_);
    // Sweeping once a second is enough to give back the connections of
    // sessions nobody uses any more.
    if (nowMs - lastSweepMs_ >= 1000 || nowMs < lastSweepMs_) {
        lastSweepMs_ = nowMs;
        expire(nowMs, closed);
    }
    auto it = sessions_.find(token);
    if (it == sessions_.end())
        throw SessionError(QStringLiteral("La sesión no existe o ya terminó; inicie sesión de nuevo."));
    if (!it->state || nowMs - it->lastUsedMs > idleMs_) {
        closed.push_back(std::move(it->state));
        sessions_.erase(it);
        throw SessionError(QStringLiteral("La sesión expiró por inactividad; inicie sesión de nuevo."));
    }
    it->lastUsedMs = nowMs;
    return it->state;
}

void SessionTable::remove(const QString& token)
{
    std::shared_ptr<SessionState> closed;
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(token);
    if (it == sessions_.end())
        return;
    closed = std::move(it->state);
    sessions_.erase(it);
}

int SessionTable::count() const
{
    std::lock_guard lock(mutex_);
    return int(std::count_if(sessions_.cbegin(), sessions_.cend(), [](const Entry& e) { return bool(e.state); }));
}

void SessionTable::expire(qint64 nowMs, Closed& closed)
{
    // An expired session gives back its connection at once; its token is
    // remembered a while longer, so that its owner is told it expired.
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        const qint64 idle = nowMs - it->lastUsedMs;
        if (it->state && idle > idleMs_)
            closed.push_back(std::move(it->state));
        if (!it->state && idle > 2 * idleMs_)
            it = sessions_.erase(it);
        else
            ++it;
    }
}

LoginThrottle::Attempt::~Attempt()
{
    if (throttle_)
        throttle_->settle(user_, Outcome::Failed);
}

void LoginThrottle::Attempt::succeeded()
{
    if (auto* t = std::exchange(throttle_, nullptr))
        t->settle(user_, Outcome::Succeeded);
}

void LoginThrottle::Attempt::withdrawn()
{
    if (auto* t = std::exchange(throttle_, nullptr))
        t->settle(user_, Outcome::Withdrawn);
}

qint64 LoginThrottle::delayAfter(int failures) const
{
    const int doublings = std::min(failures - free_, 20);
    return std::min<qint64>(qint64(first_) << doublings, max_);
}

QString LoginThrottle::waitText()
{
    return QStringLiteral("Demasiados intentos fallidos de inicio de sesión; espere un momento e intente de nuevo.");
}

QString LoginThrottle::busyText()
{
    return QStringLiteral("Servidor ocupado: hay demasiados inicios de sesión a la vez; intente de nuevo en un "
                          "momento.");
}

LoginThrottle::Start LoginThrottle::begin(const QString& user, int waitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    std::unique_lock lock(mutex_);
    for (;;) {
        const qint64 now = clock_();
        // Guessed names must not grow the table without bound: past a size,
        // users whose wait is over and who have no attempt running are
        // forgotten.
        if (state_.size() > 10000)
            for (auto it = state_.begin(); it != state_.end();)
                it = it->checking == 0 && it->until <= now ? state_.erase(it) : std::next(it);
        Failures& f = state_[user];
        if (now < f.until)
            return {};
        // A free attempt, or the one attempt allowed once the wait is over.
        if (f.failed + f.checking < free_ || f.checking == 0) {
            ++f.checking;
            return {Attempt(*this, user), false};
        }
        // Whether this one may go on depends on how those running end.
        if (ended_.wait_until(lock, deadline) == std::cv_status::timeout) {
            Start busy;
            busy.busy = true;
            return busy;
        }
    }
}

void LoginThrottle::settle(const QString& user, Outcome outcome)
{
    {
        std::lock_guard lock(mutex_);
        auto it = state_.find(user);
        if (it == state_.end())
            return;
        Failures& f = *it;
        --f.checking;
        switch (outcome) {
        case Outcome::Failed:
            if (++f.failed >= free_)
                f.until = std::max(f.until, clock_() + delayAfter(f.failed));
            break;
        case Outcome::Succeeded:
            f.failed = 0;
            f.until = 0;
            break;
        case Outcome::Withdrawn: break;
        }
        if (f.failed == 0 && f.checking == 0 && f.until == 0)
            state_.erase(it);
    }
    ended_.notify_all();
}

}   // namespace appserver
