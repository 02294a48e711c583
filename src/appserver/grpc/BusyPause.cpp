/*
 * Blocks the calling thread for a set delay, a bounded number at once, with one mutex guarding the
 * count, the bound and the stop flag.
 */
#include "BusyPause.h"
#include <algorithm>

namespace appserver::wire {

BusyPause::BusyPause(std::chrono::milliseconds delay, int maxHeld) : delay_(delay), maxHeld_(std::max(maxHeld, 0)) {}

void BusyPause::hold()
{
    std::unique_lock lock(mutex_);
    if (stopped_ || held_ >= maxHeld_)
        return;
    ++held_;
    // The wait releases the mutex, so other threads can enter, stop or read the count meanwhile.
    woken_.wait_for(lock, delay_, [this] { return stopped_; });
    --held_;
}

void BusyPause::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    woken_.notify_all();
}

void BusyPause::setMaxHeld(int maxHeld)
{
    std::lock_guard lock(mutex_);
    maxHeld_ = std::max(maxHeld, 0);
}

int BusyPause::held() const
{
    std::lock_guard lock(mutex_);
    return held_;
}

}   // namespace appserver::wire
