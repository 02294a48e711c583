#include "BusyBackOff.h"
#include "CallCancel.h"
#include "GrpcErrors.h"
#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <random>

namespace appserver::wire {

namespace {

// However long the server asks, and however often it refused.
constexpr std::chrono::milliseconds kLongestWait(2000);

}   // namespace

std::optional<std::chrono::milliseconds> BusyBackOff::next(
    const grpc::Status& status, const std::multimap<grpc::string_ref, grpc::string_ref>& trailers)
{
    if (status.error_code() != grpc::StatusCode::RESOURCE_EXHAUSTED)
        return std::nullopt;
    const auto it = trailers.find(kRetryAfterKey);
    if (it == trailers.end())
        return std::nullopt;
    int askedMs = 0;
    const char* end = it->second.data() + it->second.size();
    const auto [parsed, error] = std::from_chars(it->second.data(), end, askedMs);
    if (error != std::errc() || parsed != end || askedMs <= 0)
        return std::nullopt;
    // Twice as long after each refusal, and up to half as long again by
    // chance, within the longest: never sooner than the server asked, or
    // the call comes back to a gate still full.
    const long long grown = std::min<long long>(kLongestWait.count(), (long long)askedMs << std::min(refusals_, 16));
    ++refusals_;
    thread_local std::minstd_rand chance(std::random_device{}());
    const auto ms = std::chrono::milliseconds(std::min<long long>(
        kLongestWait.count(), grown + std::uniform_int_distribution<long long>(0, grown / 2)(chance)));
    if (std::chrono::system_clock::now() + ms >= deadline_)
        return std::nullopt;
    return ms;
}

void BusyBackOff::wait(std::chrono::milliseconds ms)
{
    std::mutex mutex;
    std::condition_variable stopped;
    bool stop = false;
    const CallCancel::Stopper stopper([&] {
        std::lock_guard lock(mutex);
        stop = true;
        stopped.notify_all();
    });
    std::unique_lock lock(mutex);
    stopped.wait_for(lock, ms, [&] { return stop; });
}

}   // namespace appserver::wire
