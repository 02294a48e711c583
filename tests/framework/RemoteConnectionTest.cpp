/*
 * Runs a SDCOMConnection against daemons that are absent, paused, killed or speaking TLS, and ends
 * with the host executable printing a report from one. The fixture makes a fresh store and
 * shortens the call deadline through the environment before a test builds its connection. Building
 * a connection contacts nothing: the factory handed to it names the server, and failures surface
 * at the first fetch. The tests pass that fetch to a helper that turns the exception into text and
 * checks the time taken, so a test can compare the exact words and then go on with the same
 * connection.
 */
#include "AppServerConnector.h"
#include "AppServerDaemon.h"
#include "Exceptions.h"
#include "RemoteStore.h"
#include "SDCOMConnection.h"
#include "TempDir.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <future>
#include <gtest/gtest.h>

using namespace appserver;

// The module's connection to a daemon over the network, as the login's
// "grpc" protocol builds it: the server's absence, a hang and a crash are
// errors the user can read, and the same connection goes on once the server
// is back.
namespace {

// Whole seconds matter: the hang test expects this value in the user's message as "2 segundos".
constexpr int kCallTimeoutMs = 2000;

class RemoteConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        file = dir.file("vemora.sqlite");
        makeRemoteStore(file);
        qputenv("VEMORA_GRPC_TIMEOUT_MS", QByteArray::number(kCallTimeoutMs));
    }
    void TearDown() override
    {
        // The fixture sets the first variable and the TLS test the second; left set, they would
        // reach the later tests of this process.
        qunsetenv("VEMORA_GRPC_TIMEOUT_MS");
        qunsetenv("VEMORA_GRPC_CA");
    }

    // A self-signed certificate for localhost and its key: NAME.pem, NAME.key.
    bool makeCertificate(const QString& name)
    {
        // The certificate signs itself, so NAME.pem serves both as the daemon's certificate and as
        // the authority a client is given. -nodes leaves the key without a passphrase. The output
        // channels are merged so that a failure shows what openssl wrote.
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                  "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout",
                                  dir.file(name + ".key"), "-out", dir.file(name + ".pem")});
        // waitForFinished is also false when openssl cannot be started, and then the exit code is
        // not consulted.
        const bool done = openssl.waitForFinished(30000) && openssl.exitCode() == 0;
        EXPECT_TRUE(done) << openssl.readAll().toStdString();
        return done;
    }

    std::unique_ptr<SDCOMConnection> connectionTo(const QString& server)
    {
        LoginRequest login;
        login.user = "remoto";
        login.password = kRemotePassword;
        login.clientVersion = "1.0.0";
        auto c = std::make_unique<SDCOMConnection>();
        c->setServerGUID("{14B17789-3B55-4642-B671-204E3665E5D5}");
        c->setServerName("VNmPinde.VNmPindeDMR");
        const AppServerLocation location{"grpc", server, ""};
        // The location is captured by value because the factory is kept by the connection after
        // this function returns.
        c->setAppServerFactory([location] { return createAppServer(location); }, login);
        return c;
    }

    static int companiesOf(SDCOMConnection& c)
    {
        // A failed fetch throws, so a number from here means the server answered; the test store
        // is expected to give 1.
        return c.fetch("DtsPNmPInde", " SELECT * FROM NM_PINDE ", {}).rows.size();
    }

    // The text of the error the call raises, and that it came within the
    // call's deadline and a margin.
    template <class F>
    static std::string boundedError(F&& call)
    {
        QElapsedTimer t;
        t.start();
        // Stays as the result when the call raises nothing, so an expected error text also fails
        // on a call that succeeds.
        std::string text = "no error";
        try {
            call();
        } catch (const Exception& e) {
            text = e.message().toStdString();
        }
        // With the 2000 ms deadline the limit is 7000 ms. It is an EXPECT because ASSERT cannot be
        // used in a function that returns a value.
        EXPECT_LT(t.elapsed(), kCallTimeoutMs + 5000) << text;
        return text;
    }

    TestDir dir;
    QString file;
};

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}   // namespace

TEST_F(RemoteConnectionTest, AServerNotOfTheFormHostPortIsRefusedBeforeAnyCall)
{
    // In order: no colon, an empty port, port 0, one above 65535, a port with a letter after the
    // digit, an IPv6 address without brackets, an empty host and a host with a blank.
    for (const char* server : {"servidor", "servidor:", "servidor:0", "servidor:65536", "servidor:5x", "::1:50051",
                               ":50051", "mi servidor:50051"}) {
        SCOPED_TRACE(server);
        auto c = connectionTo(server);
        EXPECT_EQ(boundedError([&] { companiesOf(*c); }),
                  "El servidor de aplicaciones '" + std::string(server) + "' no tiene la forma HOST:PUERTO.");
    }
    // Blanks alone count as no server given, which has its own message.
    auto c = connectionTo("  ");
    EXPECT_EQ(boundedError([&] { companiesOf(*c); }),
              "No se indicó el servidor de aplicaciones de la conexión (HOST:PUERTO).");
}

TEST_F(RemoteConnectionTest, AServerNotRunningIsNamedAndTheSameConnectionWorksOnceItStarts)
{
    // The port is picked first, so the connection can be aimed at it while nothing listens there
    // and the daemon started on it later.
    const quint16 port = unusedLoopbackPort();
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    auto c = connectionTo(address);
    const std::string prefix = "No se pudo conectar con el servidor de aplicaciones " + address.toStdString() + ": ";
    // The second round shows that a failed attempt leaves the connection closed and able to try
    // again with the same error.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const std::string error = boundedError([&] { companiesOf(*c); });
        EXPECT_TRUE(startsWith(error, prefix)) << error;
        EXPECT_FALSE(c->Connected());
    }

    AppServerDaemon daemon("sqlite:" + file);
    ASSERT_TRUE(daemon.start(port)) << daemon.error().toStdString();
    EXPECT_EQ(companiesOf(*c), 1);
    // The login was typed as "remoto"; the session carries the code in capitals, so it was filled
    // by a login that reached the server.
    EXPECT_EQ(c->session().userCode, "REMOTO");
}

