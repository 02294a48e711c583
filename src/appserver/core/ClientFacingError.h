#pragma once
#include "AppServerCoreExport.h"
#include "Database.h"

namespace appserver {

// A failure of the store as a client is told it: the store's own text
// (English, naming the server's files, sockets and databases) goes to the
// server's log, the client gets a Spanish text without it. For an error
// that holds internals; one written for clients passes as it is.
[[noreturn]] APPSERVER_CORE_EXPORT void throwClientFacing(const store::StoreError& e);
// The same, with a text of the caller's for the client.
[[noreturn]] APPSERVER_CORE_EXPORT void throwClientFacing(const store::StoreError& e, const QString& clientText);

}   // namespace appserver
