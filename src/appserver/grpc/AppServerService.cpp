#include "AppServerService.h"
#include "GrpcCodec.h"
#include "GrpcErrors.h"
#include "LogText.h"
#include "CallDeadline.h"
#include <QElapsedTimer>
#include <optional>

// Info messages are on by default, so the line serve logs for each call appears without any
// logging rule; debug messages would need one.
Q_LOGGING_CATEGORY(lcAppServerRpc, "vemora.appserver.rpc", QtInfoMsg)

namespace appserver::wire {

namespace {

// Texts for the errors serve raises itself, with no exception behind them. kTimedOut also answers
// a read that finished too late.
const QString kBusy = QStringLiteral("Servidor ocupado: hay demasiadas peticiones a la vez; intente de nuevo en un "
                                     "momento.");
const QString kTimedOut = QStringLiteral("El servidor de aplicaciones no atendió la petición a tiempo; intente de "
                                         "nuevo.");

// Past this many bytes of rows replied the allocator's free memory goes
// back to the system.
constexpr std::size_t kTrimAfterReplyBytes = 8 * 1024 * 1024;

// A call turned away at the gate, never started, may be sent again after
// this (a client waits longer after each refusal); it is answered then.
constexpr int kRetryAfterMs = 100;

// Calls turned away as busy and not yet answered, at most: each holds a
// stream of its connection and a little memory. Past them a refusal is
// answered at once.
constexpr std::size_t kMaxDelayedAnswers = 4096;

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
    // A value outside the list still gives a printable name, so the log line never gets a null
    // pointer.
    default: return "?";
    }
}

// A name the client sent, as one line of the log: at most a few dozen
// characters, control characters shown as '?' so that no text can forge a
// line of its own.
QString printable(const std::string& utf8)
{
    // The cut bounds the log line however long the name is, and the replacement below goes one for
    // one, so the length stays within 80.
    QString s = text(utf8).left(80);
    for (QChar& c : s)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char('?');
    return s;
}

}   // namespace

// One call, from its metadata to its answer. gRPC deletes nothing of it: it
// goes when gRPC says the call is over, after its answer has gone out.
class AppServerService::Call final : public grpc::ServerBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer>
{
public:
    Call(AppServerService& service, Context* context, const Method& method)
        : service(service), context(context), method(method), arrived(std::chrono::system_clock::now())
    {
        timer.start();
        service.begin(*this);
    }

    void OnReadDone(bool ok) override
    {
        if (ok)
            service.admit(*this);
        else
            Finish(grpc::Status(grpc::StatusCode::CANCELLED, ""));
    }
    void OnDone() override { delete this; }

    AppServerService& service;
    Context* const context;
    const Method& method;
    const std::chrono::system_clock::time_point arrived;   // its time limit counts from here
    QElapsedTimer timer;
    std::string token;   // the session the metadata names
    bool named = false;   // the metadata names one (an older client's does not)
    bool busy = false;   // turned away as busy: answered after the delay
    std::optional<CallGate::Turn> turn;   // its place at the gate, once it has one
    grpc::ByteBuffer request;
    grpc::ByteBuffer reply;
};

struct AppServerService::Method
{
    const char* path;   // on the wire
    const char* name;   // in the log
    bool opensSession;   // names no session: its shares are the logins'
    void (*answer)(AppServerService& service, Call& call);
};

const AppServerService::Method AppServerService::kMethods[] = {
    {"/vemora.appserver.v1.AppServer/OpenSession", "OpenSession", true,
     &answer<pb::OpenSessionRequest, pb::Session, &AppServerService::openSession>},
    {"/vemora.appserver.v1.AppServer/CloseSession", "CloseSession", false,
     &answer<pb::CloseSessionRequest, pb::CloseSessionReply, &AppServerService::closeSession>},
    {"/vemora.appserver.v1.AppServer/Fetch", "Fetch", false,
     &answer<pb::FetchRequest, pb::DataPacket, &AppServerService::fetch>},
    {"/vemora.appserver.v1.AppServer/FetchNext", "FetchNext", false,
     &answer<pb::FetchNextRequest, pb::DataPacket, &AppServerService::fetchNext>},
    {"/vemora.appserver.v1.AppServer/CloseFetch", "CloseFetch", false,
     &answer<pb::CloseFetchRequest, pb::CloseFetchReply, &AppServerService::closeFetch>},
    {"/vemora.appserver.v1.AppServer/ApplyUpdates", "ApplyUpdates", false,
     &answer<pb::ApplyUpdatesRequest, pb::ApplyResult, &AppServerService::applyUpdates>},
    {"/vemora.appserver.v1.AppServer/Call", "Call", false,
     &answer<pb::CallRequest, pb::CallReply, &AppServerService::callMethod>},
};

