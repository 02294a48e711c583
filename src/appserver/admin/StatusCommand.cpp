#include "AdminCommands.h"
#include "GrpcServer.h"
#include "HealthCheck.h"
#include <QTextStream>

namespace appserver::admin {

const OptionSet kStatusOptions{{"server", "service", "tls-ca", "timeout-ms"}, {}};

// Prints the daemon's answer to the standard health check, as the protocol
// names it; 0 when it serves, 3 when it answers that it does not, 1 when
// it cannot be asked.
int status(const Options& o)
{
    const QString server = o.required("server");
    try {
        wire::parseListenAddress(server);
    } catch (const AppServerError&) {
        throw UsageError(QStringLiteral("Servidor no válido: %1 (use HOST:PUERTO).").arg(server));
    }
    const QString service = o.has("service") ? o.value("service") : wire::appServerServiceName();
    const QString ca = o.has("tls-ca") ? o.value("tls-ca") : qEnvironmentVariable("VEMORA_GRPC_CA");
    const int timeoutMs = o.number("timeout-ms", 5000, 1);
    const wire::HealthStatus health = wire::checkHealth(server, service, ca, timeoutMs);
    QTextStream(stdout) << wire::healthStatusName(health) << '\n';
    return health == wire::HealthStatus::Serving ? 0 : 3;
}

}   // namespace appserver::admin
