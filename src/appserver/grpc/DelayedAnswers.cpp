#include "DelayedAnswers.h"

namespace appserver::wire {

DelayedAnswers::DelayedAnswers(std::chrono::milliseconds delay, std::size_t maxPending)
    : delay_(delay), maxPending_(maxPending), thread_([this] { run(); })
{}

DelayedAnswers::~DelayedAnswers()
{
    stop();
    thread_.join();
}

bool DelayedAnswers::later(std::function<void()> answer)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || pending_.size() >= maxPending_)
            return false;
        pending_.push_back({std::chrono::steady_clock::now() + delay_, std::move(answer)});
        if (pending_.size() > 1)
            return true;   // the thread already waits for an earlier one
    }
    wake_.notify_one();
    return true;
}

void DelayedAnswers::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // Those the thread has taken out are answered by it; the rest here, so
    // that once this returns nothing is left waiting.
    for (;;) {
        std::function<void()> answer;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty())
                return;
            answer = std::move(pending_.front().answer);
            pending_.pop_front();
        }
        answer();
    }
}

std::size_t DelayedAnswers::pending() const
{
    std::lock_guard lock(mutex_);
    return pending_.size();
}

void DelayedAnswers::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (pending_.empty()) {
            if (stopping_)
                return;
            wake_.wait(lock);
            continue;
        }
        // A copy: while this waits, the first may be answered by stop().
        const std::chrono::steady_clock::time_point due = pending_.front().due;
        if (!stopping_ && std::chrono::steady_clock::now() < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        std::function<void()> answer = std::move(pending_.front().answer);
        pending_.pop_front();
        lock.unlock();
        answer();
        lock.lock();
    }
}

}   // namespace appserver::wire
