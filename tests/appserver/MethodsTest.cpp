/*
 * Calls the server's methods by name with a list of arguments, and checks both what a call returns
 * and what it writes back into that list. BuscarFechaServidor answers through its return value,
 * BuscarPathProgramaArreglo through its by-reference arguments. The latter also takes credentials
 * as one text, which must fit the session's own user and count as password attempts together with
 * logins.
 */
#include "AppServerFixture.h"
#include "DateTime.h"

using namespace appserver;

namespace {
// The flag marks an argument passed by reference, which the server may rewrite. "X" and "ana"
// differ from the "A" and "ANA" expected back, so an argument left alone would show. The last one
// starts out invalid and receives the paths.
QVector<MethodArg> pathArgs(const QVariant& programs, const QString& credentials)
{
    return {MethodArg{programs, true}, MethodArg{credentials, false}, MethodArg{QString("X"), true},
            MethodArg{QString("ana"), true}, MethodArg{QVariant(), true}};
}
}   // namespace

TEST_F(AppServerTest, BuscarFechaServidorAnswersTheServersTime)
{
    auto s = server();
    const QString t = loginAna(*s).token;
    const double before = Now();
    QVector<MethodArg> none;
    const QVariant v = s->call(t, "BuscarFechaServidor", none);
    EXPECT_EQ(v.typeId(), QMetaType::Double);
    // Times count in days, so 1.0 / 86400 allows one second of rounding on either side.
    EXPECT_GE(v.toDouble(), before - 1.0 / 86400);
    EXPECT_LE(v.toDouble(), double(Now()) + 1.0 / 86400);
    EXPECT_THROW_TEXT(s->call(t, "NoExiste", none), "El servidor de aplicaciones no tiene el método NoExiste.");
}

TEST_F(AppServerTest, BuscarPathProgramaArregloAnswersPathsAndRewritesUserArguments)
{
    StoreAdmin admin(file);
    // The blank in this path makes the answer need quotes around it.
    admin.addProgram("Con espacio", "/opt/vemora/mis programas/uno.so");
    admin.grantProgram("ANA", "Con espacio");
    auto s = server();
    const QString t = loginAna(*s).token;
    const QString credentials = QString("ana ") + kAnaPassword + " 2A";   // password with blanks, company 2, type A

    struct Case
    {
        QVariant programs;
        QString commaText;
    };
    // A program that is unknown or not granted keeps its place as an empty path, so paths still
    // line up with the programs asked for. Among others it shows as nothing after the comma; alone
    // it is written as a pair of quotes, which tells it from the empty text of an empty list.
    const Case cases[] = {
        {QVariantList{"\"VNmTprot\""}, "VNmTprot.so"},
        {QVariantList{"\"VNmPinde\""}, "\"\""},   // known program, not granted: one empty path
        {QVariantList{"\"VNmTprot\"", "\"Con espacio\"", "\"Nada\""},
         "VNmTprot.so,\"/opt/vemora/mis programas/uno.so\","},
        {QVariantList{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commaText.toStdString());
        QVector<MethodArg> args = pathArgs(c.programs, credentials);
        EXPECT_FALSE(s->call(t, "BuscarPathProgramaArreglo", args).isValid());
        EXPECT_EQ(args[2].value.toString(), "A");
        EXPECT_EQ(args[3].value.toString(), "ANA");
        // The answer is a list of one string with all the paths joined, not a list of paths.
        ASSERT_EQ(args[4].value.typeId(), QMetaType::QVariantList);
        ASSERT_EQ(args[4].value.toList().size(), 1);
        EXPECT_EQ(args[4].value.toList()[0].toString(), c.commaText);
        EXPECT_EQ(args[1].value.toString(), credentials) << "by value: untouched";
    }
}

TEST_F(AppServerTest, BuscarPathProgramaArregloChecksTheCredentials)
{
    ServerOptions o;
    // Seven wrong texts follow for one session; with a low limit the later ones would get the
    // waiting message instead of the denial.
    o.failuresBeforeDelay = 100;   // the checks here, the throttle below
    auto s = server(o);
    const QString t = loginAna(*s).token;
    const QString denied = "Las credenciales enviadas no corresponden a la sesión.";
    const QString pw = kAnaPassword;
    // Most of these have one thing wrong, so each part of the text is shown to be checked. The
    // password has blanks of its own, so only the first and last words can be told apart from it.
    const QString wrong[] = {
        "ana " + pw + " 3A",   // company not granted
        "ana " + pw + " 1B",   // another user type
        "ana " + pw + "X 1A",   // wrong password
        "luis " + pw + " 1A",   // another user
        "ana " + pw + " 1 A",   // a blank before the type
        "ana",
        "",
    };
    for (const QString& text : wrong) {
        QVector<MethodArg> args = pathArgs(QVariantList{"\"VNmTprot\""}, text);
        try {
            s->call(t, "BuscarPathProgramaArreglo", args);
            ADD_FAILURE() << "accepted: " << text.toStdString();
        } catch (const AppServerError& e) {
            EXPECT_EQ(e.message(), denied);
            EXPECT_FALSE(e.message().contains(pw));
        }
        EXPECT_FALSE(args[4].value.isValid()) << "nothing answered";
    }
}

// Credentials sent to the method are a password guess like a login's, on
// the same count: a session cannot guess at a digest's speed, and its
// failures hold up the user's logins too.
TEST_F(AppServerTest, BuscarPathProgramaArregloIsThrottledLikeALogin)
{
    qint64 now = 1000;
    ServerOptions o;
    o.clock = [&] { return now; };
    o.failuresBeforeDelay = 3;
    o.firstDelayMs = 1000;
    auto s = server(o);
    const QString t = loginAna(*s).token;
    const QString right = QString("ana ") + kAnaPassword + " 1A";
    // Arguments are built anew for each call because a call that succeeds rewrites them.
    const auto call = [&](const QString& credentials) {
        QVector<MethodArg> args = pathArgs(QVariantList{"\"VNmTprot\""}, credentials);
        return errorOf([&] { s->call(t, "BuscarPathProgramaArreglo", args); });
    };
    const std::string denied = "error: Las credenciales enviadas no corresponden a la sesión.";
    const std::string wait =
        "error: Demasiados intentos fallidos de inicio de sesión; espere un momento e intente de nuevo.";
    // Three different guesses add up on one count and start a wait from 1000 to 2000. Until then
    // the right credentials are held back too, here and at the login.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(call("ana adivina" + QString::number(i) + " 1A"), denied);
    EXPECT_EQ(call(right), wait);
    EXPECT_EQ(errorOf([&] { loginAna(*s); }), wait);
    // At 2001 the wait has run out.
    now += 1001;
    EXPECT_EQ(call(right), "no error");
    EXPECT_EQ(call(right), "no error") << "a right one forgives the failures";
}
