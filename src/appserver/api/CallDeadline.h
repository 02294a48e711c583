#pragma once
#include "AppServerApiExport.h"
#include <QString>
#include <chrono>

namespace appserver {

// The time by which the call a thread of the application server serves must
// be answered: what the daemon allows a call, or the client's own earlier
// deadline. The service installs it for the call (Scope); every wait of the
// core (a session's turn, a password check, a connection of the pool) and
// every statement ends by it, so that a call's whole time, waiting included,
// counts against its limit. A thread with none installed (an in-process
// caller) waits as long as each wait's own bound says.
class APPSERVER_API_EXPORT CallDeadline
{
public:
    using Clock = std::chrono::steady_clock;

    // The deadline installed on this thread; Clock::time_point::max() when none.
    static Clock::time_point current();
    static bool isSet();
    // The earlier of the installed deadline and now + limit.
    static Clock::time_point within(std::chrono::milliseconds limit);
    static bool expired();
    // Milliseconds left of the installed deadline (at least 0), at most limitMs.
    static qint64 remainingMs(qint64 limitMs);

    // The text of a call that ran out of its time.
    static QString timedOutText();

    class APPSERVER_API_EXPORT Scope
    {
    public:
        explicit Scope(Clock::time_point deadline);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Clock::time_point previous_;
    };
};

}   // namespace appserver
