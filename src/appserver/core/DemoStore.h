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
// password is random, kept in passwordFile, readable by its owner only, and
// reused on later calls; it is made anew when that file is missing or the
// store is new. A symbolic link for passwordFile is refused.
APPSERVER_CORE_EXPORT DemoCredentials ensureDemoStore(const QString& storeFile, const QString& passwordFile);

// The same store, with a new random password for the demo user written to
// newPasswordFile, which must not exist (nor be a symbolic link): an existing
// file is never replaced nor read. Nothing is created when it is refused.
APPSERVER_CORE_EXPORT DemoCredentials initDemoStore(const QString& storeFile, const QString& newPasswordFile);

}   // namespace appserver
