#pragma once
#include "AppServerCoreExport.h"
#include "AppServerTypes.h"

namespace appserver {

// What every store's client-query guard says and checks alike.

// "Consulta rechazada: " and the reason.
APPSERVER_CORE_EXPORT QString clientQueryRefusal(const QString& why);
// Before anything reads the text: a huge one costs the parser time and
// memory far beyond the time limit; and a query starts with SELECT, WITH or
// VALUES, so that a write gets the same answer as on any store.
APPSERVER_CORE_EXPORT void checkClientQueryText(const QString& text, int maxTextBytes);
// The error of a query stopped at its time limit.
APPSERVER_CORE_EXPORT QString clientQueryTimeText(int timeLimitMs);
// The error of a text the database could not compile or run (a name or
// the syntax), whose own English detail goes to the server's log.
APPSERVER_CORE_EXPORT QString clientQueryInvalidText();

}   // namespace appserver
