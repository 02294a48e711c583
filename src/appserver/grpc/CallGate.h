#pragma once
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace appserver::wire {

// Bounds the calls that run at once. A call past the bound waits its turn
// in a queue of bounded length; past that it is refused at once, so that a
// client sending faster than the server works is slowed, never let to pile
// up threads and memory. A call may also claim shares: of the calls of its
// session, of its client's address, of the logins. Each share has bounds
// of its own on the calls running and waiting, so that no one session,
// address or flood of logins can take every turn.
class CallGate
{
public:
    CallGate(int maxRunning, int maxWaiting);

    enum class Outcome { Entered, Busy, TimedOut, Closed };

    struct Share
    {
        std::string key;   // what the calls of one share have in common
        int maxRunning = 1;
        int maxWaiting = 0;
    };

    class Turn
    {
    public:
        Turn(CallGate& gate, std::chrono::system_clock::time_point deadline, std::vector<Share> shares = {});
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        Outcome outcome() const { return outcome_; }

    private:
        CallGate& gate_;
        const std::vector<Share> shares_;
        Outcome outcome_;
    };

    // Turns every call away from now on (those waiting too) and waits, up
    // to the deadline, until the calls running are over. True when they are.
    bool closeAndDrain(std::chrono::system_clock::time_point deadline);

    // New bounds for the calls from now on: those running go on, and calls
    // waiting take the room the new bounds give.
    void setBounds(int maxRunning, int maxWaiting);

    // Busy or Closed when a call with these shares would be turned away at
    // once now, else Entered: a look before anything is spent on the call,
    // which may still be turned away when it asks for its turn.
    Outcome outlook(const std::vector<Share>& shares) const;

    int running() const;
    int waiting() const;

private:
    struct Count
    {
        int running = 0;
        int waiting = 0;
    };
    struct Waiter
    {
        const std::vector<Share>* shares;
        std::condition_variable woken;
        bool granted = false;
    };
    Outcome enter(std::chrono::system_clock::time_point deadline, const std::vector<Share>& shares);
    void leave(const std::vector<Share>& shares);
    void grantWaiting();
    bool fits(const std::vector<Share>& shares) const;
    bool queueFull(const std::vector<Share>& shares) const;
    void count(const std::vector<Share>& shares, int Count::*field, int by);

    int maxRunning_;
    int maxWaiting_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;   // for the drain
    std::list<Waiter*> waiters_;
    int running_ = 0;
    int waiting_ = 0;
    std::map<std::string, Count> shares_;
    bool closed_ = false;
};

}   // namespace appserver::wire
