#include "AddressSpace.h"
#include "AppServerFixture.h"
#include "Argon2Hash.h"
#include "Argon2Memory.h"
#include "PasswordHash.h"
#include <new>
#include <sodium.h>
#include <unistd.h>

using namespace appserver;

namespace {

const QString kChosen = QStringLiteral("Nómina2027 de marzo");

// Made by libsodium 1.0.18's crypto_pwhash_str_alg, as the stores keep them.
const QString kInteractive = "$argon2id$v=19$m=65536,t=2,p=1$/Ze3Q8SbqY19mLklkMZXBg$boFYS/"
                             "WeBRBERSXxJ2Qgek/eGe/ECz2AKASYRUghfK4";
const QString kMinimal =
    "$argon2id$v=19$m=8,t=1,p=1$3RV8SsMhaBePWOkrEdOoBQ$pz4BKGlDO4r1OSJbsHdS2wleVDJY4jVUZkcITzDz21I";

enum class Answer { Match, Mismatch, NoMemory };

Answer check(const QString& hash, const QString& password)
{
    try {
        return verifyPassword(hash, password) ? Answer::Match : Answer::Mismatch;
    } catch (const std::bad_alloc&) {
        return Answer::NoMemory;
    }
}

}   // namespace

// Every hash libsodium writes is checked as libsodium checks it (the
// shared libsodium of this program is asked too); texts that are no such
// hash, and hashes dearer than libsodium's dearest presets, are refused
// whatever the password, without being hashed (the one of 2^32-1 passes
// would take hours).
TEST(PasswordHash, ChecksWhatLibsodiumWroteAndRefusesTheRest)
{
    ASSERT_GE(sodium_init(), 0);
    const QString minSalt = "$argon2id$v=19$m=8,t=1,p=1$3RV8SsMhaBc$pz4BKGlDO4r1OSJbsHdS2wleVDJY4jVUZkcITzDz21I";
    struct Case
    {
        QString hash, password;
        Answer want;
        bool libsodiumAgrees = true;
    };
    const Case cases[] = {
        {kInteractive, kChosen, Answer::Match},
        {kInteractive, "Nómina2027 de Marzo", Answer::Mismatch},
        {kMinimal, kChosen, Answer::Match},
        {kMinimal, "", Answer::Mismatch},
        {"$argon2id$v=19$m=8,t=1,p=1$LxpOW2d2Y3OBdeW2xxDFpw$zyERZolERetDbzasFro/TNQL7tlM5Y/8i8skVa0W/jo", "",
         Answer::Match},
        // The demo's cost, and the dearest passes of each algorithm.
        {"$argon2id$v=19$m=1024,t=1,p=1$3b1YRIieNYTaPk7iG3FHWA$xDqW2HLrfXgq3JizKRX4TdON4Vu/BHd+cplNnADM+VU", kChosen,
         Answer::Match},
        {"$argon2id$v=19$m=8,t=4,p=1$yAiVef9e/pg61H1opXlCVA$UeoYymgr9+PDw700ldDT5YUjfWoxEBEC/gumFQqBRwk", kChosen,
         Answer::Match},
        {"$argon2i$v=19$m=8,t=3,p=1$xvk2+c21+BXVVtugaW2jMg$A7SEEDUwB/iNmgfyAJxwVn1RDDLPNmsTM4Xiwll5SOk", kChosen,
         Answer::Match},
        {"$argon2i$v=19$m=8,t=8,p=1$WY6swSOzT/810s2xU8R5Pw$K4beybd60kU6SpyenbYmbPw7BxM5qxT6Av+c3ChxZBc", kChosen,
         Answer::Match},
        {"$argon2i$v=19$m=8,t=3,p=1$xvk2+c21+BXVVtugaW2jMg$A7SEEDUwB/iNmgfyAJxwVn1RDDLPNmsTM4Xiwll5SOk", "otra",
         Answer::Mismatch},
        // Dearer than the presets: the right password, refused.
        {"$argon2id$v=19$m=8,t=5,p=1$MeTG5pc1sWf2988S3yQflw$IRwsOCSuBVzODQy7H24a89Iyo6IgGXv58bZFJKEEHzo", kChosen,
         Answer::Mismatch, false},
        {"$argon2i$v=19$m=8,t=9,p=1$9mGfHzNNgn3eUivjA9L3zw$LrOtxQEZoBDRFioR7mNBkUx20jCJWlwDsgQqG9RhATs", kChosen,
         Answer::Mismatch, false},
        {"$argon2id$v=19$m=8,t=4294967295,p=1$3RV8SsMhaBePWOkrEdOoBQ$pz4BKGlDO4r1OSJbsHdS2wleVDJY4jVUZkcITzDz21I",
         kChosen, Answer::Mismatch, false},
        {"$argon2id$v=19$m=1048577,t=1,p=1$3RV8SsMhaBePWOkrEdOoBQ$pz4BKGlDO4r1OSJbsHdS2wleVDJY4jVUZkcITzDz21I", kChosen,
         Answer::Mismatch, false},
        {"$argon2id$v=19$m=4294967295,t=1,p=1$3RV8SsMhaBePWOkrEdOoBQ$pz4BKGlDO4r1OSJbsHdS2wleVDJY4jVUZkcITzDz21I",
         kChosen, Answer::Mismatch, false},
        {"$argon2i$v=19$m=524289,t=3,p=1$xvk2+c21+BXVVtugaW2jMg$A7SEEDUwB/iNmgfyAJxwVn1RDDLPNmsTM4Xiwll5SOk", kChosen,
         Answer::Mismatch, false},
        // No hash: each differs from kMinimal in one way.
        {minSalt, kChosen, Answer::Mismatch},   // a salt of 8 bytes is enough to be read, and hashes otherwise
        {"$argon2d$v=19$m=8,t=1,p=1$3RV8SsMhaBePWOkrEdOoBQ$pz4BKGlDO4r1OSJbsHdS2wleVDJY4jVUZkcITzDz21I", kChosen,
         Answer::Mismatch},
        {"$argon2id$m=8,t=1,p=1$3RV8SsMhaBePWOkrEdOoBQ$pz4BKGlDO4r1OSJbsHdS2wleVDJY4jVUZkcITzDz21I", kChosen,
         Answer::Mismatch},
        {"$argon2id$v=16$m=8,t=1,p=1$3RV8SsMhaBePWOkrEdOoBQ$pz4BKGlDO4r1OSJbsHdS2wleVDJY4jVUZkcITzDz21I", kChosen,
         Answer::Mismatch},
        {"$argon2id$v=19$m=08,t=1,p=1$3RV8SsMhaBePWOkrEdOoBQ$pz4BKGlDO4r1OSJbsHdS2wleVDJY4jVUZkcITzDz21I", kChosen,
         Answer::Mismatch},
        {"$argon2id$v=19$m=8,t=1,p=1$3RV8SsMhaBePWOkrEdOoBQ==$pz4BKGlDO4r1OSJbsHdS2wleVDJY4jVUZkcITzDz21I", kChosen,
         Answer::Mismatch},
        {"$argon2id$v=19$m=8,t=1,p=1$3RV8SsMhaBePWOkrEdOoBR$pz4BKGlDO4r1OSJbsHdS2wleVDJY4jVUZkcITzDz21I", kChosen,
         Answer::Mismatch},
        {"$argon2id$v=19$m=8,t=1,p=1$3RV8SsMhaBePWOkrEdOoBQ$pz4BKGlDO4r1OSJbsHdS2wleVDJY4jVUZkcITzDz21I$", kChosen,
         Answer::Mismatch},
        {"$argon2id$v=19$m=8,t=1,p=1$3RV8SsMhaBePWOkrEdOoBQ$pz4BKGlDO4r1OSJbsHdS", kChosen, Answer::Mismatch},
        {"$argon2id$v=19$m=8,t=1,p=1$3RV8SsMhaA$pz4BKGlDO4r1OSJbsHdS2wleVDJY4jVUZkcITzDz21I", kChosen,
         Answer::Mismatch},
        {"$argon2id$v=19$m=8,t=0,p=1$3RV8SsMhaBePWOkrEdOoBQ$pz4BKGlDO4r1OSJbsHdS2wleVDJY4jVUZkcITzDz21I", kChosen,
         Answer::Mismatch},
        {"$argon2id$v=19$m=8,t=1,p=2$3RV8SsMhaBePWOkrEdOoBQ$pz4BKGlDO4r1OSJbsHdS2wleVDJY4jVUZkcITzDz21I", kChosen,
         Answer::Mismatch},
        {"$argon2id$v=19$m=4294967296,t=1,p=1$3RV8SsMhaBePWOkrEdOoBQ$pz4BKGlDO4r1OSJbsHdS2wleVDJY4jVUZkcITzDz21I",
         kChosen, Answer::Mismatch},
        {"$argon2id$v=19$m=8,t=1,p=1$3RV8SsMhaBePWOkrEdOoBQ$pz4BKGlDO4r1OSJbsHdS2wleVDJY4jVUZkcITzDz21I\n", kChosen,
         Answer::Mismatch},
        {QString("$argon2id$v=19$m=8,t=1,p=1$3RV8SsMhaBePWOkrEdOoBQ$pz4BKGlDO4r1OSJbsHdS2wleVDJY4jVUZkcITzDz21I")
             + QChar(0) + "x",
         kChosen, Answer::Mismatch, false},
        {"$argon2id$v=19$m=8,t=1,p=1$3RV8SsMhaBePWOkrEdOoBQ$pz4BKGlDO4r1OSJbsHdS2wleVDJY4jVUZkcITzDz21Ié", kChosen,
         Answer::Mismatch},
        {"$2y$10$abcdefghijklmnopqrstuu5s2v8.iXieOjg/.AySBTTZIIVFJeBui", kChosen, Answer::Mismatch},
        {"", "", Answer::Mismatch},
        {kChosen, kChosen, Answer::Mismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hash.toStdString());
        EXPECT_EQ(check(c.hash, c.password), c.want);
        if (!c.libsodiumAgrees)
            continue;
        const QByteArray h = c.hash.toLatin1(), pw = c.password.toUtf8();
        const bool libsodium = crypto_pwhash_str_verify(h.constData(), pw.constData(), size_t(pw.size())) == 0;
        EXPECT_EQ(libsodium, c.want == Answer::Match) << "libsodium's own answer";
    }
    // minSalt was read and hashed: refused as a wrong password, not as no hash.
    EXPECT_TRUE(readArgon2Hash(minSalt.toStdString()).has_value());
}

