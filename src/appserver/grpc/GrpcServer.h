#pragma once
#include "AppServerService.h"
#include "ConnectionListener.h"
#include <QString>
#include <grpcpp/resource_quota.h>
#include <chrono>
#include <memory>

namespace appserver::wire {

struct ServeOptions
{
    QString listen;   // HOST:PORT, [IPv6]:PORT; port 0 takes a free one
    QString tlsCertFile;   // PEM; with the key, the server speaks TLS only
    QString tlsKeyFile;
    bool insecure = false;   // plain text on an address other than loopback
    int maxReceiveBytes = 16 * 1024 * 1024;
    ServiceLimits limits;
    ConnectionLimits connections;
    // A connection that has not finished its HTTP/2 (and TLS) handshake by
    // then is closed, as is one idle that long, or open longer than its age.
    int handshakeTimeoutMs = 10000;
    int maxConnectionIdleMs = 10 * 60 * 1000;
    int maxConnectionAgeMs = 60 * 60 * 1000;
    int maxStreamsPerConnection = 16;   // calls open at once on one connection
    // Bytes gRPC may hold for all the connections and messages in flight;
    // past it connections are read more slowly, then closed.
    qint64 memoryQuotaBytes = qint64(1) << 30;
};

struct ListenAddress
{
    QString host;   // without the brackets of an IPv6 address
    quint16 port = 0;
};

// HOST:PORT as the command line gives it; an AppServerError says what is
// wrong with it.
ListenAddress parseListenAddress(const QString& text);

// True for a loopback address given literally (127.0.0.0/8, ::1) and for
// "localhost"; a name is never resolved, since it could name any host.
bool isLoopback(const QString& host);

// The application server listening over gRPC on a thread pool of its own.
// Without TLS it listens on loopback only, unless told to be insecure.
class GrpcServer
{
public:
    GrpcServer(std::shared_ptr<IAppServer> server, const ServeOptions& options);
    ~GrpcServer();

    quint16 port() const { return port_; }
    QString host() const { return host_; }

    // The call bounds (calls at once, queued, time limit) from now on.
    void setLimits(const ServiceLimits& limits);

    // Takes no new calls ("se está deteniendo"); those running get until the
    // grace period ends, then are cancelled. Returns once every call is over.
    void shutdown(std::chrono::milliseconds grace);

private:
    AppServerService service_;
    grpc::ResourceQuota quota_{"vemora-appserver"};
    std::unique_ptr<ConnectionListener> listener_;
    std::unique_ptr<grpc::experimental::ExternalConnectionAcceptor> acceptor_;
    std::unique_ptr<grpc::Server> server_;
    QString host_;
    quint16 port_ = 0;
};

}   // namespace appserver::wire
