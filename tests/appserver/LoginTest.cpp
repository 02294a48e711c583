/*
 * Drives logins and sessions of an application server built over the fixture's store and checks
 * which are let in, which are refused and with what text. A login yields a token that later
 * fetches present, until the session is closed or idles out. Where time matters, the test replaces
 * the server's clock with a local variable, so waits pass by adding milliseconds and nothing
 * sleeps. Changes to the store through StoreAdmin come before the server that must see them is
 * made.
 */
#include "AppServerFixture.h"
#include "SqliteDb.h"
#include "PasswordHash.h"
#include <QFile>

using namespace appserver;

namespace {
const QString kBadLogin = "Usuario o contraseña no válidos.";
const QString kWait = "Demasiados intentos fallidos de inicio de sesión; espere un momento e intente de nuevo.";
}   // namespace

// The second login of the same user must give another token, so closing the first session ends
// that token alone.
TEST_F(AppServerTest, ValidLoginOpensASessionWithTheStoredUser)
{
    auto s = server();
    const Session a = loginAna(*s);
    EXPECT_EQ(a.userCode, "ANA");
    EXPECT_EQ(a.userName, "Ana Pérez");
    EXPECT_EQ(a.userType, "A");
    EXPECT_GE(a.token.size(), 32);
    EXPECT_NE(loginAna(*s).token, a.token);
    s->closeSession(a.token);
    EXPECT_THROW(s->fetch(a.token, "DtsPNmTProt", {}, company(1)), SessionError);
}

TEST_F(AppServerTest, WrongUserAndWrongPasswordGiveOneMessage)
{
    StoreAdmin(file).setActive("LUIS", false);
    auto s = server();
    struct Case
    {
        const char* user;
        QString password;
    };
    // In order: a wrong password, an unknown user with a password that is right for Ana, nothing
    // at all, a known user without a password, and the right password of a user switched off
    // above. One text for all of them keeps a caller from learning which user codes exist.
    const Case cases[] = {
        {"ana", "clave de ana"}, {"nadie", kAnaPassword}, {"", ""}, {"ana", ""}, {"luis", kLuisPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        try {
            login(*s, c.user, c.password);
            ADD_FAILURE() << "accepted";
        } catch (const AppServerError& e) {
            EXPECT_EQ(e.message(), kBadLogin);
            // Empty passwords are left out because every string contains the empty one.
            EXPECT_FALSE(!c.password.isEmpty() && e.message().contains(c.password));
        }
    }
}

TEST_F(AppServerTest, UnknownServerIdentityIsRefused)
{
    auto s = server();
    // The password is right, so the refusal can only come from the module's identity.
    LoginRequest r = request("ana", kAnaPassword);
    r.serverGuid = "{3515B776-1E3A-4997-BE71-EF21BEE2BEF7}";
    r.serverName = "VNmPindeBD.VNmPinde";
    EXPECT_THROW_TEXT(s->openSession(r), "El servidor de aplicaciones no conoce el módulo VNmPindeBD.VNmPinde "
                                         "({3515B776-1E3A-4997-BE71-EF21BEE2BEF7}).");
}

TEST_F(AppServerTest, RepeatedFailuresSlowDownFurtherAttempts)
{
    qint64 now = 1000;
    ServerOptions o;
    // The server reads the variable by reference, so it must be declared before the server and
    // outlive it.
    o.clock = [&] { return now; };
    o.failuresBeforeDelay = 3;
    o.firstDelayMs = 1000;
    auto s = server(o);
    for (int i = 0; i < 3; ++i)
        EXPECT_THROW_TEXT(login(*s, "ana", "mala"), kBadLogin);
    // Even the right password waits now, so guessing cannot go on at speed.
    EXPECT_THROW_TEXT(loginAna(*s), kWait);
    EXPECT_NO_THROW(login(*s, "luis", kLuisPassword)) << "other users are not held up";
    now += 1001;
    // At 2001 the wait is over and a wrong password is judged again. Written in capitals it still
    // adds to the count of "ana": a count of its own would stand at one failure and hold nobody up
    // at 3501.
    EXPECT_THROW_TEXT(login(*s, "ANA", "mala"), kBadLogin);
    now += 1500;   // the wait has doubled to 2 s
    EXPECT_THROW_TEXT(loginAna(*s), kWait);
    // Now 4101, past 2001 + 2000. The attempt refused at 3501 did not lengthen the wait.
    now += 600;
    EXPECT_NO_THROW(loginAna(*s));
    for (int i = 0; i < 2; ++i)   // success starts the count again
        EXPECT_THROW_TEXT(login(*s, "ana", "mala"), kBadLogin);
    EXPECT_NO_THROW(loginAna(*s));
}

TEST_F(AppServerTest, IdleSessionsExpire)
{
    qint64 now = 0;
    ServerOptions o;
    o.clock = [&] { return now; };
    o.idleTimeoutSeconds = 60;
    auto s = server(o);
    const QString busy = loginAna(*s).token;
    const QString idle = loginAna(*s).token;
    // The busy session is used at 40, 80 and 120 s, never more than 40 s apart, while the idle one
    // was last used at 0 and is past its 60 s.
    for (int i = 0; i < 3; ++i) {
        now += 40000;
        s->fetch(busy, "DtsPNmTProt", {}, company(1));
    }
    EXPECT_THROW_TEXT(s->fetch(idle, "DtsPNmTProt", {}, company(1)),
                      "La sesión expiró por inactividad; inicie sesión de nuevo.");
    EXPECT_THROW(s->fetch(idle, "DtsPNmTProt", {}, company(1)), SessionError);
    EXPECT_NO_THROW(s->fetch(busy, "DtsPNmTProt", {}, company(1)));
}

TEST_F(AppServerTest, StoreKeepsOnlyArgon2idHashes)
{
    {
        StoreAdmin admin(file);
        admin.setPassword("ANA", kAnaPassword);   // the real cost, as the admin command uses
        store::Statement& q = admin.db().cached("SELECT CLA_USUA FROM GN_USUAR WHERE COD_USUA = 'ANA'");
        ASSERT_TRUE(q.step());
        EXPECT_TRUE(q.value(0, FieldType::String).toString().startsWith("$argon2id$"));
        q.reset();
    }
    auto s = server();
    EXPECT_NO_THROW(loginAna(*s));
    QByteArray bytes;
    // SQLite may still hold recent commits in the write-ahead log, so the main file alone could
    // miss a password. A log that does not exist is skipped.
    for (const QString& name : {file, file + "-wal"}) {
        QFile f(name);
        if (f.open(QIODevice::ReadOnly))
            bytes += f.readAll();
    }
    // Without this, files that could not be read would pass the checks below.
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains(kAnaPassword));
    EXPECT_FALSE(bytes.contains(kLuisPassword));
}

