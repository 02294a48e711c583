/*
 * Sets abseil's mutex deadlock detection to ignore, inside a static initialiser that runs only
 * once.
 */
#include "LockOrderChecks.h"
#include <absl/synchronization/mutex.h>

namespace appserver::wire {

void quietLockOrderChecks()
{
    static const bool quiet = [] {
        absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
        return true;
    }();
    (void)quiet;
}

}   // namespace appserver::wire
