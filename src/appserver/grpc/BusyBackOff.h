#pragma once
#include <chrono>
#include <grpcpp/grpcpp.h>
#include <map>
#include <optional>

namespace appserver::wire {

// A client's answer to a server that turned a call away at its gate, before
// starting it, and said after how long to send it again: the call is sent
// again then, each time after a longer wait with some chance in it (so that
// clients turned away together do not come back together), while its
// deadline leaves time for the wait. A refusal without that delay, or any
// other status, is the caller's to raise.
class BusyBackOff
{
public:
    explicit BusyBackOff(std::chrono::system_clock::time_point deadline) : deadline_(deadline) {}

    // The wait before sending the call again, or none.
    std::optional<std::chrono::milliseconds> next(const grpc::Status& status,
                                                  const std::multimap<grpc::string_ref, grpc::string_ref>& trailers);

    // Waits that long on the calling thread; a CallCancel installed there
    // ends the wait at once.
    static void wait(std::chrono::milliseconds ms);

private:
    const std::chrono::system_clock::time_point deadline_;
    int refusals_ = 0;
};

}   // namespace appserver::wire