// A NUL or a line end in the user code is refused before the throttle and
// before any password check: a different code each time that the store
// would read as the same user must not make each guess a first one.
TEST_F(AppServerTest, ControlCharactersInTheUserCodeAreRefusedBeforeTheThrottle)
{
    qint64 now = 1000;
    int checks = 0;
    ServerOptions o;
    o.clock = [&] { return now; };
    o.failuresBeforeDelay = 3;
    // Counts the checks and still gives the real answer, so logins behave as usual.
    o.checkPassword = [&](const QString& hash, const QString& password) {
        ++checks;
        return verifyPassword(hash, password);
    };
    auto s = server(o);
    const QString refused = "El código de usuario contiene un carácter de control (U+0000), que no se admite.";
    for (int i = 0; i < 20; ++i)
        EXPECT_THROW_TEXT(login(*s, QString("LUIS") + QChar(0) + QString::number(i), "mala"), refused);
    EXPECT_THROW_TEXT(login(*s, QString("ANA") + QChar(0) + "junk", kAnaPassword), refused);
    EXPECT_THROW_TEXT(login(*s, "ANA\nINFO falso", kAnaPassword),
                      "El código de usuario contiene un carácter de control (U+000a), que no se admite.");
    EXPECT_EQ(checks, 0);
    // These three are still answered as bad logins, so the twenty refused codes left nothing on
    // the count of luis. The fourth attempt waits without a password check, which keeps the total
    // at 3.
    for (int i = 0; i < 3; ++i)
        EXPECT_THROW_TEXT(login(*s, "luis", "mala"), kBadLogin);
    EXPECT_THROW_TEXT(login(*s, "luis", kLuisPassword), kWait);   // the real key still counts
    EXPECT_EQ(checks, 3);
}
