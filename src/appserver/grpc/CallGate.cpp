/*
 * Admits, queues or refuses calls by counting them, in total and per share key, under one mutex. A
 * Turn enters on construction and, if it entered, leaves on destruction. Leaving or new bounds run
 * a pass over the queue that moves the counts on the waiter's behalf before waking it. Closing
 * stops all further grants, and the drain then waits for both totals to reach zero.
 */
#include "CallGate.h"
#include <algorithm>

namespace appserver::wire {

CallGate::CallGate(int maxRunning, int maxWaiting)
    : maxRunning_(std::max(maxRunning, 1)), maxWaiting_(std::max(maxWaiting, 0))
{}

// Members initialise in declaration order, so enter() gets the filled shares_, which a queued
// Waiter points to while it blocks.
CallGate::Turn::Turn(CallGate& gate, std::chrono::system_clock::time_point deadline, std::vector<Share> shares)
    : gate_(gate), shares_(std::move(shares)), outcome_(gate.enter(deadline, shares_))
{}

CallGate::Turn::~Turn()
{
    // Only an entered call was counted as running; the other outcomes have nothing to give back.
    if (outcome_ == Outcome::Entered)
        gate_.leave(shares_);
}

bool CallGate::fits(const std::vector<Share>& shares) const
{
    if (running_ >= maxRunning_)
        return false;
    for (const Share& s : shares) {
        const auto it = shares_.find(s.key);
        // A share bound of 0 or less still lets one call run.
        if (it != shares_.end() && it->second.running >= std::max(s.maxRunning, 1))
            return false;
    }
    return true;
}

// No place in line for a call of these shares.
bool CallGate::queueFull(const std::vector<Share>& shares) const
{
    if (waiting_ >= maxWaiting_)
        return true;
    for (const Share& s : shares) {
        const auto it = shares_.find(s.key);
        // With maxWaiting 0 this holds even for an unknown key (0 >= 0), so such a share never
        // queues.
        if ((it == shares_.end() ? 0 : it->second.waiting) >= s.maxWaiting)
            return true;
    }
    return false;
}

CallGate::Outcome CallGate::outlook(const std::vector<Share>& shares) const
{
    std::lock_guard lock(mutex_);
    if (closed_)
        return Outcome::Closed;
    return !fits(shares) && queueFull(shares) ? Outcome::Busy : Outcome::Entered;
}

void CallGate::count(const std::vector<Share>& shares, int Count::*field, int by)
{
    for (const Share& s : shares) {
        Count& c = shares_[s.key];
        c.*field += by;
        // Idle keys are dropped, so the map holds only keys in use.
        if (c.running == 0 && c.waiting == 0)
            shares_.erase(s.key);
    }
}

CallGate::Outcome CallGate::enter(std::chrono::system_clock::time_point deadline, const std::vector<Share>& shares)
{
    std::unique_lock lock(mutex_);
    if (closed_)
        return Outcome::Closed;
    if (fits(shares)) {
        ++running_;
        count(shares, &Count::running, 1);
        return Outcome::Entered;
    }
    if (queueFull(shares))
        return Outcome::Busy;
    // In line: a turn given back goes to the first waiting call it fits,
    // which alone is woken.
    Waiter self;
    self.shares = &shares;
    waiters_.push_back(&self);
    ++waiting_;
    count(shares, &Count::waiting, 1);
    self.woken.wait_until(lock, deadline, [&] { return self.granted || closed_; });
    // Checked before closing or timeout: a granted call is already counted as running, and only
    // its Turn gives that back.
    if (self.granted)
        return Outcome::Entered;
    waiters_.remove(&self);
    --waiting_;
    count(shares, &Count::waiting, -1);
    if (closed_) {
        freed_.notify_all();
        return Outcome::Closed;
    }
    return Outcome::TimedOut;
}

// The waiting calls, in order, that the room now free lets in.
void CallGate::grantWaiting()
{
    if (closed_)
        return;
    for (auto it = waiters_.begin(); it != waiters_.end() && running_ < maxRunning_;) {
        Waiter* w = *it;
        // A waiter whose share is full is passed over, keeping its place, so it does not block
        // later calls of other shares.
        if (!fits(*w->shares)) {
            ++it;
            continue;
        }
        it = waiters_.erase(it);
        --waiting_;
        count(*w->shares, &Count::waiting, -1);
        ++running_;
        count(*w->shares, &Count::running, 1);
        w->granted = true;
        // Notified under the mutex: the Waiter lives on the waiting thread's stack and cannot go
        // away until the lock is released.
        w->woken.notify_one();
    }
}

void CallGate::leave(const std::vector<Share>& shares)
{
    {
        std::lock_guard lock(mutex_);
        --running_;
        count(shares, &Count::running, -1);
        grantWaiting();
    }
    freed_.notify_all();
}

void CallGate::setBounds(int maxRunning, int maxWaiting)
{
    std::lock_guard lock(mutex_);
    maxRunning_ = std::max(maxRunning, 1);
    maxWaiting_ = std::max(maxWaiting, 0);
    grantWaiting();
}

bool CallGate::closeAndDrain(std::chrono::system_clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    closed_ = true;
    for (Waiter* w : waiters_)
        w->woken.notify_one();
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

}   // namespace appserver::wire
