#pragma once
#include "AppServerCoreExport.h"
#include <QByteArray>
#include <QList>
#include <QString>

namespace appserver {

namespace store {
class Database;
}
struct Program;

// The demo's companies, prototypes, indemnity types (the dismissal
// indemnity of open-ended contracts), parameter records and ranges. Runs
// inside the caller's transaction.
void writeDemoData(store::Database& db);

// The programs the module knows: its own, and the prototype program whose
// path the credentials method answers.
QList<Program> modulePrograms();

// A small generated company logo, PNG.
APPSERVER_CORE_EXPORT QByteArray demoLogo(int company);

}   // namespace appserver