TEST(PasswordHash, ReadsTheCostsOfAHash)
{
    const std::optional<Argon2Cost> c = readArgon2Hash(kInteractive.toStdString());
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->type, Argon2Cost::Type::Argon2id);
    EXPECT_EQ(c->memoryKiB, 65536u);
    EXPECT_EQ(c->passes, 2u);
    EXPECT_EQ(c->lanes, 1u);
    const std::optional<Argon2Cost> i =
        readArgon2Hash("$argon2i$v=19$m=16,t=3,p=2$xvk2+c21+BXVVtugaW2jMg$A7SEEDUwB/iNmgfyAJxwVn1RDDLPNmsTM4Xiwll5SOk");
    ASSERT_TRUE(i.has_value());
    EXPECT_EQ(i->type, Argon2Cost::Type::Argon2i);
    EXPECT_EQ(i->lanes, 2u);
}

// libsodium's own mapping of the working memory comes to this library's, on
// huge pages, from a size of one huge page; the demo's 1 MiB stays as it is.
TEST(PasswordHash, TheWorkingMemoryOfAChosenPasswordIsOnHugePages)
{
    const std::uint64_t before = hugePageArgon2Memories();
    EXPECT_TRUE(verifyPassword(kInteractive, kChosen));
    EXPECT_EQ(hugePageArgon2Memories(), before + 1);
    EXPECT_TRUE(verifyPassword(hashPassword(kChosen, HashCost::GeneratedSecret), kChosen));
    EXPECT_TRUE(verifyPassword(hashPassword(kChosen, HashCost::Interactive), kChosen));
    EXPECT_EQ(hugePageArgon2Memories(), before + 3) << "hashing maps the same way";
}

