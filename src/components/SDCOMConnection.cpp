#include "SDCOMConnection.h"
#include "ServerCallWait.h"
#include <QWidget>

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

// The call runs where the connection says. Off this thread, it holds its own
// copies of what it sends (implicitly shared: a few counts) and references
// to the server and the session's token: this thread goes on handling
// events meanwhile, and they may change the caller's values or the
// connection.
template <typename Call>
auto SDCOMConnection::waited(Call&& call)
{
    if (!callsOffThread_)
        return call();
    return waitForServer(call);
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

void SDCOMConnection::setConnected(bool on)
{
    if (on == Connected())
        return;
    if (on) {
        if (!server_ && factory_)
            server_ = factory_();
        if (!server_)
            throw EDatabaseError(
                QStringLiteral("La conexión '%1' no tiene servidor de aplicaciones asignado").arg(objectName()));
        LoginRequest req = login_;
        req.serverGuid = serverGuid_;
        req.serverName = serverName_;
        const std::shared_ptr<IAppServer> s = server_;
        session_ = waited([&] { return s->openSession(req); });
    } else {
        const QString token = session_.token;
        session_ = Session();
        if (server_)
            server_->closeSession(token);
    }
    emit connectedChanged(Connected());
}

std::shared_ptr<IAppServer> SDCOMConnection::server()
{
    setConnected(true);
    return server_;
}

// A session the server has dropped (idle too long) is opened again once;
// the server refuses such a call before doing any of it. (server() comes
// first in the captures: it opens the session whose token follows.)
template <typename Call>
auto SDCOMConnection::withSession(Call&& call)
{
    try {
        return waited([&call, s = server(), token = session_.token] { return call(*s, token); });
    } catch (const SessionError&) {
        session_ = Session();
        emit connectedChanged(false);
        return waited([&call, s = server(), token = session_.token] { return call(*s, token); });
    }
}

DataPacket SDCOMConnection::fetch(const QString& provider, const QString& commandText, const QVector<Param>& params)
{
    return withSession([provider, commandText, params](IAppServer& s, const QString& token) {
        return s.fetch(token, provider, commandText, params);
    });
}

DataPacket SDCOMConnection::fetchFirst(const QString& provider, const QString& commandText,
                                       const QVector<Param>& params, int packetRecords)
{
    return withSession([provider, commandText, params, packetRecords](IAppServer& s, const QString& token) {
        return s.fetchFirst(token, provider, commandText, params, packetRecords);
    });
}

// A continuation belongs to the session it was opened in: no new session
// is opened for it.
DataPacket SDCOMConnection::fetchNext(const QString& continuation, int packetRecords)
{
    if (!Connected())
        throw appserver::AppServerError(
            QStringLiteral("La lectura de filas que se pide continuar ya terminó o no existe."));
    return waited([continuation, packetRecords, s = server(), token = session_.token] {
        return s->fetchNext(token, continuation, packetRecords);
    });
}

void SDCOMConnection::closeFetch(const QString& continuation)
{
    if (!Connected())
        return;
    waited([continuation, s = server(), token = session_.token] { s->closeFetch(token, continuation); });
}

ApplyResult SDCOMConnection::applyUpdates(const QString& provider, const Delta& delta)
{
    return withSession(
        [provider, delta](IAppServer& s, const QString& token) { return s.applyUpdates(token, provider, delta); });
}

QVariant SDCOMConnection::callMethod(const QString& method, QVector<MethodArg>& args)
{
    QVector<MethodArg> sent = args;
    const QVariant result =
        withSession([method, &sent](IAppServer& s, const QString& token) { return s.call(token, method, sent); });
    args = std::move(sent);
    return result;
}

SDCOMConnection* formConnection(const QWidget* control)
{
    for (const QWidget* w = control->parentWidget(); w; w = w->parentWidget()) {
        if (auto* c = w->findChild<SDCOMConnection*>(QStringLiteral("DCOMCnction"), Qt::FindDirectChildrenOnly))
            return c;
    }
    return nullptr;
}
