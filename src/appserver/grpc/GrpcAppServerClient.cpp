#include "GrpcAppServerClient.h"
#include "BusyBackOff.h"
#include "CallCancel.h"
#include "ChannelCredentials.h"
#include "GrpcCodec.h"
#include "GrpcErrors.h"
#include "LockOrderChecks.h"
#include "appserver.grpc.pb.h"
#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <optional>
#include <grpcpp/grpcpp.h>

Q_LOGGING_CATEGORY(lcGrpcClient, "vemora.grpc.client", QtWarningMsg)

namespace appserver {

namespace pb = ::vemora::appserver::v1;

namespace {

// Large enough for the biggest packet the server sends (its result budget
// is 256 MiB of values, a little more on the wire).
constexpr int kMaxReceiveBytes = 512 * 1024 * 1024;

// Closing a session is what a module does as it unloads: a server that does
// not answer must not hold that up for long, and the session expires there
// anyway.
constexpr int kCloseTimeoutMs = 5000;

// host:port, or [v6-address]:port. Answers the error text, or empty.
QString checkServer(const QString& server)
{
    if (server.trimmed().isEmpty())
        return QStringLiteral("No se indicó el servidor de aplicaciones de la conexión (HOST:PUERTO).");
    const int colon = server.lastIndexOf(QLatin1Char(':'));
    const QString host = colon > 0 ? server.left(colon) : QString();
    bool numeric = false;
    const int port = colon > 0 ? server.mid(colon + 1).toInt(&numeric) : 0;
    const bool bracketed = host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'));
    if (host.isEmpty() || !numeric || port < 1 || port > 65535 || host.contains(QLatin1Char(' '))
        || (host.contains(QLatin1Char(':')) && !bracketed))
        return QStringLiteral("El servidor de aplicaciones '%1' no tiene la forma HOST:PUERTO.").arg(server);
    return {};
}

// A message one end refused as larger than it takes, with both sizes as
// gRPC gives them ("... larger than max (SIZE vs. LIMIT)").
class MessageTooLarge : public AppServerError
{
public:
    MessageTooLarge(const QString& text, qint64 size, qint64 limit) : AppServerError(text), size(size), limit(limit) {}
    const qint64 size;
    const qint64 limit;
};

std::optional<std::pair<qint64, qint64>> refusedSizes(const grpc::Status& status)
{
    if (status.error_code() != grpc::StatusCode::RESOURCE_EXHAUSTED)
        return std::nullopt;
    static const QRegularExpression sizes(QStringLiteral("larger than max \\((\\d+) vs\\. (\\d+)\\)"));
    const QRegularExpressionMatch m = sizes.match(QString::fromStdString(status.error_message()));
    if (!m.hasMatch())
        return std::nullopt;
    return std::make_pair(m.captured(1).toLongLong(), m.captured(2).toLongLong());
}

QString megabytes(qint64 bytes) { return QString::number(double(bytes) / (1024 * 1024), 'f', 1); }

}   // namespace

GrpcClientOptions GrpcClientOptions::fromEnvironment()
{
    GrpcClientOptions o;
    o.caFile = qEnvironmentVariable("VEMORA_GRPC_CA");
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VEMORA_GRPC_TIMEOUT_MS", &ok);
    if (ok && ms > 0)
        o.callTimeoutMs = ms;
    return o;
}

struct GrpcAppServerClient::Private
{
    QString server;
    GrpcClientOptions options;
    std::shared_ptr<grpc::ChannelCredentials> credentials;

    // The channel and its stub; dropped after a call that could not reach
    // the server, so that the next call connects anew instead of waiting out
    // the channel's back-off.
    struct Link
    {
        std::shared_ptr<grpc::Channel> channel;
        std::unique_ptr<pb::AppServer::Stub> stub;
    };
    QMutex mutex;
    std::shared_ptr<Link> link;