AppServerService::AppServerService(std::shared_ptr<IAppServer> server, const ServiceLimits& limits)
    : server_(std::move(server)),
      limits_(limits),
      gate_(limits.maxCallsRunning, limits.maxCallsWaiting),
      memoryReturn_(kTrimAfterReplyBytes),
      busyAnswers_(std::chrono::milliseconds(kRetryAfterMs), kMaxDelayedAnswers)
{
    // A one-message stream, not a unary method: gRPC reads a unary call's
    // body before anything of the service runs.
    int index = 0;
    for (const Method& m : kMethods) {
        AddMethod(new grpc::internal::RpcServiceMethod(m.path, grpc::internal::RpcMethod::BIDI_STREAMING, nullptr));
        MarkMethodRawCallback(index++, new grpc::internal::CallbackBidiHandler<grpc::ByteBuffer, grpc::ByteBuffer>(
                                           [this, &m](Context* context) { return new Call(*this, context, m); }));
    }
    pool_.setExpiryTimeout(-1);   // its threads are kept: starting one costs a call its time
    pool_.setMaxThreadCount(admittedBound());
}

AppServerService::~AppServerService()
{
    // Nothing of a call may run once the answers' timer is gone.
    pool_.waitForDone();
    busyAnswers_.stop();
}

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
WireError AppServerService::turnedAway(Call& call, CallGate::Outcome outcome)
{
    if (outcome == CallGate::Outcome::Closed)
        return {grpc::StatusCode::UNAVAILABLE, kStopping, "AppServerError"};
    call.busy = true;
    call.context->AddTrailingMetadata(kRetryAfterKey, std::to_string(kRetryAfterMs));
    return {grpc::StatusCode::RESOURCE_EXHAUSTED, kBusy, "AppServerError"};
}

// A call refused before it is served: one line of log, the status.
grpc::Status AppServerService::refused(Call& call, const char* how, const WireError& error)
{
    qCInfo(lcAppServerRpc).noquote() << call.method.name << "desde"
                                     << logField(QString::fromStdString(call.context->peer())) << how
                                     << codeName(error.code) << QString::fromStdString(error.errorClass)
                                     << logField(error.message);
    return statusOf(call.context, error);
}

ServiceLimits AppServerService::limits() const
{
    std::lock_guard lock(limitsMutex_);
    return limits_;
}

// Threads for every call the gate lets run or wait: an admitted call never
// waits for one.
int AppServerService::admittedBound() const
{
    const ServiceLimits now = limits();
    return std::max(1, now.maxCallsRunning) + std::max(0, now.maxCallsWaiting);
}

void AppServerService::setLimits(const ServiceLimits& limits)
{
    {
        std::lock_guard lock(limitsMutex_);
        limits_ = limits;
    }
    gate_.setBounds(limits.maxCallsRunning, limits.maxCallsWaiting);
    pool_.setMaxThreadCount(admittedBound());
}

bool AppServerService::drain(std::chrono::system_clock::time_point deadline)
{
    const bool drained = gate_.closeAndDrain(deadline);
    busyAnswers_.stop();
    return drained;
}

