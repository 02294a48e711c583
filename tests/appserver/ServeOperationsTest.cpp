// `vemora-appserver serve` as a service is run: its configuration file under
// the command line, the health check and `status`, SIGHUP.
#include "AppServerDaemon.h"
#include "AppServerFixture.h"
#include "GrpcAppServerClient.h"
#include "ToolRun.h"
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <csignal>

using namespace appserver;

namespace {

class ServeOperationsTest : public AppServerTest
{
protected:
    // A configuration file with the given text and permissions.
    QString config(const QString& text, QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
    {
        const QString path = dir.file(QStringLiteral("appserver-%1.conf").arg(++configs_));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        f.close();
        f.setPermissions(permissions);
        return path;
    }

    static ToolRun appserver(const QStringList& args) { return runTool(VEMORA_APPSERVER_BIN, args); }

    // Waits until the daemon's log shows text (bounded).
    static bool logShows(const AppServerDaemon& daemon, const QString& text)
    {
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            if (daemon.output().contains(text))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    // A login on the daemon; its call is one line of the log at info.
    void callOnce(const AppServerDaemon& daemon)
    {
        GrpcAppServerClient client(daemon.address());
        const Session s = client.openSession(request("ana", kAnaPassword));
        client.closeSession(s.token);
    }

private:
    int configs_ = 0;
};

TEST_F(ServeOperationsTest, TheConfigurationFileFillsWhatTheCommandLineLeavesOut)
{
    // The store from the file, the listening address from the command line
    // over the file's, which would not do.
    const QString file1 = config(QStringLiteral("; comentario\n[serve]\nstore=sqlite:%1\nlisten=nadie:1\n"
                                                "max-calls = 3\nlog-level=warning\n")
                                     .arg(file));
    AppServerDaemon daemon({});
    ASSERT_TRUE(daemon.start(0, {"--config", file1})) << daemon.error().toStdString();
    EXPECT_TRUE(logShows(daemon, "En servicio: max-calls=3 max-queued=64 call-time-limit-ms=60000 log-level=warning; "
                                 "configuración: "
                                     + file1));
    callOnce(daemon);
    daemon.signal(SIGTERM);
    EXPECT_EQ(daemon.waitForExit(), 0);
    EXPECT_FALSE(daemon.output().contains("OpenSession")) << "calls are not logged at warning";
    EXPECT_TRUE(daemon.output().contains("Servidor detenido.")) << "the daemon's own events always are";

    // A store given on the command line wins over the file's.
    const QString file2 = config("[serve]\nstore=sqlite:/no/existe.db\n");
    AppServerDaemon overridden("sqlite:" + file);
    ASSERT_TRUE(overridden.start(0, {"--config", file2})) << overridden.error().toStdString();
    callOnce(overridden);
    EXPECT_TRUE(logShows(overridden, "OpenSession usuario=ana"));
    // Each line: the local time to the millisecond, the category, the text.
    EXPECT_TRUE(overridden.output().contains(
        QRegularExpression(QStringLiteral("(^|\\n)\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} "
                                          "vemora\\.appserver: En servicio: "))))
        << overridden.output().toStdString();
}

TEST_F(ServeOperationsTest, AConfigurationThatCannotBeTrustedOrReadIsRefused)
{
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto group = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    struct Case
    {
        const char* what;
        QString text;
        QFile::Permissions permissions;
        QString says;   // empty: the file passes, and the store is what fails
    };
    const QString store = "store=sqlite:" + file + "\n";
    const Case cases[] = {
        {"a password in the URI, readable by all", "[serve]\nstore=postgresql://vemora:secreto@db/nomina\n", everyone,
         "guarda una contraseña (clave store) y otros usuarios pueden leerlo"},
        {"a password in the query, readable by all",
         "[serve]\n" + store + "query-store=\"postgresql://BASE_guardia@db/nomina?password=secreto\"\n", everyone,
         "guarda una contraseña (clave query-store)"},
        {"a password, readable by its group only",
         "[serve]\nstore=postgresql://vemora:secreto@127.0.0.1:1/nomina\n",
         group,
         {}},
        {"no secret, readable by all", "[serve]\n" + store, everyone, {}},
        {"writable by all", "[serve]\n" + store, everyone | QFile::WriteOther, "Otros usuarios pueden modificar"},
        {"a key that is no option", "[serve]\n" + store + "max-call=3\n", group, "La clave serve/max-call de"},
        {"a key outside [serve]", "store=sqlite:" + file + "\n", group, "La clave store de"},
        {"a number that is none", "[serve]\n" + store + "max-calls=muchas\n", group,
         "La clave max-calls de %1 necesita un número entero; vale \"muchas\"."},
        {"a flag that is neither", "[serve]\n" + store + "insecure=quizá\n", group, "use true o false"},
        {"an unknown log level", "[serve]\n" + store + "log-level=todo\n", group,
         "Nivel de registro desconocido: todo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = config(c.text, c.permissions);
        // A certificate without its key: a file that passes ends there (or
        // at its store) without serving.
        const ToolRun run = appserver({"serve", "--config", path, "--listen", "127.0.0.1:0", "--tls-cert", "x.pem"});
        EXPECT_NE(run.status, 0);
        EXPECT_FALSE(run.out.contains("escuchando en")) << run.out.toStdString();
        EXPECT_FALSE(run.err.contains("secreto")) << "never the secret itself: " << run.err.toStdString();
        if (c.says.isEmpty())
            EXPECT_FALSE(run.err.contains(path)) << run.err.toStdString();
        else
            EXPECT_TRUE(run.err.contains(c.says.contains("%1") ? c.says.arg(path) : c.says)) << run.err.toStdString();
    }
    const ToolRun missing = appserver(
        {"serve", "--config", dir.file("ninguno.conf"), "--store", "sqlite:" + file, "--listen", "127.0.0.1:0"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.err.contains("El archivo de configuración " + dir.file("ninguno.conf") + " no existe."))
        << missing.err.toStdString();
}

// SIGHUP takes the file's limits and log level again; a file broken in the
// meantime is reported and changes nothing.
TEST_F(ServeOperationsTest, SighupReadsTheLimitsAndTheLogLevelAgain)
{
    const QString path = config(QStringLiteral("[serve]\nstore=sqlite:%1\nmax-calls=2\nlog-level=info\n").arg(file));
    AppServerDaemon daemon({});
    ASSERT_TRUE(daemon.start(0, {"--config", path, "--max-queued", "5"})) << daemon.error().toStdString();
    callOnce(daemon);
    ASSERT_TRUE(logShows(daemon, "OpenSession usuario=ana"));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("[serve]\nstore=sqlite:%1\nmax-calls=6\nmax-queued=1\ncall-time-limit-ms=9000\n"
                           "log-level=error\n")
                .arg(file)
                .toUtf8());
    f.close();
    daemon.signal(SIGHUP);
    // The command line's --max-queued still holds over the file's.
    EXPECT_TRUE(logShows(daemon, "SIGHUP: configuración leída de nuevo: max-calls=6 max-queued=5 "
                                 "call-time-limit-ms=9000 log-level=error"));
    const qsizetype before = daemon.output().count("OpenSession");
    callOnce(daemon);

    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("max-calls=0\n");
    f.close();
    daemon.signal(SIGHUP);
    EXPECT_TRUE(logShows(daemon, "SIGHUP: la configuración no se aplicó (La opción --max-calls necesita un entero de "
                                 "1 o más.); siguen los valores anteriores."));
    callOnce(daemon);
    daemon.signal(SIGTERM);
    EXPECT_EQ(daemon.waitForExit(), 0);
    EXPECT_EQ(daemon.output().count("OpenSession"), before) << daemon.output().toStdString();
}

TEST_F(ServeOperationsTest, StatusPrintsTheDaemonsHealth)
{
    AppServerDaemon daemon("sqlite:" + file);
    ASSERT_TRUE(daemon.start()) << daemon.error().toStdString();
    struct Case
    {
        QStringList args;
        int status;
        QString out;
    };
    const Case cases[] = {
        {{}, 0, "SERVING\n"},
        {{"--service", ""}, 0, "SERVING\n"},   // the server as a whole
        {{"--service", "vemora.appserver.v1.AppServer"}, 0, "SERVING\n"},
        {{"--service", "otro.Servicio"}, 3, "SERVICE_UNKNOWN\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolRun run = appserver(QStringList{"status", "--server", daemon.address()} + c.args);
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        EXPECT_EQ(run.out, c.out);
    }
    const QString address = daemon.address();
    daemon.signal(SIGTERM);
    ASSERT_EQ(daemon.waitForExit(), 0);
    const ToolRun gone = appserver({"status", "--server", address, "--timeout-ms", "2000"});
    EXPECT_EQ(gone.status, 1);
    EXPECT_TRUE(gone.err.startsWith("No se pudo consultar el estado del servidor de aplicaciones " + address))
        << gone.err.toStdString();
    const ToolRun wrong = appserver({"status", "--server", "sin-puerto"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(wrong.err.startsWith("Servidor no válido: sin-puerto")) << wrong.err.toStdString();
}

}   // namespace
