#include "BusyPause.h"
#include <QDeadlineTimer>
#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include <vector>

using appserver::wire::BusyPause;

namespace {

// Until count threads are held, within a bound.
bool heldReaches(const BusyPause& pause, int count)
{
    QDeadlineTimer deadline(10000);
    while (pause.held() < count && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return pause.held() == count;
}

}   // namespace

// A refusal is held no shorter than its delay.
TEST(BusyPauseTest, HoldsNoShorterThanTheDelay)
{
    constexpr auto kDelay = std::chrono::milliseconds(40);
    BusyPause pause(kDelay, 4);
    for (int i = 0; i < 3; ++i) {
        const auto from = std::chrono::steady_clock::now();
        pause.hold();
        EXPECT_GE(std::chrono::steady_clock::now() - from, kDelay);
    }
    EXPECT_EQ(pause.held(), 0);
}

// Past the bound a refusal goes at once; the stop wakes every one held (an
// hour's delay here: only the stop can end them) and holds none after it.
// A bound set lower holds fewer from then on.
TEST(BusyPauseTest, TheBoundAndTheStopLetEveryAnswerGo)
{
    BusyPause pause(std::chrono::hours(1), 3);
    std::vector<std::thread> held;
    for (int i = 0; i < 3; ++i)
        held.emplace_back([&] { pause.hold(); });
    ASSERT_TRUE(heldReaches(pause, 3));
    pause.hold();   // a fourth: not held
    pause.setMaxHeld(2);
    pause.hold();   // still three held, past the new bound
    EXPECT_EQ(pause.held(), 3);
    pause.stop();
    for (std::thread& t : held)
        t.join();
    EXPECT_EQ(pause.held(), 0);
    pause.setMaxHeld(10);
    pause.hold();   // stopped: not held
    EXPECT_EQ(pause.held(), 0);
}
