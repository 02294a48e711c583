#pragma once
#include "CallGate.h"
#include "GrpcErrors.h"
#include "IAppServer.h"
#include "MemoryReturn.h"
#include "appserver.grpc.pb.h"
#include <QLoggingCategory>
#include <memory>
#include <mutex>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcAppServerRpc)

namespace appserver::wire {

struct ServiceLimits
{
    int maxCallsRunning = 32;   // calls served at once
    int maxCallsWaiting = 64;   // calls queued for a turn; past them "servidor ocupado"
    // No call runs longer than this on the server's account, whatever the
    // client's deadline; a client's earlier deadline is honoured too.
    int callTimeLimitMs = 60000;
};

// The application server's operations over gRPC, forwarded to the one
// IAppServer of the process. Each call is logged on the category
// vemora.appserver.rpc (method, provider or method name, peer, duration,
// outcome); a password, a token or a credentials text never is.
//
// gRPC reads and decodes a plain unary call's request before any
// interceptor or handler runs, so each method is served as a one-message
// stream instead (the same call on the wire): the token in the request's
// metadata is checked before the body is read, and a call of no open
// session is answered without its body ever being decoded.
class AppServerService final : public ::vemora::appserver::v1::AppServer::StreamedUnaryService
{
public:
    AppServerService(std::shared_ptr<IAppServer> server, const ServiceLimits& limits);

    grpc::Status OpenSession(grpc::ServerContext* context, const ::vemora::appserver::v1::OpenSessionRequest* request,
                             ::vemora::appserver::v1::Session* reply) override;
    grpc::Status CloseSession(grpc::ServerContext* context, const ::vemora::appserver::v1::CloseSessionRequest* request,
                              ::vemora::appserver::v1::CloseSessionReply* reply) override;
    grpc::Status Fetch(grpc::ServerContext* context, const ::vemora::appserver::v1::FetchRequest* request,
                       ::vemora::appserver::v1::DataPacket* reply) override;
    grpc::Status FetchNext(grpc::ServerContext* context, const ::vemora::appserver::v1::FetchNextRequest* request,
                           ::vemora::appserver::v1::DataPacket* reply) override;
    grpc::Status CloseFetch(grpc::ServerContext* context, const ::vemora::appserver::v1::CloseFetchRequest* request,
                            ::vemora::appserver::v1::CloseFetchReply* reply) override;
    grpc::Status ApplyUpdates(grpc::ServerContext* context, const ::vemora::appserver::v1::ApplyUpdatesRequest* request,
                              ::vemora::appserver::v1::ApplyResult* reply) override;
    grpc::Status Call(grpc::ServerContext* context, const ::vemora::appserver::v1::CallRequest* request,
                      ::vemora::appserver::v1::CallReply* reply) override;

    grpc::Status StreamedOpenSession(grpc::ServerContext* context,
                                     grpc::ServerUnaryStreamer<::vemora::appserver::v1::OpenSessionRequest,
                                                               ::vemora::appserver::v1::Session>* stream) override;
    grpc::Status StreamedCloseSession(
        grpc::ServerContext* context,
        grpc::ServerUnaryStreamer<::vemora::appserver::v1::CloseSessionRequest,
                                  ::vemora::appserver::v1::CloseSessionReply>* stream) override;
    grpc::Status StreamedFetch(grpc::ServerContext* context,
                               grpc::ServerUnaryStreamer<::vemora::appserver::v1::FetchRequest,
                                                         ::vemora::appserver::v1::DataPacket>* stream) override;
    grpc::Status StreamedFetchNext(grpc::ServerContext* context,
                                   grpc::ServerUnaryStreamer<::vemora::appserver::v1::FetchNextRequest,
                                                             ::vemora::appserver::v1::DataPacket>* stream) override;
    grpc::Status StreamedCloseFetch(
        grpc::ServerContext* context,
        grpc::ServerUnaryStreamer<::vemora::appserver::v1::CloseFetchRequest, ::vemora::appserver::v1::CloseFetchReply>*
            stream) override;
    grpc::Status StreamedApplyUpdates(grpc::ServerContext* context,
                                      grpc::ServerUnaryStreamer<::vemora::appserver::v1::ApplyUpdatesRequest,
                                                                ::vemora::appserver::v1::ApplyResult>* stream) override;
    grpc::Status StreamedCall(grpc::ServerContext* context,
                              grpc::ServerUnaryStreamer<::vemora::appserver::v1::CallRequest,
                                                        ::vemora::appserver::v1::CallReply>* stream) override;

    // The bounds of the calls that start from now on.
    void setLimits(const ServiceLimits& limits);

    // Takes no new call and waits, up to the deadline, for those running.
    bool drain(std::chrono::system_clock::time_point deadline) { return gate_.closeAndDrain(deadline); }

private:
    enum class Effect { ReadOnly, Writes };
    template <typename Work>
    grpc::Status serve(grpc::ServerContext* context, const char* method, const QString& subject, Effect effect,
                       const std::string& token, Work&& work);
    template <typename Request, typename Reply, typename Unary>
    grpc::Status tokenFirst(grpc::ServerContext* context, grpc::ServerUnaryStreamer<Request, Reply>* stream,
                            const char* method, Unary unary);
    std::vector<CallGate::Share> sharesOf(const std::string& peer, const std::string& token) const;
    static WireError turnedAway(grpc::ServerContext* context, CallGate::Outcome outcome);
    static grpc::Status refusedUnread(grpc::ServerContext* context, const char* method, const WireError& error);
    std::optional<grpc::Status> turnedAwayUnread(grpc::ServerContext* context, const char* method,
                                                 const std::string& token);

    const std::shared_ptr<IAppServer> server_;
    ServiceLimits limits() const;

    mutable std::mutex limitsMutex_;
    ServiceLimits limits_;   // read by every call, changed by a reload
    CallGate gate_;
    MemoryReturn memoryReturn_;   // after the rows of large results have gone out
};

}   // namespace appserver::wire
