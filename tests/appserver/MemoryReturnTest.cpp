#include "MemoryReturn.h"
#include <QDeadlineTimer>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using appserver::wire::MemoryReturn;

namespace {
// The trims done once the returner has had every chance to do one more.
int trimsOnceSettled(const MemoryReturn& m, int expected)
{
    QDeadlineTimer deadline(10000);
    while (m.trims() < expected && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));   // none more beyond
    return m.trims();
}

// The pages of [p, p + bytes) the process still has in memory; a page no
// longer mapped counts as given back.
std::size_t residentPages(const void* p, std::size_t bytes)
{
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = std::uintptr_t(p) & ~(page - 1);
    const std::uintptr_t to = std::uintptr_t(p) + bytes;
    std::size_t resident = 0;
    for (std::uintptr_t at = from; at < to; at += page) {
        unsigned char in = 0;
        if (mincore(reinterpret_cast<void*>(at), page, &in) == 0 && (in & 1))
            ++resident;
    }
    return resident;
}

// Where a large result's memory lay.
struct Freed
{
    const char* column = nullptr;
    std::size_t columnBytes = 0;
    const char* block = nullptr;
    std::size_t blockBytes = 0;
    std::vector<char*> values;   // lives on, as the thread's own data does
    std::size_t valueBytes = 0;
};

// A large result as a worker thread serves one, freed again: a whole
// column first, then a column's buffer and many small values (a database
// client's rows, a packet's texts). The list of the values is made as they
// come and outlives them: what a thread keeps from a call sits among what it
// freed.
Freed serveLargeResults()
{
    Freed f;
    std::thread worker([&f] {
        f.columnBytes = 24 << 20;
        char* column = static_cast<char*>(std::malloc(f.columnBytes));
        std::memset(column, 1, f.columnBytes);
        f.column = column;   // kept, so that the block is not optimised away
        std::free(column);
        f.blockBytes = 8 << 20;
        char* block = static_cast<char*>(std::malloc(f.blockBytes));
        std::memset(block, 1, f.blockBytes);
        f.block = block;
        f.valueBytes = 2048;
        for (int i = 0; i < 8192; ++i) {
            f.values.push_back(static_cast<char*>(std::malloc(f.valueBytes)));
            std::memset(f.values.back(), 1, f.valueBytes);
        }
        std::free(block);
        for (char* v : f.values)
            std::free(v);
    });
    worker.join();
    return f;
}
}   // namespace

// Memory goes back after each threshold of replies, however they add up to
// it, and a burst of them asks for one trim, not one each.
TEST(MemoryReturnTest, TrimsAfterEachThresholdOfReplies)
{
    MemoryReturn m(1000, std::chrono::milliseconds(200));
    m.replied(400);
    m.replied(500);
    EXPECT_EQ(trimsOnceSettled(m, 0), 0) << "below the threshold";
    m.replied(100);
    EXPECT_EQ(trimsOnceSettled(m, 1), 1) << "many small parts add up to it";
    for (int i = 0; i < 50; ++i)
        m.replied(5000);
    const int afterBurst = trimsOnceSettled(m, 2);
    EXPECT_GE(afterBurst, 2);
    EXPECT_LE(afterBurst, 3) << "a burst is trimmed after once (and once more for what came during the wait)";
}

TEST(MemoryReturnTest, EndsWhileATrimIsPending)
{
    auto m = std::make_unique<MemoryReturn>(1, std::chrono::hours(1));
    m->replied(10);
    m.reset();   // must not wait for the hour
    SUCCEED();
}

// What a worker thread freed after a large result is out of memory once
// the replies call for a trim: the free top of the thread's arena too, which
// a trim alone leaves where glibc has raised its thresholds after a large
// block.
TEST(MemoryReturnTest, AWorkerThreadsLargeResultGoesBack)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's allocator keeps freed memory in quarantine.";
#endif
    MemoryReturn m(1000, std::chrono::milliseconds(50));
    const Freed f = serveLargeResults();
    m.replied(1000);
    ASSERT_EQ(trimsOnceSettled(m, 1), 1);

    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    EXPECT_LE(residentPages(f.column, f.columnBytes), 2u) << "of " << f.columnBytes / page << " pages of the column";
    EXPECT_LE(residentPages(f.block, f.blockBytes), 2u) << "of " << f.blockBytes / page << " pages of the buffer";
    const auto [first, last] = std::minmax_element(f.values.begin(), f.values.end());
    const std::size_t span = std::size_t(std::uintptr_t(*last) - std::uintptr_t(*first)) + f.valueBytes;
    EXPECT_LT(residentPages(*first, span), span / page / 20) << "of " << span / page << " pages of values";
}