// Short of memory, a check is no answer about the password, whether the
// working memory or the smaller blocks libsodium takes before it (2 MiB for
// a hash of 1 GiB) were missing; with the memory back, the same checks
// answer again.
TEST(PasswordHash, ACheckShortOfMemoryIsNoWrongPassword)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under a bound on the address space";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString huge =
        "$argon2id$v=19$m=1048576,t=1,p=1$3RV8SsMhaBePWOkrEdOoBQ$pz4BKGlDO4r1OSJbsHdS2wleVDJY4jVUZkcITzDz21I";
    EXPECT_EXIT(
        {
            allowOnlyMore(16 << 20);
            if (check(kInteractive, kChosen) != Answer::NoMemory || check(kInteractive, "otra") != Answer::NoMemory)
                _exit(2);
            if (check(huge, kChosen) != Answer::NoMemory)
                _exit(3);
            allowOnlyMore(512 << 10);
            if (check(huge, kChosen) != Answer::NoMemory)
                _exit(4);
            allowAllAddressSpace();
            if (check(kInteractive, kChosen) != Answer::Match || check(kInteractive, "otra") != Answer::Mismatch)
                _exit(5);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Through the login: a busy server, the attempt not counted, and the same
// login goes through once there is memory again.
TEST_F(AppServerTest, ALoginShortOfMemoryIsABusyServer)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under a bound on the address space";
#endif
    StoreAdmin(file).setPassword("ANA", kAnaPassword);   // the real cost
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ServerOptions o;
            o.failuresBeforeDelay = 1;
            auto s = server(o);
            allowOnlyMore(16 << 20);
            for (int i = 0; i < 3; ++i) {
                try {
                    loginAna(*s);
                    _exit(2);
                } catch (const AppServerError& e) {
                    if (!e.message().startsWith("Servidor ocupado: no hay memoria suficiente"))
                        _exit(3);
                }
            }
            allowAllAddressSpace();
            try {
                loginAna(*s);
            } catch (...) {
                _exit(4);
            }
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