TEST_F(RemoteConnectionTest, AHungOrKilledServerIsAnErrorAndARestartedOneServesTheSameConnection)
{
    AppServerDaemon daemon("sqlite:" + file);
    ASSERT_TRUE(daemon.start()) << daemon.error().toStdString();
    const QString address = daemon.address();
    auto c = connectionTo(address);
    // Opens the session before the pause, so that the next error comes from a call on a live
    // connection and not from connecting.
    ASSERT_EQ(companiesOf(*c), 1);

    daemon.pause();   // connected, answering nothing: the deadline ends the call
    EXPECT_EQ(boundedError([&] { companiesOf(*c); }),
              "El servidor de aplicaciones " + address.toStdString() + " no respondió en 2 segundos.");

    // Killed while a call waits for it.
    auto inFlight = std::async(std::launch::async, [&] { return boundedError([&] { companiesOf(*c); }); });
    // The daemon is still paused. 300 ms lets the call get under way and is well short of its 2000
    // ms deadline, so the kill ends it and the text is the lost connection's, not the timeout's.
    QThread::msleep(300);
    daemon.kill();
    ASSERT_EQ(inFlight.wait_for(std::chrono::milliseconds(kCallTimeoutMs + 5000)), std::future_status::ready);
    // Joins the other thread's call before this thread uses the connection again.
    const std::string gone = inFlight.get();
    EXPECT_TRUE(startsWith(gone, "No se pudo conectar con el servidor de aplicaciones " + address.toStdString()))
        << gone;

    // The new process knows nothing of the old session: the connection
    // logs in again by itself.
    ASSERT_TRUE(daemon.start(daemon.port())) << daemon.error().toStdString();
    EXPECT_EQ(companiesOf(*c), 1);
    QVector<MethodArg> none;
    EXPECT_TRUE(c->callMethod("BuscarFechaServidor", none).isValid());
}

TEST_F(RemoteConnectionTest, WithACertificateAuthorityTheConnectionSpeaksTlsAndTrustsOnlyIt)
{
    ASSERT_TRUE(makeCertificate("servidor"));
    // Made for the same names as the first, so it can be refused only for being another authority.
    ASSERT_TRUE(makeCertificate("otro"));
    AppServerDaemon daemon("sqlite:" + file);
    ASSERT_TRUE(daemon.start(0, {"--tls-cert", dir.file("servidor.pem"), "--tls-key", dir.file("servidor.key")}))
        << daemon.error().toStdString();
    const QString address = QStringLiteral("localhost:%1").arg(daemon.port());
    const std::string refused = "No se pudo conectar con el servidor de aplicaciones " + address.toStdString() + ": ";

    struct Case
    {
        // A case's error is the beginning of the expected text, since what follows it may vary;
        // "no error" stands for a call that succeeds.
        const char* what;
        QString ca;
        std::string error;
    };
    const Case cases[] = {
        {"plain text to a TLS server", {}, refused},
        {"another authority", dir.file("otro.pem"), refused},
        {"an authority that cannot be read", dir.file("no-existe.pem"),
         "No se pudo leer la autoridad de certificación '" + dir.file("no-existe.pem").toStdString() + "'"},
        {"the server's authority", dir.file("servidor.pem"), "no error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the connection is built, and a new connection is made for each case so that
        // none reuses an earlier one's channel. The first case sets it empty, which must mean
        // plain text.
        qputenv("VEMORA_GRPC_CA", c.ca.toUtf8());
        auto connection = connectionTo(address);
        // When the connection is refused the fetch throws before the count is compared, so the
        // inner check counts only in the last case.
        const std::string error = boundedError([&] { EXPECT_EQ(companiesOf(*connection), 1); });
        EXPECT_TRUE(startsWith(error, c.error)) << error;
    }
}

// The whole road: the host's login flags, the module, its datasets and the
// report, with the data read from the daemon.
TEST_F(RemoteConnectionTest, TheHostsReportReadsTheDaemonsData)
{
    AppServerDaemon daemon("sqlite:" + file);
    ASSERT_TRUE(daemon.start()) << daemon.error().toStdString();
    const QString pdf = dir.file("parametros.pdf");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The report has to work without the Qt platform chosen for the test run.
    env.remove("QT_QPA_PLATFORM");
    env.insert("VEMORA_PASSWORD", kRemotePassword);
    env.insert("HOME", dir.path());
    QProcess host;
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::MergedChannels);
    // A host that tried to read its input would get the end of it at once instead of waiting for a
    // terminal.
    host.setStandardInputFile(QProcess::nullDevice());
    host.start(QCoreApplication::applicationDirPath() + "/vemora",
               {"--protocol", "grpc", "--server", daemon.address(), "--user", "remoto", "--company", "1", "report",
                "--format", "pdf", "--out", pdf});
    ASSERT_TRUE(host.waitForFinished(60000));
    ASSERT_EQ(host.exitCode(), 0) << host.readAll().toStdString();

    QProcess pdftotext;
    // The "-" sends the text to standard output, and -layout keeps a label and its value on one
    // line, as the searches below need.
    pdftotext.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(pdftotext.waitForFinished(30000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    for (const char* t : {"Industrias Andinas S.A.S.", "NIT: 900123456", "Usuario: REMOTO"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
}
