#pragma once
#include "Database.h"
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace appserver {

// Every connection the application server opens to its store: those of its
// own (providers, writes, methods, a provider's query read in parts) and
// those a session's own query text runs on. At most `width` are open at once,
// the idle ones kept for reuse included, and one session holds at most its
// share of them. A call that finds none free waits for one up to its
// deadline (CallDeadline), then is refused as busy. An idle connection is
// checked before it is handed out; a dead one is replaced.
class ConnectionPool
{
public:
    using Connect = std::function<std::unique_ptr<store::Database>()>;
    ConnectionPool(Connect connect, int width, int perSession);

    // The owner of a place: a session, or null for a call before any session.
    using Holder = const void*;

    // A place in the pool for a connection its holder opens and closes
    // itself; free again when it goes.
    class Place
    {
    public:
        Place() = default;
        Place(Place&& o) noexcept : pool_(std::exchange(o.pool_, nullptr)), holder_(o.holder_) {}
        Place& operator=(Place&& o) noexcept;
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        ~Place() { release(); }

    private:
        friend class ConnectionPool;
        Place(ConnectionPool* pool, Holder holder) : pool_(pool), holder_(holder) {}
        void release();
        ConnectionPool* pool_ = nullptr;
        Holder holder_ = nullptr;
    };

    // A connection of the pool's own, back to it (made clean again) when the
    // lease ends.
    class Lease
    {
    public:
        Lease(Lease&& o) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        store::Database& operator*() const { return *db_; }
        store::Database* operator->() const { return db_.get(); }

    private:
        friend class ConnectionPool;
        Lease(ConnectionPool& pool, Holder holder, std::unique_ptr<store::Database> db)
            : pool_(&pool), holder_(holder), db_(std::move(db))
        {}
        ConnectionPool* pool_;
        Holder holder_;
        std::unique_ptr<store::Database> db_;
    };

    Lease take(Holder holder);
    Place reserve(Holder holder);

    int open() const;   // places taken, idle connections included
    int width() const { return width_; }

    static QString busyText();

private:
    // Takes a place for holder, by the deadline, else throws busy. reuse:
    // an idle connection may be handed out instead (it is returned in
    // idle); otherwise one idle is closed when that is what keeps the pool
    // full.
    void acquire(std::unique_lock<std::mutex>& lock, Holder holder, bool reuse, std::unique_ptr<store::Database>& idle);
    void giveBack(Holder holder, std::unique_ptr<store::Database> db);
    void release(Holder holder);
    void countOut(Holder holder);

    const Connect connect_;
    const int width_;
    const int perSession_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    int open_ = 0;
    std::vector<std::unique_ptr<store::Database>> idle_;
    std::map<Holder, int> held_;
};

}   // namespace appserver
