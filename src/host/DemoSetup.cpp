#include "DemoSetup.h"
#include "DemoStore.h"
#include "Exceptions.h"
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <sys/stat.h>

// The demo lives in $XDG_DATA_HOME/vemora/ (~/.local/share/vemora/ by
// default), a folder only its owner may enter; the store and the password
// file are made there on first use.
DemoLogin prepareDemoLogin()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString folder = base + QStringLiteral("/vemora");
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("No se pudo crear la carpeta de la demostración %1.").arg(folder));
    ::chmod(QFile::encodeName(folder).constData(), S_IRWXU);

    const appserver::DemoCredentials c =
        appserver::ensureDemoStore(folder + QStringLiteral("/demo.sqlite"), folder + QStringLiteral("/demo.password"));
    DemoLogin login;
    login.alias = c.storeFile;
    login.user = c.user;
    login.password = c.password;
    login.company = c.company;
    return login;
}
