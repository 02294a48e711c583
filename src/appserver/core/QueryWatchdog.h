#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

struct sqlite3;

namespace appserver {

// One thread for the whole process that interrupts a connection when the
// deadline of the statement running on it is over. The progress handler
// only looks at the clock between instructions, and one instruction (instr,
// replace, LIKE on a long value) can run far past it; an interrupt from
// outside stops the statement at its next instruction all the same.
class QueryWatchdog
{
public:
    using Clock = std::chrono::steady_clock;

    static QueryWatchdog& instance();
    ~QueryWatchdog();
    QueryWatchdog(const QueryWatchdog&) = delete;
    QueryWatchdog& operator=(const QueryWatchdog&) = delete;

    // Until the watch ends, db is interrupted at the deadline. Once it has
    // ended no interrupt reaches db any more, so the connection may close.
    class Watch
    {
    public:
        Watch(QueryWatchdog& dog, sqlite3* db, Clock::time_point deadline);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        QueryWatchdog& dog_;
        std::uint64_t id_;
    };

private:
    QueryWatchdog() = default;
    std::uint64_t arm(sqlite3* db, Clock::time_point deadline);
    void disarm(std::uint64_t id);
    void run();

    struct Entry
    {
        sqlite3* db;
        Clock::time_point deadline;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::uint64_t, Entry> entries_;   // by id, in arming order
    std::uint64_t next_ = 1;
    bool stopping_ = false;
    std::thread thread_;   // started with the first watch
};

}   // namespace appserver
