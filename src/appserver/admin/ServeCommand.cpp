#include "AdminCommands.h"
#include "GrpcServer.h"
#include "LockOrderChecks.h"
#include "LogTimeStamp.h"
#include "PasswordCheckProcess.h"
#include "PgAppServer.h"
#include <QCoreApplication>
#include "ServeConfig.h"
#include "StoreUri.h"
#include <QDebug>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTextStream>
#include <csignal>
#include <malloc.h>
#include <pthread.h>

namespace appserver::admin {

const OptionSet kServeOptions{{"config", "store", "listen", "tls-cert", "tls-key", "max-calls", "max-queued",
                               "max-message-bytes", "call-time-limit-ms", "query-store", "max-connections",
                               "max-connections-per-peer", "session-idle-seconds", "max-result-bytes", "log-level"},
                              {"insecure"}};

// The helper processes of serve's password checks, on descriptor 3; not
// for a person to run.
const OptionSet kCheckPasswordsOptions{{}, {}};

int checkPasswords(const Options&) { return PasswordCheckProcess::serve(3); }

namespace {

// The daemon's own events (start, signals, configuration, stop): shown at
// every log level, which chooses only among the lines of the calls.
Q_LOGGING_CATEGORY(lcServe, "vemora.appserver", QtInfoMsg)

// The bounds of the calls, which a SIGHUP may change.
wire::ServiceLimits callLimits(const Options& o)
{
    wire::ServiceLimits limits;
    limits.maxCallsRunning = o.number("max-calls", limits.maxCallsRunning, 1);
    limits.maxCallsWaiting = o.number("max-queued", limits.maxCallsWaiting, 0);
    limits.callTimeLimitMs = o.number("call-time-limit-ms", limits.callTimeLimitMs, 1);
    return limits;
}

// The filter rules of a log level: the daemon's lines at that level and
// above, its own events always; Qt's own debug lines stay off.
QString logRules(const QString& level)
{
    QString rules;
    if (level == QLatin1String("debug"))
        rules = QStringLiteral("*.debug=false\nvemora.*.debug=true\ndefault.debug=true");
    else if (level == QLatin1String("info"))
        rules = QStringLiteral("*.debug=false");
    else if (level == QLatin1String("warning"))
        rules = QStringLiteral("*.debug=false\n*.info=false");
    else if (level == QLatin1String("error"))
        rules = QStringLiteral("*.debug=false\n*.info=false\n*.warning=false");
    else
        throw UsageError(
            QStringLiteral("Nivel de registro desconocido: %1 (use debug, info, warning o error).").arg(level));
    return rules + QStringLiteral("\nvemora.appserver.info=true\nvemora.appserver.warning=true");
}

QString logLevel(const Options& o)
{
    const QString level = o.value("log-level", QStringLiteral("info")).trimmed().toLower();
    logRules(level);   // an unknown level is refused before anything changes
    return level;
}

QString describe(const wire::ServiceLimits& limits, const QString& level)
{
    return QStringLiteral("max-calls=%1 max-queued=%2 call-time-limit-ms=%3 log-level=%4")
        .arg(limits.maxCallsRunning)
        .arg(limits.maxCallsWaiting)
        .arg(limits.callTimeLimitMs)
        .arg(level);
}

// The file the configuration came from, for the log.
QString configUsed(const Options& commandLine)
{
    const QString path = commandLine.value("config", QString::fromLatin1(kDefaultServeConfig));
    return QFileInfo(path).isFile() ? path : QStringLiteral("ninguna");
}

// SIGHUP: the limits of the calls and the log level read again from the
// configuration, under the same command line. A file that no longer reads
// leaves everything as it was.
void reload(const Options& commandLine, wire::GrpcServer& server)
{
    try {
        const Options o = withServeConfig(commandLine, kServeOptions);
        const wire::ServiceLimits limits = callLimits(o);
        const QString level = logLevel(o);
        server.setLimits(limits);
        QLoggingCategory::setFilterRules(logRules(level));
        qCInfo(lcServe).noquote()
            << QStringLiteral("SIGHUP: configuración leída de nuevo: %1").arg(describe(limits, level));
    } catch (const Exception& e) {
        qCWarning(lcServe).noquote() << QStringLiteral("SIGHUP: la configuración no se aplicó (%1); siguen los valores "
                                                       "anteriores.")
                                            .arg(e.message().simplified());
    }
}

// Under a budget of address space (prlimit --as, a unit's LimitAS) what is
// reserved counts, not what is used: glibc's malloc reserves 64 MB for each
// of up to eight arenas a core, and each of gRPC's threads (a few hundred
// under load) 8 MB of stack. A few arenas and 4 MB stacks leave the budget
// to the calls; past it a thread could not be started and the server would
// stop answering.
void reserveLessAddressSpace()
{
    mallopt(M_ARENA_MAX, 8);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) == 0) {
        pthread_attr_setstacksize(&attr, 4 * 1024 * 1024);
        pthread_setattr_default_np(&attr);
        pthread_attr_destroy(&attr);
    }
}

}   // namespace

