/*
 * Shares a bounded number of store connections among concurrent callers, either as leases that
 * come back for reuse or as bare places for connections the holder opens itself. Both go through
 * one wait that settles the counts under the mutex, while connecting, liveness checks and recovery
 * run outside it. The open count covers idle, leased and reserved places alike. Leases and places
 * must end before the pool does, because their destructors call back into it.
 */
#include "ConnectionPool.h"
#include "AppServerTypes.h"
#include "CallDeadline.h"
#include <algorithm>

namespace appserver {

using store::Database;

namespace {
// How long a caller outside any call of the daemon (in process) waits.
constexpr std::chrono::seconds kWaitOutsideACall{30};
}

ConnectionPool::ConnectionPool(Connect connect, int width, int perSession)
    : connect_(std::move(connect)), width_(std::max(width, 2)), perSession_(std::max(perSession, 1))
{
    idle_.push_back(connect_());   // a store that cannot be reached fails here, at once
    open_ = 1;
}

QString ConnectionPool::busyText()
{
    return QStringLiteral("Servidor ocupado: no queda ninguna conexión libre con la base de datos; intente de nuevo "
                          "en un momento.");
}

ConnectionPool::Place& ConnectionPool::Place::operator=(Place&& o) noexcept
{
    if (this != &o) {
        // The place already held goes back first; overwriting pool_ would leave it counted for
        // good.
        release();
        pool_ = std::exchange(o.pool_, nullptr);
        holder_ = o.holder_;
    }
    return *this;
}

void ConnectionPool::Place::release()
{
    // Clearing pool_ makes a second release, or one on a moved-from place, do nothing.
    if (auto* pool = std::exchange(pool_, nullptr))
        pool->release(holder_);
}

ConnectionPool::Lease::~Lease()
{
    if (db_)
        pool_->giveBack(holder_, std::move(db_));
}

void ConnectionPool::acquire(std::unique_lock<std::mutex>& lock, Holder holder, bool reuse,
                             std::unique_ptr<Database>& idle)
{
    // Fixed once, so that wake-ups that find nothing don't lengthen the wait.
    const auto deadline = CallDeadline::within(kWaitOutsideACall);
    for (;;) {
        const auto held = holder ? held_.find(holder) : held_.end();
        if (held == held_.end() || held->second < perSession_) {
            // With width 4, four open and one idle, reserve takes the idle one out and inherits
            // its place, so open_ stays 4; with three open it leaves the idle one and counts a
            // fourth.
            const bool take = (reuse || open_ >= width_) && !idle_.empty();
            if (take || open_ < width_) {
                if (take) {
                    idle = std::move(idle_.back());
                    idle_.pop_back();
                } else {
                    ++open_;
                }
                if (holder)
                    ++held_[holder];
                return;
            }
        }
        if (freed_.wait_until(lock, deadline) == std::cv_status::timeout && CallDeadline::Clock::now() >= deadline)
            throw AppServerError(busyText());
    }
}

ConnectionPool::Lease ConnectionPool::take(Holder holder)
{
    std::unique_ptr<Database> db;
    {
        std::unique_lock lock(mutex_);
        acquire(lock, holder, true, db);
    }
    // One the store closed while it was idle (its server restarted, the
    // backend terminated) would fail the call it is given to.
    if (db && !db->isAlive())
        db.reset();
    // The place is already counted, so a replacement leaves open_ alone and a failed connect must
    // give the place back.
    if (!db) {
        try {
            db = connect_();
        } catch (...) {
            release(holder);
            throw;
        }
    }
    return Lease(*this, holder, std::move(db));
}

ConnectionPool::Place ConnectionPool::reserve(Holder holder)
{
    std::unique_ptr<Database> closed;   // an idle one that gives up its place, closed outside the lock
    {
        std::unique_lock lock(mutex_);
        acquire(lock, holder, false, closed);
    }
    return Place(this, holder);
}

void ConnectionPool::countOut(Holder holder)
{
    if (!holder)
        return;
    const auto it = held_.find(holder);
    if (it != held_.end() && --it->second <= 0)
        held_.erase(it);
}

void ConnectionPool::giveBack(Holder holder, std::unique_ptr<Database> db)
{
    const bool clean = db->recover();
    {
        std::lock_guard lock(mutex_);
        countOut(holder);
        if (clean)
            idle_.push_back(std::move(db));
        else
            --open_;   // not to be trusted again: closed
    }
    // Wakes every waiter: a single one woken might be at its session's share and unable to use the
    // place.
    freed_.notify_all();
}

void ConnectionPool::release(Holder holder)
{
    {
        std::lock_guard lock(mutex_);
        countOut(holder);
        --open_;
    }
    freed_.notify_all();
}

int ConnectionPool::open() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

}   // namespace appserver
