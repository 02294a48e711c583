#include "DelayedAnswers.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using appserver::wire::DelayedAnswers;
using Clock = std::chrono::steady_clock;

namespace {

// What the answers did, in the order they ran.
struct Answered
{
    std::mutex mutex;
    std::vector<int> order;
    std::vector<Clock::duration> after;   // since it was handed over
    void add(int which, Clock::time_point handed)
    {
        std::lock_guard lock(mutex);
        order.push_back(which);
        after.push_back(Clock::now() - handed);
    }
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return order.size();
    }
};

}   // namespace

// Each answer runs once, in the order given, never before its delay.
TEST(DelayedAnswersTest, AnswersInOrderNoSoonerThanTheDelay)
{
    constexpr auto kDelay = std::chrono::milliseconds(30);
    Answered answered;
    DelayedAnswers delayed(kDelay, 16);
    for (int i = 0; i < 5; ++i) {
        const Clock::time_point handed = Clock::now();
        ASSERT_TRUE(delayed.later([&answered, i, handed] { answered.add(i, handed); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    while (answered.count() < 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(answered.order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (const Clock::duration after : answered.after)
        EXPECT_GE(after, kDelay);
    EXPECT_EQ(delayed.pending(), 0u);
}

// Past the bound an answer is left to the caller; once stopped, what waits
// is answered at once and nothing more is taken. The same at destruction.
TEST(DelayedAnswersTest, TheBoundAndTheStopLeaveNothingWaiting)
{
    std::atomic<int> answered{0};
    {
        DelayedAnswers delayed(std::chrono::hours(1), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(delayed.later([&] { ++answered; }));
        EXPECT_FALSE(delayed.later([&] { ++answered; })) << "past the bound";
        EXPECT_EQ(delayed.pending(), 3u);
        delayed.stop();
        EXPECT_EQ(answered.load(), 3) << "answered at once, not in an hour";
        EXPECT_FALSE(delayed.later([&] { ++answered; })) << "stopped";
    }
    {
        DelayedAnswers delayed(std::chrono::hours(1), 3);
        EXPECT_TRUE(delayed.later([&] { ++answered; }));
    }
    EXPECT_EQ(answered.load(), 4) << "answered when it went";
}

// Many threads handing answers over at once: each runs exactly once.
TEST(DelayedAnswersTest, AnswersHandedOverFromManyThreadsRunOnce)
{
    std::atomic<int> answered{0};
    std::atomic<int> refused{0};
    {
        DelayedAnswers delayed(std::chrono::milliseconds(1), 64);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 200; ++i)
                    if (!delayed.later([&] { ++answered; }))
                        ++refused;
            });
        for (std::thread& t : threads)
            t.join();
    }
    EXPECT_EQ(answered.load() + refused.load(), 8 * 200);
}
