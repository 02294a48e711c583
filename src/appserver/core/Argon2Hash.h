#pragma once
#include "AppServerCoreExport.h"
#include <cstdint>
#include <optional>
#include <string_view>

namespace appserver {

// The costs an argon2 hash in libsodium's text form asks for.
struct Argon2Cost
{
    enum class Type { Argon2i, Argon2id };
    Type type;
    std::uint32_t memoryKiB, passes, lanes;
};

// Reads "$argon2id$v=19$m=M,t=T,p=P$salt$hash" (or argon2i) strictly as
// libsodium writes and reads it: version 19 only, decimals without sign or
// leading zeros up to 2^32-1, unpadded base64 whose unused bits are zero, a
// salt of at least 8 bytes and a hash of at least 16, at least 8 KiB a lane,
// nothing after the hash, and shorter than crypto_pwhash_STRBYTES in all.
// Anything else is no hash.
APPSERVER_CORE_EXPORT std::optional<Argon2Cost> readArgon2Hash(std::string_view text);

}   // namespace appserver
