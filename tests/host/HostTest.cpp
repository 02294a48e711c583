// The vemora host as a user starts it, offscreen: it loads the plug-in,
// embeds its editor, sizes it to the client area and unloads on the way out.
#include "DemoStore.h"
#include "HostProcess.h"
#include "ProcessOutput.h"
#include "TempDir.h"
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {
QProcessEnvironment offscreenHost()
{
    // The logging rule turns on the messages by which these tests follow the host's steps.
    QProcessEnvironment env = hostEnvironment("offscreen", "vemora.host.info=true");
    // Gives the host a password from the start; insert replaces a value, so the tests that really
    // log in put their own over it.
    env.insert("VEMORA_PASSWORD", "clave-de-prueba");
    return env;
}

}   // namespace

TEST(Host, LoadsEmbedsResizesAndUnloads)
{
    // A store with the module's tables and a user, as a real login finds it.
    TestDir dir;
    const appserver::DemoCredentials store =
        appserver::ensureDemoStore(dir.file("vemora.db"), dir.file("vemora.password"));
    QProcessEnvironment env = offscreenHost();
    env.insert("VEMORA_PASSWORD", store.password);
    QProcess host;
    host.setProcessEnvironment(env);
    // The steps are logged on the error stream, so that is the channel to be waited on.
    host.setReadChannel(QProcess::StandardError);
    // The arguments go to the process without a shell, so the quotes inside --params reach the
    // host as written.
    host.start(hostPath(), {"--protocol", "local", "--alias", store.storeFile, "--user", store.user, "--company", "1",
                            "--size", "900x600", "--params", "k=1 \"AND x = 2\""});
    ASSERT_TRUE(host.waitForStarted());
    QString out;
    // Sizing comes after loading and embedding, so by now the plug-in is in memory. The maps below
    // must be read while the process is still running.
    ASSERT_TRUE(waitForOutput(host, out, "tamaño 900x600")) << out.toStdString();
    // A local login loads no network client.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(host.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char* library : {"libgrpc", "libprotobuf", "libvappserver_grpc"})
        EXPECT_FALSE(mapped.contains(library)) << library;
    // Adds the rest of the log to out, where "descargado" is expected; the order can be checked
    // only after this.
    terminateHost(host, out);
    expectInOrder(out, {"cargado", "incrustado", "tamaño 900x600", "descargado"});
    EXPECT_FALSE(out.contains(store.password));
}

TEST(Host, RefusesABadLoginBeforeLoading)
{
    // Each of these can be judged from the flags alone: a protocol that is not known, a server
    // without a port, and a local login without its alias.
    const struct
    {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--protocol", "ftp", "--user", "ADMIN"}, "Protocolo desconocido \"ftp\": use local o grpc."},
        {{"--protocol", "grpc", "--server", "sin-puerto", "--user", "ADMIN"},
         "El servidor debe escribirse SERVIDOR:PUERTO."},
        {{"--protocol", "local", "--user", "ADMIN"}, "Falta el alias: el archivo de la base de datos local."},
    };
    for (const auto& c : cases) {
        QProcess host;
        host.setProcessEnvironment(offscreenHost());
        host.start(hostPath(), c.args);
        // The host must end by itself; nothing here asks it to close.
        ASSERT_TRUE(host.waitForFinished(10000));
        const QString err = QString::fromLocal8Bit(host.readAllStandardError());
        EXPECT_EQ(host.exitCode(), 1);
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.message))) << err.toStdString();
        // "descargado" contains this word too, so neither a load nor an unload may have been
        // logged.
        EXPECT_FALSE(err.contains("cargado"));
    }
}

// A login the module refuses, from the flags: the reason on the error stream,
// an error status, nothing loaded, and never the password.
TEST(Host, EndsWithTheReasonWhenTheLoginIsRefused)
{
    TestDir dir;
    const appserver::DemoCredentials store =
        appserver::ensureDemoStore(dir.file("vemora.db"), dir.file("vemora.password"));
    const QString missing = dir.file("no-existe.db");
    // An unknown user and a wrong password expect the same text, so the answer does not tell which
    // of the two was wrong. The other cases vary the store and the company with valid credentials.
    const struct
    {
        QString alias, user, password, company, message;
    } cases[] = {
        {missing, store.user, store.password, "1", QStringLiteral("No existe la base de datos '%1'.").arg(missing)},
        {store.storeFile, "NADIE", store.password, "1", QStringLiteral("Usuario o contraseña no válidos.")},
        {store.storeFile, store.user, "clave-equivocada", "1", QStringLiteral("Usuario o contraseña no válidos.")},
        {store.storeFile, store.user, store.password, "7", QStringLiteral("La empresa 7 no existe.")},
    };
    for (const auto& c : cases) {
        QProcessEnvironment env = offscreenHost();
        // The password travels in the environment and not among the arguments.
        env.insert("VEMORA_PASSWORD", c.password);
        QProcess host;
        host.setProcessEnvironment(env);
        host.start(hostPath(), {"--protocol", "local", "--alias", c.alias, "--user", c.user, "--company", c.company});
        ASSERT_TRUE(host.waitForFinished(20000));
        const QString err = QString::fromLocal8Bit(host.readAllStandardError());
        EXPECT_EQ(host.exitCode(), 1) << err.toStdString();
        EXPECT_EQ(err.count(c.message), 1) << err.toStdString();   // once, not once per reporter
        EXPECT_FALSE(err.contains("cargado")) << err.toStdString();
        // Holds for the wrong password as well as for the right one, and the next line asks the
        // same of standard output.
        EXPECT_FALSE(err.contains(c.password)) << c.message.toStdString();
        EXPECT_FALSE(QString::fromLocal8Bit(host.readAllStandardOutput()).contains(c.password));
    }
}

TEST(Host, PrintsItsVersion)
{
    QProcess host;
    QProcessEnvironment env;   // no display, no platform: the version needs neither
    host.setProcessEnvironment(env);
    host.start(hostPath(), {"--version"});
    ASSERT_TRUE(host.waitForFinished(10000));
    EXPECT_EQ(host.exitCode(), 0);
    // Only the major number is fixed, so a new minor version does not break the test.
    EXPECT_TRUE(QString::fromLocal8Bit(host.readAllStandardOutput()).startsWith("vemora 1."));
}
