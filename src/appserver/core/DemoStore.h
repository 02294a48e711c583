#pragma once
#include "AppServerCoreExport.h"
#include <QString>

namespace appserver {

struct DemoCredentials
{
    QString storeFile;
    QString user;
    QString password;
    int company = 1;
};

// The demo user's code.
APPSERVER_CORE_EXPORT QString demoUserCode();

// Brings the demo store at storeFile up to date (schema, demo data, the demo
// user granted every demo company and program) and answers its login. The
// password is random, kept in passwordFile, readable by its owner only; it
// is made anew when that file is missing.
APPSERVER_CORE_EXPORT DemoCredentials ensureDemoStore(const QString& storeFile, const QString& passwordFile);

} // namespace appserver
