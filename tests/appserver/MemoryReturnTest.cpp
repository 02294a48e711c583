#include "MemoryReturn.h"
#include <QDeadlineTimer>
#include <gtest/gtest.h>
#include <thread>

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
