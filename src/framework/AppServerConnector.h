#pragma once
#include "IAppServer.h"
#include "ZIDiDuduvARExport.h"
#include <QString>
#include <memory>

class SDCOMConnection;

// Where the login context says the application server is.
struct AppServerLocation
{
    QString protocol;   // "local" (or empty): in this process; "grpc": over the network
    QString server;   // host:port for the network
    QString alias;   // the store: the SQLite file in process; over the network a database of the server
};

// The location and the login as the framework's globals hold them.
ZIDIDUDUVAR_EXPORT AppServerLocation appServerLocationFromLogin();
ZIDIDUDUVAR_EXPORT appserver::LoginRequest loginRequestFromLogin();

// Whether the protocol reaches the server over the network ("grpc").
ZIDIDUDUVAR_EXPORT bool isNetworkProtocol(const QString& protocol);

// Builds the server for a location: the application server core on the
// alias's SQLite file (one per file in the process), or the network client
// of the daemon at location.server (TLS and the calls' deadline as
// GrpcClientOptions::fromEnvironment reads them). Errors carry the text
// shown to the user.
ZIDIDUDUVAR_EXPORT std::shared_ptr<appserver::IAppServer> createAppServer(const AppServerLocation& location);

// Gives the connection the server of the login globals and the login; the
// server is built on the connection's first use, so that a form can be
// created before the login is complete. Calls over the network wait off the
// window's thread (SDCOMConnection::setCallsOffThread).
ZIDIDUDUVAR_EXPORT void connectToLoginAppServer(SDCOMConnection& connection);
