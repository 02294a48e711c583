#include "AppServerService.h"
#include "GrpcCodec.h"
#include "GrpcErrors.h"
#include "LogText.h"
#include "CallDeadline.h"
#include <QElapsedTimer>

Q_LOGGING_CATEGORY(lcAppServerRpc, "vemora.appserver.rpc", QtInfoMsg)

namespace appserver::wire {

namespace {

const QString kBusy = QStringLiteral("Servidor ocupado: hay demasiadas peticiones a la vez; intente de nuevo en un "
                                     "momento.");
const QString kTimedOut = QStringLiteral("El servidor de aplicaciones no atendió la petición a tiempo; intente de "
                                         "nuevo.");

// Past this many bytes of rows replied the allocator's free memory goes
// back to the system.
constexpr std::size_t kTrimAfterReplyBytes = 8 * 1024 * 1024;

// A call turned away at the gate, never started, may be sent again after
// this (a client waits longer after each refusal).
const std::string kRetryAfterMs = "100";

const QString kStopping = QStringLiteral("El servidor de aplicaciones se está deteniendo; intente de nuevo en un "
                                         "momento.");

const char* codeName(grpc::StatusCode code)
{
    switch (code) {
    case grpc::StatusCode::OK: return "OK";
    case grpc::StatusCode::CANCELLED: return "CANCELLED";
    case grpc::StatusCode::UNKNOWN: return "UNKNOWN";
    case grpc::StatusCode::INVALID_ARGUMENT: return "INVALID_ARGUMENT";
    case grpc::StatusCode::DEADLINE_EXCEEDED: return "DEADLINE_EXCEEDED";
    case grpc::StatusCode::NOT_FOUND: return "NOT_FOUND";
    case grpc::StatusCode::ALREADY_EXISTS: return "ALREADY_EXISTS";
    case grpc::StatusCode::PERMISSION_DENIED: return "PERMISSION_DENIED";
    case grpc::StatusCode::UNAUTHENTICATED: return "UNAUTHENTICATED";
    case grpc::StatusCode::RESOURCE_EXHAUSTED: return "RESOURCE_EXHAUSTED";
    case grpc::StatusCode::FAILED_PRECONDITION: return "FAILED_PRECONDITION";
    case grpc::StatusCode::ABORTED: return "ABORTED";
    case grpc::StatusCode::OUT_OF_RANGE: return "OUT_OF_RANGE";
    case grpc::StatusCode::UNIMPLEMENTED: return "UNIMPLEMENTED";
    case grpc::StatusCode::INTERNAL: return "INTERNAL";
    case grpc::StatusCode::UNAVAILABLE: return "UNAVAILABLE";
    case grpc::StatusCode::DATA_LOSS: return "DATA_LOSS";
    default: return "?";
    }
}

// A name the client sent, as one line of the log: at most a few dozen
// characters, control characters shown as '?' so that no text can forge a
// line of its own.
QString printable(const std::string& utf8)
{
    QString s = text(utf8).left(80);
    for (QChar& c : s)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char('?');
    return s;
}

}   // namespace

AppServerService::AppServerService(std::shared_ptr<IAppServer> server, const ServiceLimits& limits)
    : server_(std::move(server)),
      limits_(limits),
      gate_(limits.maxCallsRunning, limits.maxCallsWaiting),
      memoryReturn_(kTrimAfterReplyBytes)
{}

// A call's shares of the gate: its client's address (without the port),
// and its session, or the logins all together. A session is served one call
// at a time anyway; logins wait for a few password checks at once, and a
// burst of them (every client after a restart) may wait in a long queue.
std::vector<CallGate::Share> AppServerService::sharesOf(const std::string& peer, const std::string& token) const
{
    const ServiceLimits now = limits();
    const int running = now.maxCallsRunning;
    const int waiting = now.maxCallsWaiting;
    const auto colon = peer.rfind(':');
    std::vector<CallGate::Share> shares;
    shares.push_back({"peer " + peer.substr(0, colon), std::max(1, running * 3 / 4), std::max(1, waiting * 3 / 4)});
    if (token.empty())
        shares.push_back({"logins", std::max(1, running / 4), std::max(1, waiting * 3 / 4)});
    else
        shares.push_back({"session " + token, std::max(1, running / 8), std::max(1, waiting / 8)});
    return shares;
}

// The answer to a call the gate turns away, busy or closing. A busy one
// says when to come back: it was never started, so sending it again does
// nothing twice.
WireError AppServerService::turnedAway(grpc::ServerContext* context, CallGate::Outcome outcome)
{
    if (outcome == CallGate::Outcome::Closed)
        return {grpc::StatusCode::UNAVAILABLE, kStopping, "AppServerError"};
    context->AddTrailingMetadata(kRetryAfterKey, kRetryAfterMs);
    return {grpc::StatusCode::RESOURCE_EXHAUSTED, kBusy, "AppServerError"};
}

// A call refused before its body is read: one line of log, the status.
grpc::Status AppServerService::refusedUnread(grpc::ServerContext* context, const char* method, const WireError& error)
{
    qCInfo(lcAppServerRpc).noquote() << method << "desde" << logField(QString::fromStdString(context->peer()))
                                     << "rechazada sin leerla" << codeName(error.code)
                                     << QString::fromStdString(error.errorClass) << logField(error.message);
    return statusOf(context, error);
}

// A call that the gate would turn away now is answered before its body is
// read and decoded: under a flood most calls are, and each costs little.
std::optional<grpc::Status> AppServerService::turnedAwayUnread(grpc::ServerContext* context, const char* method,
                                                               const std::string& token)
{
    const CallGate::Outcome outlook = gate_.outlook(sharesOf(context->peer(), token));
    if (outlook == CallGate::Outcome::Entered)
        return std::nullopt;
    return refusedUnread(context, method, turnedAway(context, outlook));
}

ServiceLimits AppServerService::limits() const
{
    std::lock_guard lock(limitsMutex_);
    return limits_;
}

void AppServerService::setLimits(const ServiceLimits& limits)
{
    {
        std::lock_guard lock(limitsMutex_);
        limits_ = limits;
    }
    gate_.setBounds(limits.maxCallsRunning, limits.maxCallsWaiting);
}

// One call: its turn at the gate within its deadline, the work, the error
// as a status, and one line of log. A write that finished is answered as
// it went, even past the deadline: its outcome is what the store holds. A
// read finished too late is dropped, since its client has stopped waiting.
template <typename Work>
grpc::Status AppServerService::serve(grpc::ServerContext* context, const char* method, const QString& subject,
                                     Effect effect, const std::string& token, Work&& work)
{
    QElapsedTimer timer;
    timer.start();
    const auto now = std::chrono::system_clock::now();
    const auto deadline = std::min(context->deadline(), now + std::chrono::milliseconds(limits().callTimeLimitMs));
    // The same deadline on the core's clock, for every wait inside the call.
    const CallDeadline::Scope callDeadline(CallDeadline::Clock::now() + (deadline - now));
    WireError error;
    bool failed = true;
    {
        const CallGate::Turn turn(gate_, deadline, sharesOf(context->peer(), token));
        if (turn.outcome() == CallGate::Outcome::Busy || turn.outcome() == CallGate::Outcome::Closed) {
            error = turnedAway(context, turn.outcome());
        } else if (turn.outcome() == CallGate::Outcome::TimedOut || context->IsCancelled()
                   || std::chrono::system_clock::now() >= deadline) {
            error = {grpc::StatusCode::DEADLINE_EXCEEDED, kTimedOut, "AppServerError"};
        } else {
            try {
                work();
                failed = false;
            } catch (...) {
                error = wireErrorOf(std::current_exception());
            }
            if (!failed && effect == Effect::ReadOnly && std::chrono::system_clock::now() > deadline) {
                error = {grpc::StatusCode::DEADLINE_EXCEEDED, kTimedOut, "AppServerError"};
                failed = true;
            }
        }
    }
    const QString peer = logField(QString::fromStdString(context->peer()));
    if (!failed) {
        qCInfo(lcAppServerRpc).noquote() << method << subject << "desde" << peer << timer.elapsed() << "ms OK";
        return grpc::Status::OK;
    }
    qCInfo(lcAppServerRpc).noquote() << method << subject << "desde" << peer << timer.elapsed() << "ms"
                                     << codeName(error.code) << QString::fromStdString(error.errorClass)
                                     << logField(error.message);
    return statusOf(context, error);
}

grpc::Status AppServerService::OpenSession(grpc::ServerContext* context, const pb::OpenSessionRequest* request,
                                           pb::Session* reply)
{
    // The user's code only: the request's password stays out of the log.
    return serve(context, "OpenSession", QStringLiteral("usuario=%1").arg(printable(request->user())), Effect::Writes,
                 {}, [&] { encode(server_->openSession(decode(*request)), reply); });
}

grpc::Status AppServerService::CloseSession(grpc::ServerContext* context, const pb::CloseSessionRequest* request,
                                            pb::CloseSessionReply*)
{
    return serve(context, "CloseSession", QString(), Effect::Writes, request->token(),
                 [&] { server_->closeSession(text(request->token())); });
}

grpc::Status AppServerService::Fetch(grpc::ServerContext* context, const pb::FetchRequest* request,
                                     pb::DataPacket* reply)
{
    return serve(context, "Fetch", QStringLiteral("proveedor=%1").arg(printable(request->provider())), Effect::ReadOnly,
                 request->token(), [&] {
                     QVector<Param> params;
                     params.reserve(request->params_size());
                     for (const pb::Param& p : request->params())
                         params.append(decode(p));
                     encode(server_->fetchFirst(text(request->token()), text(request->provider()),
                                                text(request->command_text()), params, request->packet_records()),
                            reply);
                     memoryReturn_.replied(reply->ByteSizeLong());
                 });
}

grpc::Status AppServerService::FetchNext(grpc::ServerContext* context, const pb::FetchNextRequest* request,
                                         pb::DataPacket* reply)
{
    // It moves the result on: an answer once read is not thrown away.
    return serve(context, "FetchNext", QString(), Effect::Writes, request->token(), [&] {
        encode(server_->fetchNext(text(request->token()), text(request->continuation()), request->packet_records()),
               reply);
        memoryReturn_.replied(reply->ByteSizeLong());
    });
}

grpc::Status AppServerService::CloseFetch(grpc::ServerContext* context, const pb::CloseFetchRequest* request,
                                          pb::CloseFetchReply*)
{
    return serve(context, "CloseFetch", QString(), Effect::Writes, request->token(),
                 [&] { server_->closeFetch(text(request->token()), text(request->continuation())); });
}

grpc::Status AppServerService::ApplyUpdates(grpc::ServerContext* context, const pb::ApplyUpdatesRequest* request,
                                            pb::ApplyResult* reply)
{
    return serve(context, "ApplyUpdates",
                 QStringLiteral("proveedor=%1 cambios=%2")
                     .arg(printable(request->provider()))
                     .arg(changeCount(request->delta())),
                 Effect::Writes, request->token(), [&] {
                     const Delta delta = decode(request->delta());
                     const ApplyResult written =
                         server_->applyUpdates(text(request->token()), text(request->provider()), delta);
                     // In the form the delta came in: an older client reads
                     // only a message per value.
                     if (request->delta().has_by_column())
                         encode(written, delta.columns, reply);
                     else
                         encode(written, reply);
                 });
}

grpc::Status AppServerService::Call(grpc::ServerContext* context, const pb::CallRequest* request, pb::CallReply* reply)
{
    return serve(context, "Call", QStringLiteral("método=%1").arg(printable(request->method())), Effect::Writes,
                 request->token(), [&] {
                     QVector<MethodArg> args;
                     args.reserve(request->args_size());
                     for (const pb::MethodArg& a : request->args())
                         args.append(decode(a));
                     const QVariant result = server_->call(text(request->token()), text(request->method()), args);
                     encode(result, reply->mutable_result());
                     for (const MethodArg& a : args)
                         encode(a, reply->add_args());
                 });
}

// The session named in the metadata is looked up before the body is read:
// a call of none is answered at once, its body left unread. A request
// without it (an older client) is read and checked as it always was. The
// token in the body is the one the core works with, and it must be the
// same.
template <typename Request, typename Reply, typename Unary>
grpc::Status AppServerService::tokenFirst(grpc::ServerContext* context,
                                          grpc::ServerUnaryStreamer<Request, Reply>* stream, const char* method,
                                          Unary unary)
{
    const auto& metadata = context->client_metadata();
    const auto found = metadata.find(kTokenKey);
    const bool named = found != metadata.end();
    const std::string token = named ? std::string(found->second.data(), found->second.size()) : std::string();
    if (named) {
        try {
            server_->checkSession(text(token));
        } catch (...) {
            return refusedUnread(context, method, wireErrorOf(std::current_exception()));
        }
        if (const auto refused = turnedAwayUnread(context, method, token))
            return *refused;
    }
    Request request;
    if (!stream->Read(&request))
        return grpc::Status(grpc::StatusCode::CANCELLED, "");
    if (named && request.token() != token) {
        return statusOf(context, wireErrorOf(std::make_exception_ptr(SessionError(
                                     QStringLiteral("La petición nombra dos sesiones distintas; inicie sesión de "
                                                    "nuevo.")))));
    }
    Reply reply;
    const grpc::Status status = unary(context, &request, &reply);
    // The answer goes out with the status, in one write, as a unary call's.
    if (status.ok())
        stream->WriteLast(reply, grpc::WriteOptions());
    return status;
}

grpc::Status AppServerService::StreamedOpenSession(
    grpc::ServerContext* context, grpc::ServerUnaryStreamer<pb::OpenSessionRequest, pb::Session>* stream)
{
    // A login's shares are its address's and the logins': known unread.
    if (const auto refused = turnedAwayUnread(context, "OpenSession", {}))
        return *refused;
    pb::OpenSessionRequest request;
    if (!stream->Read(&request))
        return grpc::Status(grpc::StatusCode::CANCELLED, "");
    pb::Session reply;
    const grpc::Status status = OpenSession(context, &request, &reply);
    if (status.ok())
        stream->Write(reply);
    return status;
}

#define VEMORA_TOKEN_FIRST(Name, Request, Reply)                                                                       \
    grpc::Status AppServerService::Streamed##Name(grpc::ServerContext* context,                                        \
                                                  grpc::ServerUnaryStreamer<pb::Request, pb::Reply>* stream)           \
    {                                                                                                                  \
        return tokenFirst(context, stream, #Name, [this](grpc::ServerContext* c, const pb::Request* q, pb::Reply* r) { \
            return Name(c, q, r);                                                                                      \
        });                                                                                                            \
    }

VEMORA_TOKEN_FIRST(CloseSession, CloseSessionRequest, CloseSessionReply)
VEMORA_TOKEN_FIRST(Fetch, FetchRequest, DataPacket)
VEMORA_TOKEN_FIRST(FetchNext, FetchNextRequest, DataPacket)
VEMORA_TOKEN_FIRST(CloseFetch, CloseFetchRequest, CloseFetchReply)
VEMORA_TOKEN_FIRST(ApplyUpdates, ApplyUpdatesRequest, ApplyResult)
VEMORA_TOKEN_FIRST(Call, CallRequest, CallReply)
#undef VEMORA_TOKEN_FIRST

}   // namespace appserver::wire
