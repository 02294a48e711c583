/*
 * Carries provider fetches, updates and named calls to the application server over one session.
 * The session token is the shared state: it is empty while disconnected, and each request to the
 * server passes it along. Requests go through server(), which connects on demand, and those that
 * can stand alone also go through withSession(), which replaces a dropped session and repeats the
 * call. Reads continued in parts are tied to the session that began them and get no such repeat.
 */
#include "SDCOMConnection.h"

using namespace appserver;

QVariant AppServerDispatch::call(const QString& method, QVector<MethodArg>& args) const
{
    return c_->callMethod(method, args);
}

QVariant AppServerDispatch::call(const QString& method) const
{
    QVector<MethodArg> none;
    return c_->callMethod(method, none);
}

SDCOMConnection::SDCOMConnection(QObject* owner) : QObject(owner) {}

SDCOMConnection::~SDCOMConnection()
{
    if (server_ && Connected()) {
        try {
            server_->closeSession(session_.token);
        } catch (...) {
            // The server may already be gone at shutdown; the session expires there.
        }
    }
}

// The old session is closed while server_ still points to the server that opened it; swapping
// first would send its token to the new one. Clearing the factory leaves the given server as the
// only source.
void SDCOMConnection::setAppServer(std::shared_ptr<IAppServer> server, const LoginRequest& login)
{
    setConnected(false);
    server_ = std::move(server);
    factory_ = nullptr;
    login_ = login;
}

void SDCOMConnection::setAppServerFactory(ServerFactory factory, const LoginRequest& login)
{
    setConnected(false);
    server_.reset();
    factory_ = std::move(factory);
    login_ = login;
}

// Does nothing when the state already matches, so connectedChanged is not repeated. A server built
// by the factory is kept after disconnecting and used again by the next connect. If openSession
// throws, session_ stays empty and the connection still counts as disconnected.
void SDCOMConnection::setConnected(bool on)
{
    if (on == Connected())
        return;
    if (on) {
        if (!server_ && factory_)
            server_ = factory_();
        if (!server_)
            throw EDatabaseError(QStringLiteral("La conexión '%1' no tiene servidor de aplicaciones asignado")
                                     .arg(objectName()));
        LoginRequest req = login_;
        req.serverGuid = serverGuid_;
        req.serverName = serverName_;
        session_ = server_->openSession(req);
    } else {
        // The token is copied because session_ is cleared before the server is told: even if
        // closeSession throws, Connected() already answers false.
        const QString token = session_.token;
        session_ = Session();
        if (server_)
            server_->closeSession(token);
    }
    emit connectedChanged(Connected());
}

IAppServer& SDCOMConnection::server()
{
    setConnected(true);
    return *server_;
}

// A session the server has dropped (idle too long) is opened again once;
// the server refuses such a call before doing any of it.
template <typename Call>
auto SDCOMConnection::withSession(Call&& call)
{
    // The call can run twice, so it must read session_.token when it runs, not beforehand; the
    // lambdas passed here do, and the second run sends the new token. A SessionError from that
    // second run reaches the caller.
    IAppServer& s = server();
    try {
        return call(s);
    } catch (const SessionError&) {
        session_ = Session();
        emit connectedChanged(false);
        IAppServer& again = server();
        return call(again);
    }
}

DataPacket SDCOMConnection::fetch(const QString& provider, const QString& commandText,
                                  const QVector<Param>& params)
{
    return withSession([&](IAppServer& s) { return s.fetch(session_.token, provider, commandText, params); });
}

DataPacket SDCOMConnection::fetchFirst(const QString& provider, const QString& commandText,
                                       const QVector<Param>& params, int packetRecords)
{
    return withSession(
        [&](IAppServer& s) { return s.fetchFirst(session_.token, provider, commandText, params, packetRecords); });
}

// A continuation belongs to the session it was opened in: no new session
// is opened for it.
DataPacket SDCOMConnection::fetchNext(const QString& continuation, int packetRecords)
{
    // Checked first because server() would otherwise connect and send the continuation under a new
    // session.
    if (!Connected())
        throw appserver::AppServerError(
            QStringLiteral("La lectura de filas que se pide continuar ya terminó o no existe."));
    return server().fetchNext(session_.token, continuation, packetRecords);
}

void SDCOMConnection::closeFetch(const QString& continuation)
{
    if (Connected())
        server().closeFetch(session_.token, continuation);
}

ApplyResult SDCOMConnection::applyUpdates(const QString& provider, const Delta& delta)
{
    return withSession([&](IAppServer& s) { return s.applyUpdates(session_.token, provider, delta); });
}

QVariant SDCOMConnection::callMethod(const QString& method, QVector<MethodArg>& args)
{
    return withSession([&](IAppServer& s) { return s.call(session_.token, method, args); });
}
