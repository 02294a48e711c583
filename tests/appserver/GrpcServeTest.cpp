#include "AppServerDaemon.h"
#include "AppServerFixture.h"
#include "GrpcAppServerClient.h"
#include "GrpcCodec.h"
#include "GrpcErrors.h"
#include "appserver.grpc.pb.h"
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <atomic>
#include <csignal>
#include <future>
#include <grpcpp/grpcpp.h>

using namespace appserver;
namespace pb = ::vemora::appserver::v1;

namespace {

// Bound in milliseconds for a wait on a child process, longer than the 15 s deadline invoke gives
// a call.
constexpr int kWaitMs = 20000;

// A client query that runs until the server's time limit stops it.
const QString kEndless = "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r WHERE x<100000) "
                         "SELECT instr(printf('%.*c',262100,'a'), printf('%.*c',131000+0*x,'a')||'b') FROM r";

// A client of the daemon, speaking its wire protocol directly.
std::unique_ptr<pb::AppServer::Stub> stubOf(
    const AppServerDaemon& daemon,
    std::shared_ptr<grpc::ChannelCredentials> credentials = grpc::InsecureChannelCredentials())
{
    return pb::AppServer::NewStub(grpc::CreateChannel(daemon.address().toStdString(), credentials));
}

// SIGTERM, and the exit status once it ends (-1: it did not end in time).
int terminate(AppServerDaemon& daemon)
{
    daemon.signal(SIGTERM);
    return daemon.waitForExit();
}

// One finished call: its status and the class its trailers name.
struct Outcome
{
    grpc::StatusCode code = grpc::StatusCode::OK;
    QString message;
    std::string errorClass;
    std::string retryAfterMs;   // when it says to send the call again
};

template <typename Request, typename Reply, typename Method>
Outcome invoke(pb::AppServer::Stub& stub, Method method, const Request& request, Reply* reply)
{
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(15));
    const grpc::Status status = (stub.*method)(&context, request, reply);
    Outcome o{status.error_code(), wire::text(status.error_message()), {}};
    const auto& trailers = context.GetServerTrailingMetadata();
    if (const auto it = trailers.find(wire::kErrorClassKey); it != trailers.end())
        o.errorClass.assign(it->second.data(), it->second.size());
    if (const auto it = trailers.find(wire::kRetryAfterKey); it != trailers.end())
        o.retryAfterMs.assign(it->second.data(), it->second.size());
    return o;
}

pb::OpenSessionRequest loginMessage(const QString& user, const QString& password)
{
    pb::OpenSessionRequest m;
    // The login is encoded from the same fixture request that openSession gets in process, so both
    // ways send the same data.
    wire::encode(AppServerTest::request(user, password), &m);
    return m;
}

pb::FetchRequest fetchMessage(const std::string& token, const QString& provider, const QString& text = {},
                              const QVector<Param>& params = {})
{
    pb::FetchRequest m;
    m.set_token(token);
    m.set_provider(wire::utf8(provider));
    m.set_command_text(wire::utf8(text));
    for (const Param& p : params)
        wire::encode(p, m.add_params());
    return m;
}

class GrpcServeTest : public AppServerTest
{
protected:
    // The endless client query, sent again while the daemon is busy with
    // another call (the probes of untilBusy), until it is taken.
    static Outcome longQuery(pb::AppServer::Stub& stub, const std::string& token)
    {
        // The 5 s bound the retries, not the query: a call that is taken runs on until the server
        // cuts it, and any status but RESOURCE_EXHAUSTED ends the loop.
        QDeadlineTimer deadline(5000);
        Outcome o;
        do {
            pb::DataPacket p;
            o = invoke(stub, &pb::AppServer::Stub::Fetch, fetchMessage(token, "DtsPTemporal", kEndless), &p);
        } while (o.code == grpc::StatusCode::RESOURCE_EXHAUSTED && !deadline.hasExpired());
        return o;
    }