// On gRPC's thread, before the body is read: the session named in the
// metadata, then the gate's outlook for the call's shares. A call of no
// open session, or one the gate would turn away now, is answered with its
// body left unread: under a flood most calls are, and each costs little. A
// request without the token in its metadata (an older client's) is read
// and checked as it always was. Nothing here waits.
void AppServerService::begin(Call& call)
{
    try {
        if (!call.method.opensSession) {
            const auto& metadata = call.context->client_metadata();
            const auto found = metadata.find(kTokenKey);
            call.named = found != metadata.end();
            if (call.named) {
                call.token.assign(found->second.data(), found->second.size());
                try {
                    server_->checkSession(text(call.token));
                } catch (...) {
                    return call.Finish(refused(call, "rechazada sin leerla", wireErrorOf(std::current_exception())));
                }
            }
        }
        if (call.method.opensSession || call.named) {
            const CallGate::Outcome outlook = gate_.outlook(sharesOf(call.context->peer(), call.token));
            if (outlook != CallGate::Outcome::Entered)
                return finish(call, refused(call, "rechazada sin leerla", turnedAway(call, outlook)));
        }
        call.StartRead(&call.request);
    } catch (...) {
        call.Finish(statusOf(call.context, wireErrorOf(std::current_exception())));
    }
}

// On gRPC's thread, the body read: the call goes to the pool, which has a
// thread for each call the gate may hold; past them it is turned away.
//
// One call at a time of an open session may be served right here instead,
// when the gate lets it in at once: handing it to another thread costs a
// lone client about a fifth of a small fetch's time. gRPC keeps several
// threads for its calls, so one of them held by a call leaves the others
// to answer; a login (a password check) or a call that would wait for its
// turn is never served here.
void AppServerService::admit(Call& call)
{
    if (admitted_.fetch_add(1) >= admittedBound()) {
        admitted_.fetch_sub(1);
        try {
            return finish(call, refused(call, "rechazada sin atenderla", turnedAway(call, CallGate::Outcome::Busy)));
        } catch (...) {
            return call.Finish(grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED, utf8(kBusy)));
        }
    }
    if (call.named && !servingHere_.exchange(true)) {
        const bool served = servedHere(call);
        servingHere_ = false;
        if (served)
            return;   // and the call may be gone
    }
    try {
        pool_.start([this, &call] { call.method.answer(*this, call); });
    } catch (...) {
        admitted_.fetch_sub(1);
        call.Finish(grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED, utf8(kBusy)));
    }
}

// The call served on this thread if the gate lets it in without a wait.
bool AppServerService::servedHere(Call& call)
{
    try {
        call.turn.emplace(gate_, std::chrono::system_clock::now(), sharesOf(call.context->peer(), call.token));
        if (call.turn->outcome() == CallGate::Outcome::Entered) {
            call.method.answer(*this, call);
            return true;
        }
    } catch (...) {
        // Left to the pool, which tries again.
    }
    call.turn.reset();
    return false;
}

void AppServerService::finish(Call& call, const grpc::Status& status)
{
    try {
        if (call.busy && busyAnswers_.later([&call, status] { call.Finish(status); }))
            return;
    } catch (...) {
        // No room to hold it: answered at once.
    }
    if (status.ok())
        call.StartWriteAndFinish(&call.reply, grpc::WriteOptions(), status);
    else
        call.Finish(status);
}

// On the pool: the body decoded, the token in it the same as the
// metadata's (the body's is the one the core works with), the call served,
// its reply encoded, and the answer, with its status in one write as a
// unary call's. No exception goes back to gRPC.
template <typename Request, typename Reply,
          grpc::Status (AppServerService::*served)(AppServerService::Call&, const Request*, Reply*)>
void AppServerService::answer(AppServerService& service, Call& call)
{
    grpc::Status status;
    try {
        Request request;
        Reply reply;
        bool sameSession = true;
        if (!grpc::SerializationTraits<Request>::Deserialize(&call.request, &request).ok()) {
            status = grpc::Status(grpc::StatusCode::CANCELLED, "");
        } else {
            if constexpr (requires { request.token(); })
                sameSession = !call.named || request.token() == call.token;
            if (!sameSession) {
                status = statusOf(call.context, wireErrorOf(std::make_exception_ptr(SessionError(
                                                    QStringLiteral("La petición nombra dos sesiones distintas; inicie "
                                                                   "sesión de nuevo.")))));
            } else {
                status = (service.*served)(call, &request, &reply);
                bool own = false;
                if (status.ok())
                    status = grpc::SerializationTraits<Reply>::Serialize(reply, &call.reply, &own);
            }
        }
    } catch (...) {
        status = statusOf(call.context, wireErrorOf(std::current_exception()));
    }
    service.admitted_.fetch_sub(1);
    service.finish(call, status);
}

