#include "QueryWatchdog.h"
#include <sqlite3.h>
#include <system_error>

namespace appserver {

QueryWatchdog& QueryWatchdog::instance()
{
    static QueryWatchdog dog;
    return dog;
}

QueryWatchdog::~QueryWatchdog()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Joined here, so the thread never outlives the library's code.
    if (thread_.joinable())
        thread_.join();
}

std::uint64_t QueryWatchdog::arm(sqlite3* db, Clock::time_point deadline)
{
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to be had (memory, process limits): the statement
            // still has its progress handler, and the next watch tries again.
        }
    }
    const std::uint64_t id = next_++;
    entries_.emplace(id, Entry{db, deadline});
    changed_.notify_all();
    return id;
}

void QueryWatchdog::disarm(std::uint64_t id)
{
    // Under the lock: an interrupt being sent finishes before the caller
    // goes on (and perhaps closes the connection).
    std::lock_guard lock(mutex_);
    entries_.erase(id);
}

void QueryWatchdog::run()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Few statements run at once, so a scan for the nearest deadline
        // costs less than keeping a second ordering.
        Clock::time_point next = Clock::time_point::max();
        const Clock::time_point now = Clock::now();
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second.deadline <= now) {
                sqlite3_interrupt(it->second.db);
                it = entries_.erase(it);
            } else {
                next = std::min(next, it->second.deadline);
                ++it;
            }
        }
        if (next == Clock::time_point::max())
            changed_.wait(lock);
        else
            changed_.wait_until(lock, next);
    }
}

QueryWatchdog::Watch::Watch(QueryWatchdog& dog, sqlite3* db, Clock::time_point deadline)
    : dog_(dog), id_(dog.arm(db, deadline))
{}

QueryWatchdog::Watch::~Watch() { dog_.disarm(id_); }

}   // namespace appserver
