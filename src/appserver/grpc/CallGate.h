#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace appserver::wire {

// Bounds the calls that run at once. A call past the bound waits its turn
// in a queue of bounded length; past that it is refused at once, so that a
// client sending faster than the server works is slowed, never let to pile
// up threads and memory.
class CallGate
{
public:
    CallGate(int maxRunning, int maxWaiting);

    enum class Outcome { Entered, Busy, TimedOut, Closed };

    class Turn
    {
    public:
        Turn(CallGate& gate, std::chrono::system_clock::time_point deadline);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        Outcome outcome() const { return outcome_; }

    private:
        CallGate& gate_;
        Outcome outcome_;
    };

    // Turns every call away from now on (those waiting too) and waits, up
    // to the deadline, until the calls running are over. True when they are.
    bool closeAndDrain(std::chrono::system_clock::time_point deadline);

    int running() const;
    int waiting() const;

private:
    Outcome enter(std::chrono::system_clock::time_point deadline);
    void leave();

    const int maxRunning_;
    const int maxWaiting_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    int running_ = 0;
    int waiting_ = 0;
    bool closed_ = false;
};

} // namespace appserver::wire
