/*
 * Fills an SQLite file for the tests: upgrades the store, runs the seed script, adds one user,
 * then writes that user's credentials into login and returns an in-process server on the same
 * file. The user and password texts must match in both places.
 */
#include "ParameterSeed.h"
#include "AppServerCore.h"
#include "StoreAdmin.h"
#include "TempDir.h"
#include <QFile>

using namespace appserver;

std::shared_ptr<IAppServer> makeSeededServer(const QString& sqliteFile, LoginRequest& login)
{
    {
        // The inner block ends admin's life before the server is created on the same file.
        StoreAdmin admin(sqliteFile);
        admin.upgrade();
        QFile seed(fixturePath(QStringLiteral("parameter_data_seed.sql")));
        if (!seed.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("No se encontró el archivo de datos de prueba ") + seed.fileName());
        admin.runScript(QString::fromUtf8(seed.readAll()));
        // A test-only password, hashed at the cheapest cost to stay fast.
        admin.addUser({QStringLiteral("DEMO"), QStringLiteral("Usuario de pruebas"), QStringLiteral("A"), {1, 2, 3, 4}},
                      QStringLiteral("clave de pruebas"), HashCost::Minimal);
    }
    login = LoginRequest();
    login.user = QStringLiteral("DEMO");
    login.password = QStringLiteral("clave de pruebas");
    login.alias = QStringLiteral("DBVemora");
    login.clientVersion = QStringLiteral("1.0.0");
    return createLocalAppServer(sqliteFile);
}
