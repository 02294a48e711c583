#pragma once
#include "AppServerTypes.h"

namespace appserver {

// The one interface through which every client path reaches the application
// server: the in-process core or the network client. Calls are synchronous;
// errors come back as AppServerError (or another Exception) carrying the
// text to show.
class APPSERVER_API_EXPORT IAppServer
{
public:
    virtual ~IAppServer();

    // Opens a session on the remote data module named by the request's
    // server identity. Wrong user or password give one and the same error.
    virtual Session openSession(const LoginRequest& request) = 0;
    virtual void closeSession(const QString& token) = 0;

    // The rows of a provider. commandText is the client's query for the
    // providers that take one (empty otherwise).
    virtual DataPacket fetch(const QString& token, const QString& provider, const QString& commandText,
                             const QVector<Param>& params) = 0;

    // The first rows of a provider, at most packetRecords of them (0 or less:
    // all, as fetch). When more remain, the packet's continuation names the
    // rest, which fetchNext reads on from, packetRecords at a time, until a
    // packet comes without one. A continuation belongs to its session; it
    // ends with its last rows, with closeFetch, with the session, or after
    // lying unused for the server's idle time. A server that reads no
    // result in parts answers every row at once.
    virtual DataPacket fetchFirst(const QString& token, const QString& provider, const QString& commandText,
                                  const QVector<Param>& params, int packetRecords);
    virtual DataPacket fetchNext(const QString& token, const QString& continuation, int packetRecords);
    virtual void closeFetch(const QString& token, const QString& continuation);

    // Applies a delta in one transaction: all of it, or nothing and an error
    // that names the row.
    virtual ApplyResult applyUpdates(const QString& token, const QString& provider, const Delta& delta) = 0;

    // Calls a method of the remote data module by name. By-reference
    // arguments are updated in place; the result is the method's own value
    // (null for a method without one).
    virtual QVariant call(const QString& token, const QString& method, QVector<MethodArg>& args) = 0;

    // SessionError when the token names no open session, as any call of it
    // would raise. A server that cannot tell before the call raises nothing:
    // the call itself checks.
    virtual void checkSession(const QString& token);
};

}   // namespace appserver
