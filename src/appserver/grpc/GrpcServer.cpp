#include "GrpcServer.h"
#include "HealthCheck.h"
#include "AppServerTypes.h"
#include <QFile>
#include <arpa/inet.h>
#include <grpcpp/health_check_service_interface.h>
#include <grpcpp/resource_quota.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/security/server_credentials.h>

namespace appserver::wire {

namespace {

std::string readPem(const QString& file, const QString& what)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw AppServerError(QStringLiteral("No se puede leer %1 %2: %3").arg(what, file, f.errorString()));
    const QByteArray pem = f.readAll();
    if (pem.isEmpty())
        throw AppServerError(QStringLiteral("El archivo %1 %2 está vacío.").arg(what, file));
    return pem.toStdString();
}

std::shared_ptr<grpc::ServerCredentials> credentials(const ServeOptions& o, const ListenAddress& a)
{
    const bool tls = !o.tlsCertFile.isEmpty() || !o.tlsKeyFile.isEmpty();
    if (tls) {
        if (o.tlsCertFile.isEmpty() || o.tlsKeyFile.isEmpty())
            throw AppServerError(QStringLiteral("TLS necesita el certificado y su clave (--tls-cert y --tls-key)."));
        grpc::SslServerCredentialsOptions ssl;
        ssl.pem_key_cert_pairs.push_back({readPem(o.tlsKeyFile, QStringLiteral("la clave")),
                                          readPem(o.tlsCertFile, QStringLiteral("el certificado"))});
        return grpc::SslServerCredentials(ssl);
    }
    if (!isLoopback(a.host) && !o.insecure)
        throw AppServerError(QStringLiteral("Sin TLS el servidor solo escucha en la interfaz local (127.0.0.1, ::1, "
                                            "localhost); %1 lo expondría sin cifrar. Use --tls-cert y --tls-key, o "
                                            "--insecure si es lo que quiere.")
                                 .arg(a.host));
    return grpc::InsecureServerCredentials();
}

}   // namespace

ListenAddress parseListenAddress(const QString& text)
{
    const QString bad = QStringLiteral("Dirección de escucha no válida: %1 (use HOST:PUERTO).").arg(text);
    const int colon = int(text.lastIndexOf(QLatin1Char(':')));
    if (colon <= 0)
        throw AppServerError(bad);
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(QLatin1Char(':')))
        throw AppServerError(bad);   // an IPv6 address goes in brackets
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (host.isEmpty() || !ok || port > 65535)
        throw AppServerError(bad);
    return {host, quint16(port)};
}

bool isLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray h = host.toLatin1();
    in_addr v4{};
    if (::inet_pton(AF_INET, h.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, h.constData(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

GrpcServer::GrpcServer(std::shared_ptr<IAppServer> server, const ServeOptions& options)
    : service_(std::move(server), options.limits)
{
    const ListenAddress a = parseListenAddress(options.listen);
    host_ = a.host;
    const std::shared_ptr<grpc::ServerCredentials> creds = credentials(options, a);
    // The port is bound here, not by gRPC: a port another process listens on
    // is refused, since with the port shared the clients would be split
    // silently between two stores.
    listener_ = std::make_unique<ConnectionListener>(a.host, a.port, options.connections);
    // grpc.health.v1, answered by gRPC itself outside the gate: a load
    // balancer or `vemora-appserver status` learns the state even when every
    // call slot is taken.
    grpc::EnableDefaultHealthCheckService(true);
    grpc::ServerBuilder builder;
    acceptor_ = builder.experimental().AddExternalConnectionAcceptor(
        grpc::ServerBuilder::experimental_type::ExternalConnectionType::FROM_FD, creds);
    builder.RegisterService(&service_);
    builder.SetMaxReceiveMessageSize(options.maxReceiveBytes);
    // A client that connects and sends nothing, or never ends a call, or
    // keeps a connection idle, holds a descriptor and memory: each is
    // closed in time. Pings more often than a client needs are refused.
    builder.AddChannelArgument(GRPC_ARG_SERVER_HANDSHAKE_TIMEOUT_MS, options.handshakeTimeoutMs);
    builder.AddChannelArgument(GRPC_ARG_MAX_CONNECTION_IDLE_MS, options.maxConnectionIdleMs);
    builder.AddChannelArgument(GRPC_ARG_MAX_CONNECTION_AGE_MS, options.maxConnectionAgeMs);
    builder.AddChannelArgument(GRPC_ARG_MAX_CONNECTION_AGE_GRACE_MS, options.limits.callTimeLimitMs + 5000);
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIME_MS, 60 * 1000);
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 20 * 1000);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, 60 * 1000);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PING_STRIKES, 2);
    builder.AddChannelArgument(GRPC_ARG_MAX_CONCURRENT_STREAMS, options.maxStreamsPerConnection);
    quota_.Resize(size_t(std::max<qint64>(options.memoryQuotaBytes, 16 << 20)));
    builder.SetResourceQuota(quota_);
    server_ = builder.BuildAndStart();
    if (!server_)
        throw AppServerError(QStringLiteral("No se puede servir en %1.").arg(options.listen));
    port_ = listener_->port();
    if (grpc::HealthCheckServiceInterface* health = server_->GetHealthCheckService())
        health->SetServingStatus(appServerServiceName().toStdString(), true);
    listener_->start(acceptor_.get());
}

void GrpcServer::setLimits(const ServiceLimits& limits) { service_.setLimits(limits); }

GrpcServer::~GrpcServer() { shutdown(std::chrono::milliseconds(0)); }

void GrpcServer::shutdown(std::chrono::milliseconds grace)
{
    if (!server_)
        return;
    // Told first, so that a balancer sends the next clients elsewhere.
    if (grpc::HealthCheckServiceInterface* health = server_->GetHealthCheckService())
        health->Shutdown();
    listener_->stop();
    // gRPC's own grace period also waits for idle connections of clients
    // still open: the service's count of calls says when none is left.
    service_.drain(std::chrono::system_clock::now() + grace);
    // A call whose handler is done may still be sending its answer, which
    // an immediate shutdown cancels: a moment for that, bounded.
    server_->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(500));
    server_->Wait();
    server_.reset();
}

}   // namespace appserver::wire
