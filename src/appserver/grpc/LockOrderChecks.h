#pragma once

namespace appserver::wire {

// Turns off abseil's lock-order checks for the whole process, once. Debian
// builds abseil with them on: every mutex gRPC creates, takes and drops
// then updates one process-wide graph under a lock of its own (microseconds
// a call, shared by every thread), and a cycle it believes it saw aborts
// the program. They are a check for gRPC's developers, not for a client or
// a daemon in use.
void quietLockOrderChecks();

}   // namespace appserver::wire
