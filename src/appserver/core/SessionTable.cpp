#include "SessionTable.h"
#include "PasswordHash.h"

namespace appserver {

QString SessionTable::add(std::unique_ptr<SessionState> s, qint64 nowMs)
{
    expire(nowMs);
    s->lastUsedMs = nowMs;
    QString token = randomToken();
    sessions_.insert(token, std::shared_ptr<SessionState>(std::move(s)));
    return token;
}

SessionState& SessionTable::use(const QString& token, qint64 nowMs)
{
    auto it = sessions_.find(token);
    if (it == sessions_.end())
        throw SessionError(QStringLiteral("La sesión no existe o ya terminó; inicie sesión de nuevo."));
    if (nowMs - (*it)->lastUsedMs > idleMs_) {
        sessions_.erase(it);
        throw SessionError(QStringLiteral("La sesión expiró por inactividad; inicie sesión de nuevo."));
    }
    (*it)->lastUsedMs = nowMs;
    return **it;
}

void SessionTable::remove(const QString& token)
{
    sessions_.remove(token);
}

void SessionTable::expire(qint64 nowMs)
{
    for (auto it = sessions_.begin(); it != sessions_.end();)
        it = nowMs - (*it)->lastUsedMs > idleMs_ ? sessions_.erase(it) : std::next(it);
}

bool LoginThrottle::mustWait(const QString& user, qint64 nowMs) const
{
    auto it = state_.constFind(user);
    return it != state_.constEnd() && nowMs < it->until;
}

void LoginThrottle::failed(const QString& user, qint64 nowMs)
{
    // Guessed names must not grow the table without bound: past a size,
    // users whose wait is over are forgotten.
    if (state_.size() > 10000)
        for (auto it = state_.begin(); it != state_.end();)
            it = it->until <= nowMs ? state_.erase(it) : std::next(it);
    Failures& f = state_[user];
    ++f.count;
    if (f.count >= free_) {
        const int doublings = std::min(f.count - free_, 20);
        f.until = nowMs + std::min<qint64>(qint64(first_) << doublings, max_);
    }
}

} // namespace appserver
