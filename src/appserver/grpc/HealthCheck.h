#pragma once
#include <QString>

namespace appserver::wire {

// The answer of the standard gRPC health check (grpc.health.v1).
enum class HealthStatus { Unknown, Serving, NotServing, ServiceUnknown };

// The protocol's own name of the status: "SERVING", "NOT_SERVING", ...
QString healthStatusName(HealthStatus status);

// The name under which the daemon reports its application-server service;
// the empty name stands for the whole server.
QString appServerServiceName();

// Asks the daemon at server (HOST:PORT) how service is, within timeoutMs,
// over TLS when caFile names the certificate authority. AppServerError,
// naming the server and gRPC's reason, when no answer comes.
HealthStatus checkHealth(const QString& server, const QString& service, const QString& caFile, int timeoutMs);

}   // namespace appserver::wire
