#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace appserver::wire {

// Holds the answer to a call turned away as busy until its client may come
// back, so that a client that sends again at once is slowed all the same.
// The synchronous server answers a call when its handler returns, so the
// handler's thread waits: at most maxHeld at once (past them an answer
// goes at once), all woken when the server stops.
class BusyPause
{
public:
    BusyPause(std::chrono::milliseconds delay, int maxHeld);

    // Returns after the delay; at once when maxHeld are held or stopped.
    void hold();

    // Wakes every answer held, and holds none from then on.
    void stop();

    void setMaxHeld(int maxHeld);
    int held() const;

private:
    const std::chrono::milliseconds delay_;
    mutable std::mutex mutex_;
    std::condition_variable woken_;
    int maxHeld_;
    int held_ = 0;
    bool stopped_ = false;
};

}   // namespace appserver::wire
