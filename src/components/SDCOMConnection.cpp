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

void SDCOMConnection::setAppServer(std::shared_ptr<IAppServer> server, const LoginRequest& login)
{
    setConnected(false);
    server_ = std::move(server);
    login_ = login;
}

void SDCOMConnection::setConnected(bool on)
{
    if (on == Connected())
        return;
    if (on) {
        if (!server_)
            throw EDatabaseError(QStringLiteral("La conexión '%1' no tiene servidor de aplicaciones asignado")
                                     .arg(objectName()));
        LoginRequest req = login_;
        req.serverGuid = serverGuid_;
        req.serverName = serverName_;
        session_ = server_->openSession(req);
    } else {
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

DataPacket SDCOMConnection::fetch(const QString& provider, const QString& commandText,
                                  const QVector<Param>& params)
{
    IAppServer& s = server();
    return s.fetch(session_.token, provider, commandText, params);
}

ApplyResult SDCOMConnection::applyUpdates(const QString& provider, const Delta& delta)
{
    IAppServer& s = server();
    return s.applyUpdates(session_.token, provider, delta);
}

QVariant SDCOMConnection::callMethod(const QString& method, QVector<MethodArg>& args)
{
    IAppServer& s = server();
    return s.call(session_.token, method, args);
}
