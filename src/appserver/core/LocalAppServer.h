#pragma once
#include "AppServerCoreExport.h"
#include "IAppServer.h"
#include <functional>
#include <memory>

namespace appserver {

struct ServerOptions
{
    int idleTimeoutSeconds = 30 * 60;       // a session unused this long is closed
    int maxClientRows = 1000000;            // rows a client's own query may return
    // How long a client's own query may run; the server answers one call at
    // a time, so an endless query would hold up every session.
    int clientQueryTimeLimitMs = 30000;
    // Failed logins of one user before each further attempt must wait; the
    // wait doubles with each failure from there, up to the cap.
    int failuresBeforeDelay = 3;
    int firstDelayMs = 1000;
    int maxDelayMs = 60000;
    // Milliseconds of a steady clock; tests give their own.
    std::function<qint64()> clock;
};

// The application server core running in this process on an SQLite file
// (created and upgraded to the current schema when needed).
APPSERVER_CORE_EXPORT std::shared_ptr<IAppServer> createLocalAppServer(const QString& sqliteFile,
                                                                       const ServerOptions& options = {});

} // namespace appserver
