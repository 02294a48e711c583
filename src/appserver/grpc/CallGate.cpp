/*
 * Counts running and waiting calls under one mutex and makes callers block, leave or proceed. A
 * Turn enters in its constructor and gives its place back in its destructor, so the Turn must live
 * as long as the call it covers. Waiters for a place and closeAndDrain() sleep on the same
 * condition variable.
 */
#include "CallGate.h"
#include <algorithm>

namespace appserver::wire {

CallGate::CallGate(int maxRunning, int maxWaiting) : maxRunning_(std::max(maxRunning, 1)), maxWaiting_(std::max(maxWaiting, 0))
{
}

CallGate::Turn::Turn(CallGate& gate, std::chrono::system_clock::time_point deadline)
    : gate_(gate), outcome_(gate.enter(deadline))
{
}

CallGate::Turn::~Turn()
{
    if (outcome_ == Outcome::Entered)
        gate_.leave();
}

CallGate::Outcome CallGate::enter(std::chrono::system_clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    if (closed_)
        return Outcome::Closed;
    if (running_ < maxRunning_) {
        ++running_;
        return Outcome::Entered;
    }
    if (waiting_ >= maxWaiting_)
        return Outcome::Busy;
    ++waiting_;
    const bool free = freed_.wait_until(lock, deadline, [this] { return closed_ || running_ < maxRunning_; });
    --waiting_;
    // Tested before the result of the wait, since closing also ends it; the notification lets
    // closeAndDrain() see waiting_ fall.
    if (closed_) {
        freed_.notify_all();
        return Outcome::Closed;
    }
    if (!free)
        return Outcome::TimedOut;
    ++running_;
    return Outcome::Entered;
}

void CallGate::leave()
{
    {
        std::lock_guard lock(mutex_);
        --running_;
    }
    // Waking just one could pick a sleeper whose condition still fails.
    freed_.notify_all();
}

bool CallGate::closeAndDrain(std::chrono::system_clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    closed_ = true;
    freed_.notify_all();
    return freed_.wait_until(lock, deadline, [this] { return running_ == 0 && waiting_ == 0; });
}

int CallGate::running() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

int CallGate::waiting() const
{
    std::lock_guard lock(mutex_);
    return waiting_;
}

} // namespace appserver::wire
