#include "PasswordHash.h"
#include "Argon2Hash.h"
#include "Argon2Memory.h"
#include "Exceptions.h"
#include <cerrno>
#include <mutex>
#include <new>
#include <optional>
#include <sodium.h>
#include <string_view>

namespace appserver {

namespace {
// If sodium_init fails, the exception leaves the flag unset and the next caller tries again.
void ensureSodium()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw Exception(QStringLiteral("No se pudo iniciar la biblioteca criptográfica."));
    });
}

// The key lives as long as the process, so digests must not be stored or compared across restarts.
const unsigned char* digestKey()
{
    static unsigned char key[crypto_generichash_KEYBYTES];
    static std::once_flag once;
    std::call_once(once, [] {
        ensureSodium();
        randombytes_buf(key, sizeof key);
    });
    return key;
}

// No dearer than libsodium's dearest presets: the server makes its hashes
// far cheaper, and a stored hash asking more would hold a check for seconds
// or take memory the server cannot give, whatever the password.
bool withinServerCost(const Argon2Cost& c)
{
    const bool id = c.type == Argon2Cost::Type::Argon2id;
    const std::uint64_t maxMemory =
        id ? crypto_pwhash_argon2id_MEMLIMIT_SENSITIVE : crypto_pwhash_argon2i_MEMLIMIT_SENSITIVE;
    const std::uint32_t maxPasses =
        id ? crypto_pwhash_argon2id_OPSLIMIT_SENSITIVE : crypto_pwhash_argon2i_OPSLIMIT_SENSITIVE;
    return std::uint64_t(c.memoryKiB) * 1024 <= maxMemory && c.passes <= maxPasses;
}
static_assert(crypto_pwhash_argon2id_MEMLIMIT_SENSITIVE == kMaxArgon2Memory);

// Wipes the UTF-8 copy of a password when it goes out of scope.
struct SecretBytes
{
    explicit SecretBytes(const QString& s) : bytes(s.toUtf8()) {}
    // QByteArray shares its buffer between copies, and data() detaches when shared: a copy of
    // bytes kept elsewhere would escape the wipe.
    ~SecretBytes() { sodium_memzero(bytes.data(), size_t(bytes.size())); }
    QByteArray bytes;
};
}   // namespace

QString hashPassword(const QString& password, HashCost cost)
{
    ensureSodium();
    const SecretBytes pw(password);
    char out[crypto_pwhash_STRBYTES];
    unsigned long long ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    size_t mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (cost == HashCost::GeneratedSecret) {
        ops = 1;
        mem = 1u << 20;
    } else if (cost == HashCost::Minimal) {
        ops = crypto_pwhash_OPSLIMIT_MIN;
        mem = crypto_pwhash_MEMLIMIT_MIN;
    }
    if (crypto_pwhash_str_alg(out, pw.bytes.constData(), size_t(pw.bytes.size()), ops, mem,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw Exception(QStringLiteral("No hay memoria suficiente para calcular la clave."));
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString& hash, const QString& password)
{
    ensureSodium();
    const QByteArray h = hash.toLatin1();
    const std::optional<Argon2Cost> cost = readArgon2Hash(std::string_view(h.constData(), size_t(h.size())));
    if (!cost || !withinServerCost(*cost))
        return false;
    const SecretBytes pw(password);
    forgetArgon2Memory();
    errno = 0;
    if (crypto_pwhash_str_verify(h.constData(), pw.bytes.constData(), size_t(pw.bytes.size())) == 0)
        return true;
    // Once it has read the hash, libsodium answers every failure as a wrong
    // password (errno EINVAL), the memory it could not take too. The working
    // memory tells them apart: mapped, the hash was computed and differs.
    // Not even asked for, the hash went without the smaller blocks taken
    // before it, whether libsodium had read it (EINVAL) or had no room to
    // read it (ENOMEM).
    switch (lastArgon2Memory()) {
    case Argon2Memory::Mapped: return false;
    case Argon2Memory::BeyondBound: return false;
    case Argon2Memory::Refused: throw std::bad_alloc();
    case Argon2Memory::NotAsked: break;
    }
    if (errno == EINVAL || errno == ENOMEM)
        throw std::bad_alloc();
    return false;
}

// Unsalted, so equal passwords give equal digests within the process. digestKey() also initialises
// the library, which is why ensureSodium is not called here.
QByteArray passwordDigest(const QString& password)
{
    const SecretBytes pw(password);
    QByteArray out(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char*>(pw.bytes.constData()), size_t(pw.bytes.size()),
                       digestKey(), crypto_generichash_KEYBYTES);
    return out;
}

bool sameDigest(const QByteArray& a, const QByteArray& b)
{
    // The sizes are compared first because sodium_memcmp reads the same count from both; its time
    // does not depend on where they differ.
    return a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// The text is twice as long as the count: 32 bytes give 64 characters.
QString randomToken(int bytes)
{
    ensureSodium();
    QByteArray raw(bytes, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    return QString::fromLatin1(raw.toHex());
}

QString randomPassword()
{
    ensureSodium();
    // 18 bytes are 144 bits, exactly 24 base64 characters of 6 bits, with no padding.
    QByteArray raw(18, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    const QString s = QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    sodium_memzero(raw.data(), size_t(raw.size()));
    return s;
}

}   // namespace appserver