    std::shared_ptr<Link> currentLink()
    {
        QMutexLocker lock(&mutex);
        if (!link) {
            grpc::ChannelArguments args;
            // A subchannel of its own: a fresh channel does not inherit the
            // back-off of one that failed.
            args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
            args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 250);
            args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 2000);
            // gRPC also takes this as the least time one attempt to connect
            // may take: a handshake of a few slow round trips (TLS far away)
            // gets the call's whole time, not the first back-off's.
            args.SetInt(GRPC_ARG_MIN_RECONNECT_BACKOFF_MS, options.callTimeoutMs);
            args.SetMaxReceiveMessageSize(kMaxReceiveBytes);
            auto l = std::make_shared<Link>();
            l->channel = grpc::CreateCustomChannel(wire::utf8(server), credentials, args);
            l->stub = pb::AppServer::NewStub(l->channel);
            link = std::move(l);
        }
        return link;
    }

    void drop(const std::shared_ptr<Link>& failed)
    {
        QMutexLocker lock(&mutex);
        if (link == failed)
            link.reset();
    }

    // One call with its deadline. A status the server answered carries the
    // class of its error; any other failure is the connection's.
    // A login has no token; every other request carries its session's.
    template <typename Request>
    static auto sessionTokenOf(const Request& r, int) -> decltype(r.token())
    {
        return r.token();
    }
    template <typename Request>
    static const std::string& sessionTokenOf(const Request&, long)
    {
        static const std::string none;
        return none;
    }
    // A token that is no valid header value travels in the body only, where
    // the server checks it as it always did.
    static bool fitsMetadata(const std::string& token)
    {
        return std::all_of(token.begin(), token.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
    }

    template <typename Request, typename Reply, typename Method>
    Reply invoke(Method method, const Request& request, bool retryConnect = false)
    {
        return invoke<Request, Reply>(method, request, options.callTimeoutMs, retryConnect);
    }

    // retryConnect: a call that may be sent twice (a read, a login) is sent
    // once more on a new connection when the one it went on was lost, as the
    // connection to a server since restarted is: the channel may still think
    // it up. A write is never sent twice: it may have been done.
    template <typename Request, typename Reply, typename Method>
    Reply invoke(Method method, const Request& request, int timeoutMs, bool retryConnect = false)
    {
        const auto deadline = std::chrono::system_clock::now() + std::chrono::milliseconds(timeoutMs);
        wire::BusyBackOff busy(deadline);
        for (bool reconnected = false;;) {
            const std::shared_ptr<Link> l = currentLink();
            grpc::ClientContext context;
            context.set_deadline(deadline);
            const std::string& token = sessionTokenOf(request, 0);
            if (!token.empty() && fitsMetadata(token))
                context.AddMetadata(wire::kTokenKey, token);
            // A wait that the user ends stops the call as its deadline would.
            const CallCancel::Stopper stopper([&context] { context.TryCancel(); });
            Reply reply;
            const grpc::Status status = ((*l->stub).*method)(&context, request, &reply);
            if (status.ok())
                return reply;
            const auto& trailers = context.GetServerTrailingMetadata();
            if (const auto wait = busy.next(status, trailers)) {
                wire::BusyBackOff::wait(*wait);
                continue;
            }
            if (trailers.find(wire::kErrorClassKey) != trailers.end())
                wire::raise(status, trailers);
            if (retryConnect && !reconnected && status.error_code() == grpc::StatusCode::UNAVAILABLE
                && std::chrono::system_clock::now() < deadline) {
                qCInfo(lcGrpcClient, "call to %s lost its connection (%s); once more on a new one", qPrintable(server),
                       status.error_message().c_str());
                drop(l);
                reconnected = true;
                continue;
            }
            raiseTransportError(status, l, timeoutMs);
        }
    }

    [[noreturn]] void raiseTransportError(const grpc::Status& status, const std::shared_ptr<Link>& failed,
                                          int timeoutMs)
    {
        const bool wasConnected = failed->channel->GetState(false) == GRPC_CHANNEL_READY;
        qCInfo(lcGrpcClient, "call to %s failed: %d %s", qPrintable(server), int(status.error_code()),
               status.error_message().c_str());
        // Whatever the code a cut connection comes back with (unavailable,
        // cancelled, internal), its channel may sit in back-off: the next
        // call connects on a new one.
        drop(failed);
        const QString text = wire::transportErrorText(status, {server, options.caFile, timeoutMs, wasConnected});
        if (const auto sizes = refusedSizes(status))
            throw MessageTooLarge(text, sizes->first, sizes->second);
        throw AppServerError(text);
    }
};

GrpcAppServerClient::GrpcAppServerClient(const QString& server, const GrpcClientOptions& options)
    : d_(std::make_unique<Private>())
{
    wire::quietLockOrderChecks();
    d_->server = server.trimmed();
    const QString bad = checkServer(d_->server);
    if (!bad.isEmpty())
        throw AppServerError(bad);
    d_->options = options;
    if (d_->options.callTimeoutMs <= 0)
        d_->options.callTimeoutMs = GrpcClientOptions().callTimeoutMs;
    d_->credentials = wire::channelCredentials(options.caFile, d_->server);
}

GrpcAppServerClient::~GrpcAppServerClient() = default;

QString GrpcAppServerClient::server() const { return d_->server; }

Session GrpcAppServerClient::openSession(const LoginRequest& request)
{
    pb::OpenSessionRequest req;
    wire::encode(request, &req);
    return wire::decode(d_->invoke<pb::OpenSessionRequest, pb::Session>(&pb::AppServer::Stub::OpenSession, req, true));
}

void GrpcAppServerClient::closeSession(const QString& token)
{
    pb::CloseSessionRequest req;
    req.set_token(wire::utf8(token));
    // The server refuses a session it no longer has before reading the
    // request; closing it is then done, as the in-process server says.
    try {
        d_->invoke<pb::CloseSessionRequest, pb::CloseSessionReply>(
            &pb::AppServer::Stub::CloseSession, req, std::min(kCloseTimeoutMs, d_->options.callTimeoutMs));
    } catch (const SessionError&) {}
}

