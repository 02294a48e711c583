// The reading of a stored argon2 hash against libsodium's own decoder (this
// program links the shared libsodium): a text is read when libsodium reads
// it, with the costs libsodium reads, and only then; one with a NUL is
// never read. (libsodium's base64 reads some bytes above 127 as digits, a
// slip of its signed chars; it never writes them, and they are no hash
// here.) A read hash of small cost is then checked as libsodium checks it,
// through the server's own verifyPassword.
#include "Argon2Hash.h"
#include "FuzzInput.h"
#include "PasswordHash.h"
#include <algorithm>
#include <cstring>
#include <sodium.h>
#include <string>

using namespace appserver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 200)
        return 0;
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        fuzz::fail("libsodium no arrancó");
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<Argon2Cost> cost = readArgon2Hash(text);
    const QString shown = QString::fromLatin1(text.data(), qsizetype(text.size()));
    if (std::memchr(data, 0, size)) {
        if (cost)
            fuzz::fail("se lee un texto con un NUL", shown);
        return 0;
    }
    const bool libsodiumReads = crypto_pwhash_str_needs_rehash(text.c_str(), 1, 8192) != -1;
    const bool ascii = std::all_of(data, data + size, [](uint8_t b) { return b < 0x80; });
    if (cost && !libsodiumReads)
        fuzz::fail("se lee lo que libsodium no lee", shown);
    if (!cost && libsodiumReads && ascii)
        fuzz::fail("no se lee lo que libsodium lee", shown);
    if (!cost)
        return 0;
    if (crypto_pwhash_str_needs_rehash(text.c_str(), cost->passes, size_t(cost->memoryKiB) * 1024) != 0)
        fuzz::fail("otros costes que los que lee libsodium", shown);
    if (cost->memoryKiB <= 64 && cost->passes <= 2) {
        const bool libsodium = crypto_pwhash_str_verify(text.c_str(), "x", 1) == 0;
        if (verifyPassword(shown, QStringLiteral("x")) != libsodium)
            fuzz::fail("otra respuesta que la de libsodium", shown);
    }
    return 0;
}
