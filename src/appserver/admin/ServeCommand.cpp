#include "AdminCommands.h"
#include "GrpcServer.h"
#include "StoreUri.h"
#include <QDebug>
#include <QTextStream>
#include <csignal>
#include <pthread.h>

namespace appserver::admin {

const OptionSet kServeOptions{{"store", "listen", "tls-cert", "tls-key", "max-calls", "max-queued",
                               "max-message-bytes", "call-time-limit-ms", "query-store", "max-connections",
                               "max-connections-per-peer"},
                              {"insecure"}};

// Serves the store over gRPC until SIGTERM or SIGINT, then lets the calls
// running finish (within a grace period) and takes no new ones. The signals
// are blocked before any thread starts, so that only the wait below takes
// them.
int serve(const Options& o)
{
    const StoreUri store(o.required("store"));
    if (!store.isPostgres() && o.has("query-store"))
        throw UsageError(QStringLiteral("--query-store solo va con un almacén postgresql://."));
    wire::ServeOptions so;
    so.listen = o.required("listen");
    so.tlsCertFile = o.value("tls-cert");
    so.tlsKeyFile = o.value("tls-key");
    so.insecure = o.flag("insecure");
    so.limits.maxCallsRunning = o.number("max-calls", so.limits.maxCallsRunning, 1);
    so.limits.maxCallsWaiting = o.number("max-queued", so.limits.maxCallsWaiting, 0);
    so.limits.callTimeLimitMs = o.number("call-time-limit-ms", so.limits.callTimeLimitMs, 1);
    so.maxReceiveBytes = o.number("max-message-bytes", so.maxReceiveBytes, 1024);
    so.connections.maxConnections = o.number("max-connections", so.connections.maxConnections, 1);
    so.connections.maxPerPeer = o.number("max-connections-per-peer", so.connections.maxPerPeer, 1);
    store.requireExists();

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    ServerOptions core;
    core.clientQueryTimeLimitMs = std::min(core.clientQueryTimeLimitMs, so.limits.callTimeLimitMs);
    // A call running may need two: one of its own and its session's query.
    core.maxStoreConnections = 2 * so.limits.maxCallsRunning;
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-ddThh:mm:ss.zzz} %{category}: %{message}"));
    wire::GrpcServer server(store.appServer(core, o.value("query-store")), so);
    const QString host = server.host().contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(server.host()) : server.host();
    QTextStream(stdout) << QStringLiteral("escuchando en %1:%2").arg(host).arg(server.port()) << Qt::endl;

    int signal = 0;
    while (sigwait(&stop, &signal) != 0) {
    }
    qInfo().noquote() << QStringLiteral("Señal %1 recibida: se terminan las peticiones en curso.").arg(signal);
    server.shutdown(std::chrono::seconds(10));
    qInfo().noquote() << QStringLiteral("Servidor detenido.");
    return 0;
}

} // namespace appserver::admin
