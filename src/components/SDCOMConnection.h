#pragma once
#include "IAppServer.h"
#include "OVemoraExport.h"
#include <QObject>
#include <functional>
#include <memory>

class QWidget;
class SDCOMConnection;

// Late-bound access to the connected server object: methods called by name,
// by-reference arguments updated in place.
class OVEMORA_EXPORT AppServerDispatch
{
public:
    explicit AppServerDispatch(SDCOMConnection* c) : c_(c) {}
    QVariant call(const QString& method, QVector<appserver::MethodArg>& args) const;
    QVariant call(const QString& method) const;   // no arguments

private:
    SDCOMConnection* c_;
};

// The connection to the application server identified by ServerGUID and
// ServerName. It knows only IAppServer: whoever sets it up (the host
// framework) gives it the concrete server and the login; it opens the
// session on first use.
class OVEMORA_EXPORT SDCOMConnection : public QObject
{
    Q_OBJECT
public:
    explicit SDCOMConnection(QObject* owner = nullptr);
    ~SDCOMConnection() override;

    QString ServerGUID() const { return serverGuid_; }
    void setServerGUID(const QString& guid) { serverGuid_ = guid; }
    QString ServerName() const { return serverName_; }
    void setServerName(const QString& name) { serverName_ = name; }

    // The server to talk to and the login to open the session with (its
    // server identity is filled from ServerGUID/ServerName at connect).
    void setAppServer(std::shared_ptr<appserver::IAppServer> server, const appserver::LoginRequest& login);
    // The same, with the server built on first use (its errors then reach
    // the operation that needed the connection).
    using ServerFactory = std::function<std::shared_ptr<appserver::IAppServer>()>;
    void setAppServerFactory(ServerFactory factory, const appserver::LoginRequest& login);

    // Whether the server's calls run off this thread, which meanwhile keeps
    // painting and shows the wait notice (waitForServer): for a server
    // across the network. An in-process one is called directly.
    void setCallsOffThread(bool on) { callsOffThread_ = on; }
    bool callsOffThread() const { return callsOffThread_; }

    bool Connected() const { return !session_.token.isEmpty(); }
    void setConnected(bool on);
    const appserver::Session& session() const { return session_; }

    AppServerDispatch AppServer() { return AppServerDispatch(this); }

    // Calls through the open session (connecting first when needed).
    appserver::DataPacket fetch(const QString& provider, const QString& commandText,
                                const QVector<appserver::Param>& params);
    // A fetch answered in parts (see IAppServer::fetchFirst).
    appserver::DataPacket fetchFirst(const QString& provider, const QString& commandText,
                                     const QVector<appserver::Param>& params, int packetRecords);
    appserver::DataPacket fetchNext(const QString& continuation, int packetRecords);
    void closeFetch(const QString& continuation);
    appserver::ApplyResult applyUpdates(const QString& provider, const appserver::Delta& delta);
    QVariant callMethod(const QString& method, QVector<appserver::MethodArg>& args);

signals:
    void connectedChanged(bool connected);

private:
    std::shared_ptr<appserver::IAppServer> server();
    template <typename Call>
    auto withSession(Call&& call);
    template <typename Call>
    auto waited(Call&& call);

    QString serverGuid_;
    QString serverName_;
    std::shared_ptr<appserver::IAppServer> server_;
    ServerFactory factory_;
    appserver::LoginRequest login_;
    appserver::Session session_;
    bool callsOffThread_ = false;
};

// The connection of the form that holds control: the "DCOMCnction" of the
// nearest enclosing widget that has one; nullptr when none has.
OVEMORA_EXPORT SDCOMConnection* formConnection(const QWidget* control);
