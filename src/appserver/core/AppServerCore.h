#pragma once
#include "AppServerCoreExport.h"
#include "IAppServer.h"
#include <functional>
#include <memory>

namespace appserver {

struct ServerOptions
{
    int idleTimeoutSeconds = 30 * 60;   // a session unused this long is closed
    int maxSessionsPerUser = 8;   // sessions one user may have open at once
    int maxClientRows = 1000000;   // rows a client's own query may return
    // Bytes of rows a provider's own query answers at once, counted as a
    // client query's result is (what the packet would hold as values): a
    // fetch of more, or a part of more, is refused and told to read in
    // parts. A company's 1 000 000 ranges count about 390 MB. 0: no limit.
    qint64 maxResultBytes = qint64(512) * 1024 * 1024;
    int fetchIdleSeconds = 5 * 60;   // a result read in parts, left unread this long, is closed
    int maxOpenFetchesPerSession = 16;   // results of one session read in parts at once
    // How long a client's own query may run; it runs on the session's own
    // connection, so it holds up no other session, but it holds that one.
    int clientQueryTimeLimitMs = 30000;
    // Failed logins of one user before each further attempt must wait; the
    // wait doubles with each failure from there, up to the cap.
    int failuresBeforeDelay = 3;
    int firstDelayMs = 1000;
    int maxDelayMs = 60000;
    // Each password check takes tens of megabytes for a moment: at most
    // this many run at once. A login waits this long for its turn (and as
    // long again for attempts of the same user already running, past the
    // free ones), then is refused as busy without counting as a failure.
    int maxConcurrentPasswordChecks = 4;
    int passwordCheckWaitMs = 5000;
    // Connections open to the store at once, those kept idle and those of
    // the sessions' own queries included; one session holds at most its
    // share (0: a quarter). A call that finds none free waits for one within
    // its deadline, then is refused as busy.
    int maxStoreConnections = 64;
    int maxStoreConnectionsPerSession = 0;
    // Milliseconds of a steady clock; tests give their own.
    std::function<qint64()> clock;
    // Checks a password against its stored hash (verifyPassword unless
    // given); tests count the checks with their own.
    std::function<bool(const QString& hash, const QString& password)> checkPassword;
};

class StoreBackend;

// The application server core running in this process on an SQLite file
// (created and upgraded to the current schema when needed).
APPSERVER_CORE_EXPORT std::shared_ptr<IAppServer> createLocalAppServer(const QString& sqliteFile,
                                                                       const ServerOptions& options = {});

// The same core on any store.
APPSERVER_CORE_EXPORT std::shared_ptr<IAppServer> createAppServer(std::shared_ptr<StoreBackend> store,
                                                                  const ServerOptions& options = {});

}   // namespace appserver
