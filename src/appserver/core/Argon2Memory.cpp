#include "Argon2Memory.h"
#include <atomic>
#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23   // Linux 5.14; older kernels refuse it and fault on first touch
#endif

// The linker sends this library's calls of mmap (libsodium's among them)
// to __wrap_mmap, and __real_mmap to libc's.
extern "C" void* __real_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset);
extern "C" __attribute__((visibility("hidden"))) void* __wrap_mmap(void* addr, size_t length, int prot, int flags,
                                                                   int fd, off_t offset);

namespace appserver {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

thread_local Argon2Memory last = Argon2Memory::NotAsked;
std::atomic<std::uint64_t> onHugePages{0};

// What libsodium's working memory looks like: anonymous, private, anywhere,
// faulted at once.
bool isArgon2Memory(const void* addr, int flags, int fd)
{
    constexpr int kShape = MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE;
    constexpr int kOther = MAP_FIXED | MAP_FIXED_NOREPLACE | MAP_SHARED | MAP_HUGETLB | MAP_GROWSDOWN;
    return addr == nullptr && fd == -1 && (flags & kShape) == kShape && (flags & kOther) == 0;
}

char* roundUp(char* p, size_t to)
{
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<char*>((a + to - 1) & ~std::uintptr_t(to - 1));
}

// length bytes from a huge page boundary, and nothing mapped around them, so
// that the owner's munmap(start, length) gives all of it back.
void* mapOnHugePages(size_t length, int prot, int flags)
{
    const size_t reserved = length + kHugePage;
    auto* base = static_cast<char*>(__real_mmap(nullptr, reserved, prot, flags & ~MAP_POPULATE, -1, 0));
    if (base == MAP_FAILED)
        return MAP_FAILED;
    char* start = roundUp(base, kHugePage);
    char* end = roundUp(start + length, size_t(::sysconf(_SC_PAGESIZE)));
    if (start > base)
        ::munmap(base, size_t(start - base));
    if (base + reserved > end)
        ::munmap(end, size_t(base + reserved - end));
    // Without transparent huge pages the advice is refused and the pages
    // stay small: slower, the same memory.
    ::madvise(start, length, MADV_HUGEPAGE);
    // Faulted now, as asked; memory the kernel cannot give is the caller's
    // allocation failure, not a fault in the middle of its work.
    if (::madvise(start, length, MADV_POPULATE_WRITE) != 0 && errno == ENOMEM) {
        ::munmap(start, length);
        errno = ENOMEM;
        return MAP_FAILED;
    }
    onHugePages.fetch_add(1, std::memory_order_relaxed);
    return start;
}

void* mapArgon2Memory(size_t length, int prot, int flags)
{
    if (length > kMaxArgon2Memory) {
        last = Argon2Memory::BeyondBound;
        errno = ENOMEM;
        return MAP_FAILED;
    }
    void* p =
        length >= kHugePage ? mapOnHugePages(length, prot, flags) : __real_mmap(nullptr, length, prot, flags, -1, 0);
    last = p == MAP_FAILED ? Argon2Memory::Refused : Argon2Memory::Mapped;
    return p;
}

}   // namespace

Argon2Memory lastArgon2Memory() { return last; }
void forgetArgon2Memory() { last = Argon2Memory::NotAsked; }
std::uint64_t hugePageArgon2Memories() { return onHugePages.load(std::memory_order_relaxed); }

}   // namespace appserver

void* __wrap_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    if (!appserver::isArgon2Memory(addr, flags, fd))
        return __real_mmap(addr, length, prot, flags, fd, offset);
    return appserver::mapArgon2Memory(length, prot, flags);
}
