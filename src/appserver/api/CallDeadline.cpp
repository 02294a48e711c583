/*
 * Keeps one deadline per thread, with the clock's maximum meaning none; Scope installs it and puts
 * the previous one back.
 */
#include "CallDeadline.h"
#include <algorithm>

namespace appserver {

namespace {
thread_local CallDeadline::Clock::time_point installed = CallDeadline::Clock::time_point::max();
}

CallDeadline::Clock::time_point CallDeadline::current() { return installed; }

bool CallDeadline::isSet() { return installed != Clock::time_point::max(); }

CallDeadline::Clock::time_point CallDeadline::within(std::chrono::milliseconds limit)
{
    return std::min(installed, Clock::now() + limit);
}

bool CallDeadline::expired() { return isSet() && Clock::now() >= installed; }

qint64 CallDeadline::remainingMs(qint64 limitMs)
{
    if (!isSet())
        return limitMs;
    const qint64 left = std::chrono::duration_cast<std::chrono::milliseconds>(installed - Clock::now()).count();
    // With 1200 ms left, a limit of 5000 gives 1200 and a limit of 500 gives 500; a deadline
    // already past gives 0. limitMs must not be negative.
    return std::clamp<qint64>(left, 0, limitMs);
}

QString CallDeadline::timedOutText()
{
    return QStringLiteral("El servidor de aplicaciones no atendió la petición a tiempo; intente de nuevo.");
}

CallDeadline::Scope::Scope(Clock::time_point deadline) : previous_(installed)
{
    // A nested scope can only shorten the time, never extend it.
    installed = std::min(deadline, previous_);
}

CallDeadline::Scope::~Scope() { installed = previous_; }

}   // namespace appserver
