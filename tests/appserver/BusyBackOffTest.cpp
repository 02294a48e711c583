#include "BusyBackOff.h"
#include "CallCancel.h"
#include "GrpcErrors.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

using namespace appserver;
using namespace std::chrono;

namespace {

using Trailers = std::multimap<grpc::string_ref, grpc::string_ref>;

const grpc::Status kBusy(grpc::StatusCode::RESOURCE_EXHAUSTED, "Servidor ocupado");

Trailers retryAfter(const char* ms) { return {{wire::kRetryAfterKey, ms}}; }

}   // namespace

// Only a busy refusal that says when to come back is sent again: never
// sooner than the delay asked, doubled after every refusal, up to half as
// long again by chance, within 2 s, and none once the deadline would come
// first.
TEST(BusyBackOffTest, WaitsAsTheServerAsksGrowingWithinTheDeadline)
{
    wire::BusyBackOff b(system_clock::now() + seconds(60));
    EXPECT_FALSE(b.next(kBusy, {})) << "a refusal without a delay (no memory, a message too large)";
    EXPECT_FALSE(b.next(grpc::Status(grpc::StatusCode::UNAVAILABLE, ""), retryAfter("100")));
    for (const char* bad : {"", "0", "-5", "10x", "99999999999"})
        EXPECT_FALSE(b.next(kBusy, retryAfter(bad))) << bad;
    const int expected[] = {100, 200, 400, 800, 1600, 2000, 2000};
    for (int ms : expected) {
        const auto wait = b.next(kBusy, retryAfter("100"));
        ASSERT_TRUE(wait);
        EXPECT_GE(wait->count(), ms);
        EXPECT_LE(wait->count(), std::min(2000, ms * 3 / 2));
    }
    wire::BusyBackOff soon(system_clock::now() + milliseconds(40));
    EXPECT_FALSE(soon.next(kBusy, retryAfter("100"))) << "the deadline before the wait";
}

// The user's Cancelar ends the wait at once, as it ends the call.
TEST(BusyBackOffTest, ACancelEndsTheWait)
{
    CallCancel cancel;
    const CallCancel::Scope scope(cancel);
    std::thread user([&] {
        std::this_thread::sleep_for(milliseconds(50));
        cancel.cancel();
    });
    const auto start = steady_clock::now();
    wire::BusyBackOff::wait(seconds(30));
    user.join();
    EXPECT_LT(steady_clock::now() - start, seconds(20));
    wire::BusyBackOff::wait(seconds(30));   // cancelled already: no wait at all
    EXPECT_LT(steady_clock::now() - start, seconds(20));
}
