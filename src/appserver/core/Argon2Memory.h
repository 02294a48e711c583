#pragma once
#include "AppServerCoreExport.h"
#include <cstddef>
#include <cstdint>

namespace appserver {

// libsodium maps argon2's working memory itself (64 MiB for a password a
// person chose) and has the kernel fault all of it at once, in 4 KiB pages:
// some 16 000 faults and as many pages freed again, almost half of a check,
// and a TLB miss on most of the hashing's reads. This library links
// libsodium in with its mmap wrapped (see CMakeLists.txt), so that such a
// mapping comes here: it takes transparent huge pages (32 faults), and what
// became of it is kept for the thread that asked, since libsodium answers a
// mapping it could not have as it answers a wrong password. Every other
// mapping goes on as asked.

// The most working memory a check may take: libsodium's dearest argon2id
// preset (crypto_pwhash_argon2id_MEMLIMIT_SENSITIVE).
constexpr std::size_t kMaxArgon2Memory = std::size_t(1) << 30;

enum class Argon2Memory {
    NotAsked,
    Mapped,
    Refused,   // the kernel had none to give
    BeyondBound,   // more than kMaxArgon2Memory: not even asked of the kernel
};

// What became of the last working memory asked on this thread since
// forgetArgon2Memory().
Argon2Memory lastArgon2Memory();
void forgetArgon2Memory();

// How many working memories were mapped on huge pages so far.
APPSERVER_CORE_EXPORT std::uint64_t hugePageArgon2Memories();

}   // namespace appserver
