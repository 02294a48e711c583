#pragma once
#include "IAppServer.h"
#include <QString>
#include <memory>

// The network client of the application server for host:port, from its own
// library (GrpcClientEntry.h), opened beside this framework's library on the
// first call and kept open. A library that cannot be opened is an error
// that names it.
std::shared_ptr<appserver::IAppServer> createNetworkAppServer(const QString& server);
