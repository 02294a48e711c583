#include "Argon2Hash.h"
#include <algorithm>
#include <sodium.h>

namespace appserver {

namespace {

// The text still to read, consumed from the front.
class Reader
{
public:
    explicit Reader(std::string_view text) : rest_(text) {}

    bool atEnd() const { return rest_.empty(); }

    bool skip(std::string_view literal)
    {
        if (rest_.substr(0, literal.size()) != literal)
            return false;
        rest_.remove_prefix(literal.size());
        return true;
    }

    // "0" or a digit 1-9 and more digits, up to 2^32-1.
    std::optional<std::uint32_t> decimal()
    {
        size_t n = 0;
        std::uint64_t v = 0;
        while (n < rest_.size() && rest_[n] >= '0' && rest_[n] <= '9') {
            v = v * 10 + std::uint64_t(rest_[n] - '0');
            if (v > UINT32_MAX)
                return std::nullopt;
            ++n;
        }
        if (n == 0 || (n > 1 && rest_[0] == '0'))
            return std::nullopt;
        rest_.remove_prefix(n);
        return std::uint32_t(v);
    }

    // Standard alphabet, no padding, up to the next '$' or the end; the
    // bytes it stands for, counted. libsodium's own decoder also refuses
    // unused bits that are not zero, so that two texts never stand for one
    // value.
    std::optional<size_t> base64()
    {
        const size_t n = std::min(rest_.find('$'), rest_.size());
        unsigned char bytes[crypto_pwhash_STRBYTES];
        size_t length = 0;
        if (sodium_base642bin(bytes, sizeof bytes, rest_.data(), n, nullptr, &length, nullptr,
                              sodium_base64_VARIANT_ORIGINAL_NO_PADDING)
            != 0)
            return std::nullopt;
        rest_.remove_prefix(n);
        return length;
    }

private:
    std::string_view rest_;
};

constexpr size_t kMinSaltBytes = 8;   // libsodium's, and argon2's own
constexpr size_t kMinHashBytes = 16;
constexpr std::uint32_t kMinKiBPerLane = 8;
constexpr std::uint32_t kMaxLanes = 0xFFFFFF;

}   // namespace

std::optional<Argon2Cost> readArgon2Hash(std::string_view text)
{
    if (text.size() >= crypto_pwhash_STRBYTES)
        return std::nullopt;
    Reader r(text);
    Argon2Cost c{};
    if (r.skip("$argon2id$"))
        c.type = Argon2Cost::Type::Argon2id;
    else if (r.skip("$argon2i$"))
        c.type = Argon2Cost::Type::Argon2i;
    else
        return std::nullopt;
    if (!r.skip("v=19$m="))
        return std::nullopt;
    const std::optional<std::uint32_t> m = r.decimal();
    if (!m || !r.skip(",t="))
        return std::nullopt;
    const std::optional<std::uint32_t> t = r.decimal();
    if (!t || !r.skip(",p="))
        return std::nullopt;
    const std::optional<std::uint32_t> p = r.decimal();
    if (!p || !r.skip("$"))
        return std::nullopt;
    const std::optional<size_t> salt = r.base64();
    if (!salt || !r.skip("$"))
        return std::nullopt;
    const std::optional<size_t> hash = r.base64();
    if (!hash || !r.atEnd())
        return std::nullopt;
    if (*salt < kMinSaltBytes || *hash < kMinHashBytes || *t < 1 || *p < 1 || *p > kMaxLanes
        || *m / kMinKiBPerLane < *p)
        return std::nullopt;
    c.memoryKiB = *m;
    c.passes = *t;
    c.lanes = *p;
    return c;
}

}   // namespace appserver
