/*
 * Asks a gRPC server for its health over the standard protocol and turns the answer into a
 * HealthStatus. checkHealth makes one blocking call on a channel of its own; healthStatusName then
 * gives the result its printable form. An unregistered service counts as an answer, while other
 * failed calls throw.
 */
#include "HealthCheck.h"
#include "AppServerTypes.h"
#include "ChannelCredentials.h"
#include "appserver.grpc.pb.h"
#include "health.grpc.pb.h"
#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>

namespace appserver::wire {

using ::grpc::health::v1::HealthCheckRequest;
using ::grpc::health::v1::HealthCheckResponse;

QString healthStatusName(HealthStatus status)
{
    switch (status) {
    case HealthStatus::Serving: return QStringLiteral("SERVING");
    case HealthStatus::NotServing: return QStringLiteral("NOT_SERVING");
    case HealthStatus::ServiceUnknown: return QStringLiteral("SERVICE_UNKNOWN");
    case HealthStatus::Unknown: break;
    }
    return QStringLiteral("UNKNOWN");
}

// Read from the generated service class, so GrpcServer, which reports its status under this name,
// and a caller asking for it agree.
QString appServerServiceName() { return QString::fromLatin1(::vemora::appserver::v1::AppServer::service_full_name()); }

HealthStatus checkHealth(const QString& server, const QString& service, const QString& caFile, int timeoutMs)
{
    const auto channel = grpc::CreateChannel(server.toStdString(), channelCredentials(caFile, server));
    auto stub = ::grpc::health::v1::Health::NewStub(channel);
    grpc::ClientContext context;
    // An absolute moment that covers connecting as well as the reply, since creating the channel
    // does not wait for a connection.
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(timeoutMs));
    HealthCheckRequest request;
    request.set_service(service.toStdString());
    HealthCheckResponse response;
    const grpc::Status status = stub->Check(&context, request, &response);
    // Tested before ok(), which would turn this answer into an exception.
    if (status.error_code() == grpc::StatusCode::NOT_FOUND)
        return HealthStatus::ServiceUnknown;   // the server does not know that service
    if (!status.ok())
        throw AppServerError(QStringLiteral("No se pudo consultar el estado del servidor de aplicaciones %1: %2")
                                 .arg(server, QString::fromStdString(status.error_message())));
    switch (response.status()) {
    case HealthCheckResponse::SERVING: return HealthStatus::Serving;
    case HealthCheckResponse::NOT_SERVING: return HealthStatus::NotServing;
    case HealthCheckResponse::SERVICE_UNKNOWN: return HealthStatus::ServiceUnknown;
    // Also takes in numbers this build's enum lacks.
    default: return HealthStatus::Unknown;
    }
}

}   // namespace appserver::wire
