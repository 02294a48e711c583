#pragma once
#include "CallGate.h"
#include "DelayedAnswers.h"
#include "GrpcErrors.h"
#include "IAppServer.h"
#include "MemoryReturn.h"
#include "appserver.grpc.pb.h"
#include <QLoggingCategory>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <mutex>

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
// Served on gRPC's callback API, each method as a one-message stream of
// raw bytes (the same call on the wire): gRPC's own threads only look at a
// call's metadata, the session named there and the gate, so that a call of
// no open session, or one the gate turns away, is answered without its
// body ever being read. An admitted call is read, then decoded, served and
// answered on a pool of the service's own (but for one at a time that the
// gate lets in at once, served where it was read). A call turned away as
// busy is answered after the delay it is told to wait, by a timer: a client
// that sends again at once is slowed all the same.
class AppServerService final : public grpc::Service
{
public:
    AppServerService(std::shared_ptr<IAppServer> server, const ServiceLimits& limits);
    ~AppServerService() override;

    // The bounds of the calls that start from now on.
    void setLimits(const ServiceLimits& limits);

    // Takes no new call and waits, up to the deadline, for those running;
    // the calls turned away and not yet answered are answered now.
    bool drain(std::chrono::system_clock::time_point deadline);

private:
    class Call;
    struct Method;
    enum class Effect { ReadOnly, Writes };
    using Context = grpc::CallbackServerContext;

    grpc::Status openSession(Call& call, const ::vemora::appserver::v1::OpenSessionRequest* request,
                             ::vemora::appserver::v1::Session* reply);
    grpc::Status closeSession(Call& call, const ::vemora::appserver::v1::CloseSessionRequest* request,
                              ::vemora::appserver::v1::CloseSessionReply* reply);
    grpc::Status fetch(Call& call, const ::vemora::appserver::v1::FetchRequest* request,
                       ::vemora::appserver::v1::DataPacket* reply);
    grpc::Status fetchNext(Call& call, const ::vemora::appserver::v1::FetchNextRequest* request,
                           ::vemora::appserver::v1::DataPacket* reply);
    grpc::Status closeFetch(Call& call, const ::vemora::appserver::v1::CloseFetchRequest* request,
                            ::vemora::appserver::v1::CloseFetchReply* reply);
    grpc::Status applyUpdates(Call& call, const ::vemora::appserver::v1::ApplyUpdatesRequest* request,
                              ::vemora::appserver::v1::ApplyResult* reply);
    grpc::Status callMethod(Call& call, const ::vemora::appserver::v1::CallRequest* request,
                            ::vemora::appserver::v1::CallReply* reply);

    template <typename Request, typename Reply, grpc::Status (AppServerService::*served)(Call&, const Request*, Reply*)>
    static void answer(AppServerService& service, Call& call);
    static const Method kMethods[];

    // On gRPC's threads: what can be known of a call before its body is
    // read, then the body handed to the pool.
    void begin(Call& call);
    void admit(Call& call);
    bool servedHere(Call& call);
    // The answer, now or, for a call turned away as busy, after the delay.
    void finish(Call& call, const grpc::Status& status);

    template <typename Work>
    grpc::Status serve(Call& call, const QString& subject, Effect effect, const std::string& token, Work&& work);
    std::vector<CallGate::Share> sharesOf(const std::string& peer, const std::string& token) const;
    static WireError turnedAway(Call& call, CallGate::Outcome outcome);
    static grpc::Status refused(Call& call, const char* how, const WireError& error);
    int admittedBound() const;

    const std::shared_ptr<IAppServer> server_;
    ServiceLimits limits() const;

    mutable std::mutex limitsMutex_;
    ServiceLimits limits_;   // read by every call, changed by a reload
    CallGate gate_;
    MemoryReturn memoryReturn_;   // after the rows of large results have gone out
    std::atomic<int> admitted_{0};
    std::atomic<bool> servingHere_{false};   // a call served on gRPC's own thread
    QThreadPool pool_;   // where admitted calls are served
    DelayedAnswers busyAnswers_;   // busy refusals, answered when the client may come back
};

}   // namespace appserver::wire