    // On a daemon serving one call at a time with none queued: short calls
    // until one is refused as busy, which says that the long call runs.
    // The last refusal, or OK when none came within the bound.
    static Outcome untilBusy(pb::AppServer::Stub& stub, const std::string& token)
    {
        QDeadlineTimer deadline(5000);
        Outcome o;
        do {
            pb::DataPacket p;
            o = invoke(stub, &pb::AppServer::Stub::Fetch, fetchMessage(token, "DtsPNmPdind", {}, company(1)), &p);
            if (o.code == grpc::StatusCode::RESOURCE_EXHAUSTED)
                return o;
            // A probe can itself hold the only place, and then longQuery is the one refused. The
            // pause leaves a gap in which its next try can get in.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (!deadline.hasExpired());
        return o;
    }

    // Uses EXPECT because ASSERT returns without a value and cannot stand in a function that
    // returns one. After a failed login the token is empty, which callers can check.
    std::string openAna(pb::AppServer::Stub& stub)
    {
        pb::Session s;
        const Outcome o = invoke(stub, &pb::AppServer::Stub::OpenSession, loginMessage("ana", kAnaPassword), &s);
        EXPECT_EQ(o.code, grpc::StatusCode::OK) << o.message.toStdString();
        return s.token();
    }
};

TEST_F(GrpcServeTest, AnswersAsInProcessKeepsServingAfterBadInputAndEndsCleanlyOnSigterm)
{
    // What the core answers in this process, to compare with the wire.
    auto local = server();
    const QString localToken = loginAna(*local).token;
    const DataPacket expected = local->fetch(localToken, "DtsPNmPdind", {}, company(1));
    QString badLogin;
    try {
        local->openSession(request("ana", "otra clave"));
    } catch (const AppServerError& e) {
        badLogin = e.message();
    }
    ASSERT_FALSE(badLogin.isEmpty());

    AppServerDaemon daemon("sqlite:" + file);
    ASSERT_TRUE(daemon.start(0, {"--max-message-bytes", "65536"})) << daemon.output().toStdString();
    auto stub = stubOf(daemon);
    const std::string token = openAna(*stub);
    ASSERT_FALSE(token.empty());

    pb::DataPacket packet;
    ASSERT_EQ(
        invoke(*stub, &pb::AppServer::Stub::Fetch, fetchMessage(token, "DtsPNmPdind", {}, company(1)), &packet).code,
        grpc::StatusCode::OK);
    const DataPacket got = wire::decode(packet);
    EXPECT_EQ(got.columns, expected.columns);
    EXPECT_EQ(got.rows, expected.rows);

    // A conflict keeps its class over the wire: the second of two edits of
    // the same field, both made from the same reading.
    const auto applyOver = [&](const QString& provider, const Delta& d) {
        pb::ApplyUpdatesRequest m;
        m.set_token(token);
        m.set_provider(wire::utf8(provider));
        wire::encode(d, m.mutable_delta());
        pb::ApplyResult r;
        return invoke(*stub, &pb::AppServer::Stub::ApplyUpdates, m, &r);
    };
    pb::DataPacket limitsMessage;
    ASSERT_EQ(invoke(*stub, &pb::AppServer::Stub::Fetch, fetchMessage(token, "DtsPNmPInde", " SELECT * FROM NM_PINDE "),
                     &limitsMessage)
                  .code,
              grpc::StatusCode::OK);
    const DataPacket limits = wire::decode(limitsMessage);
    ASSERT_FALSE(limits.rows.isEmpty());
    EXPECT_EQ(
        applyOver("DtsPNmPInde", deltas::of(limits, {deltas::modify(limits, limits.rows[0], {{"LIM_SMLV", 300}})}))
            .code,
        grpc::StatusCode::OK);
    const Outcome conflict =
        applyOver("DtsPNmPInde", deltas::of(limits, {deltas::modify(limits, limits.rows[0], {{"LIM_SMLV", 250}})}));
    EXPECT_EQ(conflict.code, grpc::StatusCode::ABORTED);
    EXPECT_EQ(conflict.errorClass, "RecordConflictError");
    EXPECT_EQ(conflict.message, "El registro fue modificado o eliminado por otro usuario.");
    const DataPacket stored = local->fetch(localToken, "DtsPNmPInde", " SELECT * FROM NM_PINDE ", {});
    EXPECT_EQ(stored.rows[0][stored.columnIndex("LIM_SMLV")].toInt(), 300);

    pb::Delta malformed;
    malformed.add_columns()->set_name("COD_EMPR");
    malformed.add_changes()->set_kind(pb::ChangeKind(7));
    pb::ApplyUpdatesRequest badDelta;
    badDelta.set_token(token);
    badDelta.set_provider("DtsPNmPdind");
    *badDelta.mutable_delta() = malformed;
    pb::CallRequest unknownMethod;
    unknownMethod.set_token(token);
    unknownMethod.set_method("NoExiste");

    struct Case
    {
        const char* what;
        std::function<Outcome()> send;
        grpc::StatusCode code;
        QString says;
        std::string errorClass;
    };
    pb::Session s;
    pb::DataPacket p;
    pb::ApplyResult a;
    pb::CallReply c;
    const Case cases[] = {
        {"wrong password",
         [&] { return invoke(*stub, &pb::AppServer::Stub::OpenSession, loginMessage("ana", "otra clave"), &s); },
         grpc::StatusCode::FAILED_PRECONDITION, badLogin, "AppServerError"},
        {"unknown provider",
         [&] { return invoke(*stub, &pb::AppServer::Stub::Fetch, fetchMessage(token, "DtsNoHay"), &p); },
         grpc::StatusCode::FAILED_PRECONDITION, "El servidor de aplicaciones no tiene el proveedor DtsNoHay.",
         "AppServerError"},
        {"malformed delta", [&] { return invoke(*stub, &pb::AppServer::Stub::ApplyUpdates, badDelta, &a); },
         grpc::StatusCode::FAILED_PRECONDITION, "La petición llegó mal formada: tipo de cambio 7 desconocido.",
         "AppServerError"},
        {"unknown method", [&] { return invoke(*stub, &pb::AppServer::Stub::Call, unknownMethod, &c); },
         grpc::StatusCode::FAILED_PRECONDITION, "El servidor de aplicaciones no tiene el método NoExiste.",
         "AppServerError"},
        {"forged token",
         [&] {
             return invoke(*stub, &pb::AppServer::Stub::Fetch, fetchMessage(token + "x", "DtsPNmPdind", {}, company(1)),
                           &p);
         },
         grpc::StatusCode::UNAUTHENTICATED,
         {},
         "SessionError"},
        {"oversized message",
         [&] {
             return invoke(*stub, &pb::AppServer::Stub::Fetch, fetchMessage(token, "DtsPTemporal", QString(70000, 'x')),
                           &p);
         },
         grpc::StatusCode::RESOURCE_EXHAUSTED,
         {},
         {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Outcome o = k.send();
        EXPECT_EQ(o.code, k.code) << o.message.toStdString();
        if (!k.says.isEmpty())
            EXPECT_EQ(o.message, k.says);
        else
            EXPECT_FALSE(o.message.isEmpty());
        EXPECT_EQ(o.errorClass, k.errorClass);
        // Still serving, the same session and a new one.
        pb::DataPacket again;
        EXPECT_EQ(
            invoke(*stub, &pb::AppServer::Stub::Fetch, fetchMessage(token, "DtsPNmPdind", {}, company(1)), &again).code,
            grpc::StatusCode::OK);
        EXPECT_FALSE(openAna(*stub).empty());
    }

    EXPECT_EQ(terminate(daemon), 0);
    const QString log = daemon.output();
    EXPECT_TRUE(log.contains("OpenSession usuario=ana")) << log.toStdString();
    EXPECT_TRUE(log.contains("Fetch proveedor=DtsPNmPdind"));
    EXPECT_TRUE(log.contains("Call método=NoExiste"));
    for (const QString& secret : {QString(kAnaPassword), QString("otra clave"), wire::text(token)})
        EXPECT_FALSE(log.contains(secret)) << "the log shows " << secret.toStdString();
}

// With one call at a time and none queued, a second call while a long one
// runs is refused as busy, saying when to come back, and answered no
// sooner than that, so that a client sending again at once is slowed all
// the same; the system's own client waits as told and is served once the
// long one is cut at the server's own time limit.
TEST_F(GrpcServeTest, CallsPastTheBoundAreRefusedAsBusy)
{
    AppServerDaemon daemon("sqlite:" + file);
    ASSERT_TRUE(daemon.start(0, {"--max-calls", "1", "--max-queued", "0", "--call-time-limit-ms", "3000"}))
        << daemon.output().toStdString();
    auto stub = stubOf(daemon);
    const std::string token = openAna(*stub);
    auto longCall = std::async(std::launch::async, [&] { return longQuery(*stubOf(daemon), token); });
    const Outcome busy = untilBusy(*stub, token);
    EXPECT_EQ(busy.code, grpc::StatusCode::RESOURCE_EXHAUSTED);
    EXPECT_TRUE(busy.message.startsWith("Servidor ocupado")) << busy.message.toStdString();
    EXPECT_EQ(busy.retryAfterMs, "100");
    for (int i = 0; i < 3; ++i) {
        pb::DataPacket p;
        QElapsedTimer refusal;
        refusal.start();
        const Outcome again =
            invoke(*stub, &pb::AppServer::Stub::Fetch, fetchMessage(token, "DtsPNmPdind", {}, company(1)), &p);
        if (again.code != grpc::StatusCode::RESOURCE_EXHAUSTED)
            break;   // the long call was cut meanwhile
        EXPECT_GE(refusal.elapsed(), 100) << "a refusal sent again at once waits as long as it says";
    }
    GrpcAppServerClient patient(daemon.address());
    const QString luis = patient.openSession(request("luis", kLuisPassword)).token;
    EXPECT_FALSE(patient.fetch(luis, "DtsPNmPdind", {}, company(3)).rows.isEmpty());
    EXPECT_TRUE(daemon.output().contains(QRegularExpression("OpenSession .*RESOURCE_EXHAUSTED")))
        << "turned away first";
    const Outcome cut = longCall.get();
    EXPECT_NE(cut.code, grpc::StatusCode::OK);
    EXPECT_TRUE(cut.message.contains("se detuvo")) << cut.message.toStdString();
    pb::DataPacket p;
    EXPECT_EQ(invoke(*stub, &pb::AppServer::Stub::Fetch, fetchMessage(token, "DtsPNmPdind", {}, company(1)), &p).code,
              grpc::StatusCode::OK);
    EXPECT_EQ(terminate(daemon), 0);
}

// SIGTERM while a call runs and refusals wait for their delay: the call
// gets its own answer (here the query cut at the time limit), not a
// cancellation; each refused client gets its answer, busy or stopping, not
// a broken call; and the daemon ends with 0 (under the sanitizers: with
// nothing leaked).
TEST_F(GrpcServeTest, SigtermLetsTheRunningCallFinish)
{
    AppServerDaemon daemon("sqlite:" + file);
    ASSERT_TRUE(daemon.start(0, {"--call-time-limit-ms", "2000", "--max-calls", "1", "--max-queued", "0"}))
        << daemon.output().toStdString();
    auto stub = stubOf(daemon);
    const std::string token = openAna(*stub);
    auto longCall = std::async(std::launch::async, [&] { return longQuery(*stub, token); });
    ASSERT_EQ(untilBusy(*stub, token).code, grpc::StatusCode::RESOURCE_EXHAUSTED);
    // Clients that send again as soon as they are answered, each on a
    // connection of its own, until the daemon stops answering busy.
    std::atomic<bool> stopping{false};
    std::vector<std::future<std::vector<grpc::StatusCode>>> impatient;
    for (int i = 0; i < 12; ++i)
        impatient.push_back(std::async(std::launch::async, [&] {
            auto own = stubOf(daemon);
            std::vector<grpc::StatusCode> codes;
            for (;;) {
                pb::DataPacket p;
                codes.push_back(
                    invoke(*own, &pb::AppServer::Stub::Fetch, fetchMessage(token, "DtsPNmPdind", {}, company(1)), &p)
                        .code);
                if (codes.back() != grpc::StatusCode::RESOURCE_EXHAUSTED || codes.size() > 200)
                    return codes;
                if (stopping && codes.size() > 1)
                    return codes;
            }
        }));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));   // each of them waiting for a refusal
    stopping = true;
    EXPECT_EQ(terminate(daemon), 0) << daemon.output().right(3000).toStdString();
    for (auto& f : impatient) {
        const std::vector<grpc::StatusCode> codes = f.get();
        ASSERT_FALSE(codes.empty());
        for (std::size_t i = 0; i + 1 < codes.size(); ++i)
            EXPECT_EQ(codes[i], grpc::StatusCode::RESOURCE_EXHAUSTED);
        EXPECT_TRUE(codes.back() == grpc::StatusCode::RESOURCE_EXHAUSTED
                    || codes.back() == grpc::StatusCode::UNAVAILABLE)
            << "the last answer: " << int(codes.back());
    }
    const Outcome answer = longCall.get();
    EXPECT_EQ(answer.errorClass, "AppServerError");
    EXPECT_TRUE(answer.message.contains("se detuvo")) << answer.message.toStdString();
}

// With a certificate and its key the daemon speaks TLS: a client that trusts
// the certificate logs in, one speaking plain text gets nowhere.
TEST_F(GrpcServeTest, SpeaksTlsWithItsCertificate)
{
    const QString key = dir.file("server.key"), cert = dir.file("server.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                              "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
    if (!openssl.waitForStarted(kWaitMs))
        GTEST_SKIP() << "openssl is not installed";
    ASSERT_TRUE(openssl.waitForFinished(kWaitMs));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();

    AppServerDaemon daemon("sqlite:" + file);
    ASSERT_TRUE(daemon.start(0, {"--tls-cert", cert, "--tls-key", key})) << daemon.output().toStdString();
    QFile pem(cert);
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
    grpc::SslCredentialsOptions trust;
    trust.pem_root_certs = pem.readAll().toStdString();
    auto secure = stubOf(daemon, grpc::SslCredentials(trust));
    EXPECT_FALSE(openAna(*secure).empty());

    pb::Session s;
    auto plain = stubOf(daemon);
    EXPECT_EQ(invoke(*plain, &pb::AppServer::Stub::OpenSession, loginMessage("ana", kAnaPassword), &s).code,
              grpc::StatusCode::UNAVAILABLE);
    EXPECT_EQ(terminate(daemon), 0);
}

TEST_F(GrpcServeTest, RefusesWhatItCannotServeSafely)
{
    struct Case
    {
        const char* what;
        QStringList args;
        QString says;
    };
    const Case cases[] = {
        {"all interfaces without TLS",
         {"--listen", "0.0.0.0:0"},
         "Sin TLS el servidor solo escucha en la interfaz local"},
        {"IPv6 any without TLS", {"--listen", "[::]:0"}, "Sin TLS el servidor solo escucha en la interfaz local"},
        {"a host name without TLS",
         {"--listen", "servidor:50051"},
         "Sin TLS el servidor solo escucha en la interfaz local"},
        {"a certificate without its key",
         {"--listen", "127.0.0.1:0", "--tls-cert", "cert.pem"},
         "TLS necesita el certificado y su clave"},
        {"no port", {"--listen", "127.0.0.1"}, "Dirección de escucha no válida: 127.0.0.1"},
        {"a store that is not there", {"--listen", "127.0.0.1:0", "--store", "sqlite:/nonexistent/x.db"}, "no existe"},
        {"another kind of store",
         {"--listen", "127.0.0.1:0", "--store", "mysql://h/db"},
         "Almacén no admitido: mysql://h/db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList args = QStringList{"serve"} + c.args;
        if (!args.contains("--store"))
            args += {"--store", "sqlite:" + file};
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(VEMORA_APPSERVER_BIN, args);
        ASSERT_TRUE(p.waitForFinished(kWaitMs));
        const QString out = QString::fromUtf8(p.readAll());
        EXPECT_NE(p.exitCode(), 0);
        EXPECT_TRUE(out.contains(c.says)) << out.toStdString();
        EXPECT_FALSE(out.contains("escuchando en"));
    }
}

// A second daemon on a port the first listens on does not start: sharing
// the port would split the clients silently between two stores.
TEST_F(GrpcServeTest, APortInUseIsRefused)
{
    AppServerDaemon first("sqlite:" + file);
    ASSERT_TRUE(first.start()) << first.output().toStdString();
    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(VEMORA_APPSERVER_BIN,
                 {"serve", "--store", "sqlite:" + file, "--listen", QStringLiteral("127.0.0.1:%1").arg(first.port())});
    ASSERT_TRUE(second.waitForFinished(kWaitMs));
    const QString out = QString::fromUtf8(second.readAll());
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_TRUE(out.contains("No se puede escuchar en 127.0.0.1:")) << out.toStdString();
    EXPECT_FALSE(out.contains("escuchando en"));
}

// A delta sent a message per value, as an older client sends it, and one
// sent by column are both read, and each is answered in the form it came
// in; a stale change is a conflict in either.
TEST_F(GrpcServeTest, AnApplyIsReadInEitherFormAndAnsweredInTheOneItCameIn)
{
    AppServerDaemon daemon("sqlite:" + file);
    ASSERT_TRUE(daemon.start()) << daemon.output().toStdString();
    auto stub = stubOf(daemon);
    const std::string token = openAna(*stub);
    auto local = server();
    const QString localToken = loginAna(*local).token;
    const auto stored = [&] { return local->fetch(localToken, "DtsPNmPdind", {}, company(1)); };
    const auto applyOver = [&](const Delta& d, bool byValue, pb::ApplyResult* reply) {
        pb::ApplyUpdatesRequest m;
        m.set_token(token);
        m.set_provider("DtsPNmPdind");
        byValue ? wire::encodeByValue(d, m.mutable_delta()) : wire::encode(d, m.mutable_delta());
        EXPECT_EQ(m.delta().has_by_column(), !byValue);
        return invoke(*stub, &pb::AppServer::Stub::ApplyUpdates, m, reply);
    };
    const int ranFech = stored().columnIndex("RAN_FECH");
    Delta stale;   // made from the row as the first edit left it, before the second
    for (const bool byValue : {true, false}) {
        SCOPED_TRACE(byValue ? "by value" : "by column");
        const DataPacket before = stored();
        const int next = 3 - before.rows.at(0)[ranFech].toInt();
        const Delta d = deltas::of(before, {deltas::modify(before, before.rows.at(0), {{"RAN_FECH", next}})});
        pb::ApplyResult reply;
        const Outcome o = applyOver(d, byValue, &reply);
        ASSERT_EQ(o.code, grpc::StatusCode::OK) << o.message.toStdString();
        EXPECT_EQ(wire::isByColumn(reply), !byValue);
        const ApplyResult written = wire::decode(reply, d.columns);
        const DataPacket after = stored();
        ASSERT_EQ(written.rows.size(), 1);
        EXPECT_EQ(written.rows[0], after.rows.at(0));
        EXPECT_EQ(written.rows[0][ranFech].toInt(), next);
        if (byValue)
            stale = deltas::of(after, {deltas::modify(after, after.rows.at(0), {{"RAN_FECH", 1}})});
    }
    for (const bool byValue : {true, false}) {
        pb::ApplyResult reply;
        const Outcome conflict = applyOver(stale, byValue, &reply);
        EXPECT_EQ(conflict.code, grpc::StatusCode::ABORTED);
        EXPECT_EQ(conflict.errorClass, "RecordConflictError");
    }
}

// A daemon from before the changes by column: it knows no such field of a
// delta, so it reads no change and writes nothing, and answers no row.
class OlderDaemon final : public pb::AppServer::Service
{
public:
    explicit OlderDaemon(std::shared_ptr<IAppServer> core) : core_(std::move(core)) {}
    int applies = 0;

    grpc::Status OpenSession(grpc::ServerContext*, const pb::OpenSessionRequest* request, pb::Session* reply) override
    {
        wire::encode(core_->openSession(wire::decode(*request)), reply);
        return grpc::Status::OK;
    }
    grpc::Status ApplyUpdates(grpc::ServerContext*, const pb::ApplyUpdatesRequest* request,
                              pb::ApplyResult* reply) override
    {
        ++applies;
        pb::Delta known = request->delta();
        known.clear_by_column();
        const Delta delta = wire::decode(known);
        wire::encode(core_->applyUpdates(wire::text(request->token()), wire::text(request->provider()), delta), reply);
        return grpc::Status::OK;
    }

private:
    std::shared_ptr<IAppServer> core_;
};

// The client then sends the same changes a message per value, and they are
// written once.
TEST_F(GrpcServeTest, AnOlderDaemonGetsTheChangesInTheFormItReads)
{
    auto core = server();
    OlderDaemon older(core);
    int port = 0;
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    builder.RegisterService(&older);
    const std::unique_ptr<grpc::Server> listening = builder.BuildAndStart();
    ASSERT_GT(port, 0);

    GrpcAppServerClient client(QStringLiteral("127.0.0.1:%1").arg(port));
    const QString token = loginAna(client).token;
    const QString localToken = loginAna(*core).token;
    const DataPacket before = core->fetch(localToken, "DtsPNmPdind", {}, company(1));
    const Delta added = deltas::of(before, {deltas::insert(before, {{"ACT_USUA", "ANA"},
                                                                    {"ACT_HORA", 45500.25},
                                                                    {"ACT_ESTA", "A"},
                                                                    {"COD_EMPR", 1},
                                                                    {"INF_ANOS", 1000.0},
                                                                    {"SUP_ANOS", 1000.5},
                                                                    {"INF_SMLV", 0.0},
                                                                    {"SUP_SMLV", 5.0},
                                                                    {"COD_RANG", 1},
                                                                    {"RAN_FECH", 3}})});
    const ApplyResult written = client.applyUpdates(token, "DtsPNmPdind", added);
    EXPECT_EQ(older.applies, 2);
    ASSERT_EQ(written.rows.size(), 1);
    EXPECT_EQ(written.rows[0][before.columnIndex("INF_ANOS")].toDouble(), 1000.0);
    EXPECT_EQ(core->fetch(localToken, "DtsPNmPdind", {}, company(1)).rows.size(), before.rows.size() + 1);
    listening->Shutdown();
}

}   // namespace
