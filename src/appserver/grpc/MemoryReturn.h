#pragma once
#include <condition_variable>
#include <cstddef>
#include <chrono>
#include <mutex>
#include <thread>

namespace appserver::wire {

// Gives the allocator's free memory back to the system after large replies.
// A large result is built and encoded on whichever thread served it, each
// with an arena of its own, and glibc keeps what those arenas freed: a
// daemon would stay at its largest moment for good. The trim runs on a
// thread of its own once the replies have gone out (a while after the last
// large one), never on a call's way.
//
// A trim alone does not reach everything: it gives back the free pages
// inside an arena, but not the free top of a thread's arena, and glibc
// lets that top grow to twice the largest block it has unmapped (up to
// 64 MB an arena) once such a block is freed. So the allocator's own
// thresholds are held where they start: a large block is mapped and
// unmapped on its own, and a thread's arena gives back its top as soon as
// it passes 128 kB.
class MemoryReturn
{
public:
    // A trim follows each thresholdBytes of replies: one large reply, or a
    // large result read in many parts. Holds the allocator's thresholds for
    // the whole process from then on.
    explicit MemoryReturn(std::size_t thresholdBytes,
                          std::chrono::milliseconds settle = std::chrono::milliseconds(200));
    ~MemoryReturn();
    MemoryReturn(const MemoryReturn&) = delete;
    MemoryReturn& operator=(const MemoryReturn&) = delete;

    // A reply of that many bytes is on its way out.
    void replied(std::size_t bytes);

    std::size_t thresholdBytes() const { return threshold_; }
    int trims() const;   // done so far

private:
    static void holdAllocatorThresholds();
    void run();

    const std::size_t threshold_;
    const std::chrono::milliseconds settle_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::size_t sinceTrim_ = 0;   // bytes replied since the last trim was asked for
    bool pending_ = false;
    bool stopping_ = false;
    int trims_ = 0;
    std::thread thread_;   // last: it starts once the rest is ready
};

}   // namespace appserver::wire