DataPacket GrpcAppServerClient::fetch(const QString& token, const QString& provider, const QString& commandText,
                                      const QVector<Param>& params)
{
    return fetchFirst(token, provider, commandText, params, 0);
}

DataPacket GrpcAppServerClient::fetchFirst(const QString& token, const QString& provider, const QString& commandText,
                                           const QVector<Param>& params, int packetRecords)
{
    pb::FetchRequest req;
    req.set_packet_records(std::max(packetRecords, 0));
    req.set_token(wire::utf8(token));
    req.set_provider(wire::utf8(provider));
    req.set_command_text(wire::utf8(commandText));
    for (const Param& p : params)
        wire::encode(p, req.add_params());
    return wire::decode(d_->invoke<pb::FetchRequest, pb::DataPacket>(&pb::AppServer::Stub::Fetch, req, true));
}

// Never sent twice: a second one would skip the rows the first one read.
DataPacket GrpcAppServerClient::fetchNext(const QString& token, const QString& continuation, int packetRecords)
{
    pb::FetchNextRequest req;
    req.set_token(wire::utf8(token));
    req.set_continuation(wire::utf8(continuation));
    req.set_packet_records(std::max(packetRecords, 0));
    return wire::decode(d_->invoke<pb::FetchNextRequest, pb::DataPacket>(&pb::AppServer::Stub::FetchNext, req));
}

void GrpcAppServerClient::closeFetch(const QString& token, const QString& continuation)
{
    pb::CloseFetchRequest req;
    req.set_token(wire::utf8(token));
    req.set_continuation(wire::utf8(continuation));
    d_->invoke<pb::CloseFetchRequest, pb::CloseFetchReply>(&pb::AppServer::Stub::CloseFetch, req);
}

ApplyResult GrpcAppServerClient::applyUpdates(const QString& token, const QString& provider, const Delta& delta)
{
    pb::ApplyUpdatesRequest req;
    req.set_token(wire::utf8(token));
    req.set_provider(wire::utf8(provider));
    wire::encode(delta, req.mutable_delta());
    try {
        pb::ApplyResult reply =
            d_->invoke<pb::ApplyUpdatesRequest, pb::ApplyResult>(&pb::AppServer::Stub::ApplyUpdates, req);
        // A server older than the changes by column reads none of them, so
        // it wrote nothing and answered no row: the same changes once more,
        // a message per value.
        if (req.delta().has_by_column() && !delta.changes.isEmpty() && reply.rows_size() == 0
            && !wire::isByColumn(reply)) {
            req.clear_delta();
            wire::encodeByValue(delta, req.mutable_delta());
            reply = d_->invoke<pb::ApplyUpdatesRequest, pb::ApplyResult>(&pb::AppServer::Stub::ApplyUpdates, req);
        }
        return wire::decode(reply, delta.columns);
    } catch (const MessageTooLarge& e) {
        // The server read none of it, so nothing was written: the user is
        // told how many changes fit in one request. Their answer, as large
        // as the changes, may be what was refused instead.
        const qint64 sent = qint64(req.ByteSizeLong());
        if (e.size < sent || e.limit <= 0 || delta.changes.isEmpty())
            throw;
        // A tenth spare: rows differ in size.
        const qint64 fit =
            std::max<qint64>(1, qint64(double(delta.changes.size()) * double(e.limit) / double(sent) * 0.9));
        throw AppServerError(QStringLiteral("Los %1 cambios ocupan %2 MB y el servidor de aplicaciones %3 admite a lo "
                                            "sumo %4 MB en una petición; no se guardó ninguno. Guárdelos en partes "
                                            "de a lo sumo %5 cambios.")
                                 .arg(delta.changes.size())
                                 .arg(megabytes(sent), d_->server, megabytes(e.limit))
                                 .arg(fit));
    }
}

QVariant GrpcAppServerClient::call(const QString& token, const QString& method, QVector<MethodArg>& args)
{
    pb::CallRequest req;
    req.set_token(wire::utf8(token));
    req.set_method(wire::utf8(method));
    for (const MethodArg& a : args)
        wire::encode(a, req.add_args());
    const pb::CallReply reply = d_->invoke<pb::CallRequest, pb::CallReply>(&pb::AppServer::Stub::Call, req);
    if (reply.args_size() != args.size())
        throw AppServerError(QStringLiteral("El servidor de aplicaciones %1 devolvió %2 argumentos del método %3 en "
                                            "lugar de %4.")
                                 .arg(d_->server)
                                 .arg(reply.args_size())
                                 .arg(method)
                                 .arg(args.size()));
    // Decode everything before touching the caller's arguments: a reply
    // refused halfway leaves them as they were.
    QVector<QVariant> values;
    values.reserve(args.size());
    for (int i = 0; i < args.size(); ++i)
        values.append(args[i].byRef ? wire::decode(reply.args(i).value()) : args[i].value);
    const QVariant result = wire::decode(reply.result());
    for (int i = 0; i < args.size(); ++i)
        args[i].value = values[i];
    return result;
}

}   // namespace appserver
