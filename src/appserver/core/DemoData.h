#pragma once
#include "AppServerCoreExport.h"
#include <QByteArray>
#include <QString>

namespace appserver {

namespace store { class Database; }

// The demo's companies, prototypes, indemnity types (the dismissal
// indemnity of open-ended contracts), parameter records and ranges, and the
// programs it knows. Runs inside the caller's transaction.
void writeDemoData(store::Database& db);

// A small generated company logo, PNG.
APPSERVER_CORE_EXPORT QByteArray demoLogo(int company);

} // namespace appserver