// Serves the store over gRPC until SIGTERM or SIGINT, then lets the calls
// running finish (within a grace period) and takes no new ones; SIGHUP
// reads the configuration's limits and log level again. The signals are
// blocked before any thread starts, so that only the wait below takes them.
int serve(const Options& commandLine)
{
    reserveLessAddressSpace();
    const Options o = withServeConfig(commandLine, kServeOptions);
    const StoreUri store(o.required("store"));
    if (!store.isPostgres() && o.has("query-store"))
        throw UsageError(QStringLiteral("--query-store solo va con un almacén postgresql://."));
    wire::ServeOptions so;
    so.listen = o.required("listen");
    so.tlsCertFile = o.value("tls-cert");
    so.tlsKeyFile = o.value("tls-key");
    so.insecure = o.flag("insecure");
    so.limits = callLimits(o);
    so.maxReceiveBytes = o.number("max-message-bytes", so.maxReceiveBytes, 1024);
    so.connections.maxConnections = o.number("max-connections", so.connections.maxConnections, 1);
    so.connections.maxPerPeer = o.number("max-connections-per-peer", so.connections.maxPerPeer, 1);
    ServerOptions core;
    core.idleTimeoutSeconds = o.number("session-idle-seconds", core.idleTimeoutSeconds, 1);
    core.maxResultBytes = o.number("max-result-bytes", int(core.maxResultBytes), 1024);
    core.clientQueryTimeLimitMs = std::min(core.clientQueryTimeLimitMs, so.limits.callTimeLimitMs);
    // A call running may need two: one of its own and its session's query.
    core.maxStoreConnections = 2 * so.limits.maxCallsRunning;
    // argon2id's memory outside the daemon: see PasswordCheckProcess.
    const auto checks = std::make_shared<PasswordCheckProcess>(QCoreApplication::applicationFilePath(),
                                                               QStringList{QStringLiteral("check-passwords")});
    core.checkPassword = [checks](const QString& hash, const QString& password) {
        return checks->check(hash, password);
    };
    const QString level = logLevel(o);
    store.requireExists();

    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGINT);
    sigaddset(&handled, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);

    installServeLogHandler();
    QLoggingCategory::setFilterRules(logRules(level));
    if (store.isPostgres())
        for (const QString& w : store::pg::loginWarnings(store.text(), o.value("query-store")))
            qCWarning(lcServe).noquote() << w;
    wire::quietLockOrderChecks();
    wire::GrpcServer server(store.appServer(core, o.value("query-store")), so);
    const QString host =
        server.host().contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(server.host()) : server.host();
    QTextStream(stdout) << QStringLiteral("escuchando en %1:%2").arg(host).arg(server.port()) << Qt::endl;
    qCInfo(lcServe).noquote() << QStringLiteral("En servicio: %1; configuración: %2")
                                     .arg(describe(so.limits, level), configUsed(commandLine));

    int signal = 0;
    for (;;) {
        if (sigwait(&handled, &signal) != 0)
            continue;
        if (signal != SIGHUP)
            break;
        reload(commandLine, server);
    }
    qCInfo(lcServe).noquote() << QStringLiteral("Señal %1 recibida: se terminan las peticiones en curso.").arg(signal);
    server.shutdown(std::chrono::seconds(10));
    qCInfo(lcServe).noquote() << QStringLiteral("Servidor detenido.");
    return 0;
}

}   // namespace appserver::admin