// One call: its turn at the gate within its deadline, the work, the error
// as a status, and one line of log. A write that finished is answered as
// it went, even past the deadline: its outcome is what the store holds. A
// read finished too late is dropped, since its client has stopped waiting.
// The call's time counts from its arrival, its wait for the pool included.
template <typename Work>
grpc::Status AppServerService::serve(Call& call, const QString& subject, Effect effect, const std::string& token,
                                     Work&& work)
{
    Context* const context = call.context;
    const auto now = std::chrono::system_clock::now();
    const auto deadline =
        std::min(context->deadline(), call.arrived + std::chrono::milliseconds(limits().callTimeLimitMs));
    // The same deadline on the core's clock, for every wait inside the call.
    const CallDeadline::Scope callDeadline(CallDeadline::Clock::now() + (deadline - now));
    WireError error;
    bool failed = true;
    {
        if (!call.turn)
            call.turn.emplace(gate_, deadline, sharesOf(context->peer(), token));
        const CallGate::Outcome outcome = call.turn->outcome();
        if (outcome == CallGate::Outcome::Busy || outcome == CallGate::Outcome::Closed) {
            error = turnedAway(call, outcome);
        } else if (outcome == CallGate::Outcome::TimedOut || context->IsCancelled()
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
        call.turn.reset();
    }
    const QString peer = logField(QString::fromStdString(context->peer()));
    if (!failed) {
        qCInfo(lcAppServerRpc).noquote() << call.method.name << subject << "desde" << peer << call.timer.elapsed()
                                         << "ms OK";
        return grpc::Status::OK;
    }
    qCInfo(lcAppServerRpc).noquote() << call.method.name << subject << "desde" << peer << call.timer.elapsed() << "ms"
                                     << codeName(error.code) << QString::fromStdString(error.errorClass)
                                     << logField(error.message);
    return statusOf(context, error);
}

grpc::Status AppServerService::openSession(Call& call, const pb::OpenSessionRequest* request, pb::Session* reply)
{
    // The user's code only: the request's password stays out of the log.
    return serve(call, QStringLiteral("usuario=%1").arg(printable(request->user())), Effect::Writes, {},
                 [&] { encode(server_->openSession(decode(*request)), reply); });
}

grpc::Status AppServerService::closeSession(Call& call, const pb::CloseSessionRequest* request, pb::CloseSessionReply*)
{
    return serve(call, QString(), Effect::Writes, request->token(),
                 [&] { server_->closeSession(text(request->token())); });
}

grpc::Status AppServerService::fetch(Call& call, const pb::FetchRequest* request, pb::DataPacket* reply)
{
    return serve(call, QStringLiteral("proveedor=%1").arg(printable(request->provider())), Effect::ReadOnly,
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

grpc::Status AppServerService::fetchNext(Call& call, const pb::FetchNextRequest* request, pb::DataPacket* reply)
{
    // It moves the result on: an answer once read is not thrown away.
    return serve(call, QString(), Effect::Writes, request->token(), [&] {
        encode(server_->fetchNext(text(request->token()), text(request->continuation()), request->packet_records()),
               reply);
        memoryReturn_.replied(reply->ByteSizeLong());
    });
}

grpc::Status AppServerService::closeFetch(Call& call, const pb::CloseFetchRequest* request, pb::CloseFetchReply*)
{
    return serve(call, QString(), Effect::Writes, request->token(),
                 [&] { server_->closeFetch(text(request->token()), text(request->continuation())); });
}

grpc::Status AppServerService::applyUpdates(Call& call, const pb::ApplyUpdatesRequest* request, pb::ApplyResult* reply)
{
    return serve(call,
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

grpc::Status AppServerService::callMethod(Call& call, const pb::CallRequest* request, pb::CallReply* reply)
{
    return serve(call, QStringLiteral("método=%1").arg(printable(request->method())), Effect::Writes, request->token(),
                 [&] {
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

}   // namespace appserver::wire
