#include "MemoryReturn.h"
#include <malloc.h>

namespace appserver::wire {

namespace {
// glibc's own starting values, which it would otherwise raise as large
// blocks come and go.
constexpr int kMapAtBytes = 128 * 1024;
constexpr int kTrimTopAtBytes = 128 * 1024;
}   // namespace

MemoryReturn::MemoryReturn(std::size_t thresholdBytes, std::chrono::milliseconds settle)
    : threshold_(thresholdBytes), settle_(settle), thread_([this] { run(); })
{
    holdAllocatorThresholds();
}

// Setting either threshold ends glibc's moving of both.
void MemoryReturn::holdAllocatorThresholds()
{
    ::mallopt(M_MMAP_THRESHOLD, kMapAtBytes);
    ::mallopt(M_TRIM_THRESHOLD, kTrimTopAtBytes);
}

MemoryReturn::~MemoryReturn()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void MemoryReturn::replied(std::size_t bytes)
{
    {
        std::lock_guard lock(mutex_);
        sinceTrim_ += bytes;
        if (sinceTrim_ < threshold_)
            return;
        sinceTrim_ = 0;
        pending_ = true;
    }
    wake_.notify_one();
}

int MemoryReturn::trims() const
{
    std::lock_guard lock(mutex_);
    return trims_;
}

// One trim a while after the last large reply: the reply is freed only once
// gRPC has sent it, and a burst of large replies is trimmed after once.
// Replies during the wait ask for the next trim, so none is left behind.
void MemoryReturn::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stopping_; });
        if (stopping_)
            return;
        pending_ = false;
        if (wake_.wait_for(lock, settle_, [this] { return stopping_; }))
            return;
        lock.unlock();
        ::malloc_trim(0);
        lock.lock();
        ++trims_;
    }
}

}   // namespace appserver::wire
