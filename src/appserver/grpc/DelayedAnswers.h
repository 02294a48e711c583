#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace appserver::wire {

// Answers given a while after they are ready, by one thread of their own:
// a call turned away as busy is answered when the client may come back, so
// that a client sending again at once is slowed all the same, and no thread
// is held for it. What waits is bounded in number; past the bound, and once
// stopped, an answer is given at once.
class DelayedAnswers
{
public:
    DelayedAnswers(std::chrono::milliseconds delay, std::size_t maxPending);
    ~DelayedAnswers();   // answers what is pending, at once
    DelayedAnswers(const DelayedAnswers&) = delete;
    DelayedAnswers& operator=(const DelayedAnswers&) = delete;

    // Runs answer after the delay. False, without running it, when the bound
    // is reached or the answers have stopped: the caller answers at once.
    // answer must not throw.
    bool later(std::function<void()> answer);

    // Runs every pending answer now, and takes none from then on.
    void stop();

    std::size_t pending() const;

private:
    struct Pending
    {
        std::chrono::steady_clock::time_point due;
        std::function<void()> answer;
    };
    void run();

    const std::chrono::milliseconds delay_;
    const std::size_t maxPending_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Pending> pending_;   // in order of due time: the delay is one for all
    bool stopping_ = false;
    std::thread thread_;   // last: it starts once the rest is ready
};

}   // namespace appserver::wire
