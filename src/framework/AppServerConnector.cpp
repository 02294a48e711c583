#include "AppServerConnector.h"
#include "Exceptions.h"
#include "AppServerCore.h"
#include "NetworkClientLibrary.h"
#include "SDCOMConnection.h"
#include "Ugnnorma.h"
#include <QFileInfo>
#include <QHash>
#include <QMutex>

using namespace appserver;

namespace {

// One core per store file: its sessions and its SQLite connection are
// shared by every form of the process.
std::shared_ptr<IAppServer> localServer(const QString& file)
{
    static QMutex mutex;
    static QHash<QString, std::weak_ptr<IAppServer>> servers;
    const QString key = QFileInfo(file).absoluteFilePath();
    QMutexLocker lock(&mutex);
    if (auto existing = servers.value(key).lock())
        return existing;
    auto created = createLocalAppServer(key);
    servers.insert(key, created);
    return created;
}

}   // namespace

AppServerLocation appServerLocationFromLogin() { return {gStProtocolo, gStParSrv, gStAliasCnx}; }

LoginRequest loginRequestFromLogin()
{
    LoginRequest login;
    login.user = gStParUsu;
    login.password = gStParPas;
    login.alias = gStAliasCnx;
    login.clientVersion = gStVersionCliente;
    return login;
}

bool isNetworkProtocol(const QString& protocol)
{
    return protocol.trimmed().compare(QLatin1String("grpc"), Qt::CaseInsensitive) == 0;
}

std::shared_ptr<IAppServer> createAppServer(const AppServerLocation& location)
{
    const QString protocol = location.protocol.trimmed().toLower();
    if (protocol.isEmpty() || protocol == QLatin1String("local")) {
        if (location.alias.trimmed().isEmpty())
            throw EDatabaseError(QStringLiteral("No se indicó la base de datos de la conexión (alias vacío)."));
        // A mistyped alias must not leave a new empty store behind.
        if (!QFileInfo(location.alias).isFile())
            throw EDatabaseError(QStringLiteral("No existe la base de datos '%1'.").arg(location.alias));
        return localServer(location.alias);
    }
    // The daemon picks the database by the login's alias (its default when
    // the alias is empty); the channel connects on the first call.
    if (protocol == QLatin1String("grpc"))
        return createNetworkAppServer(location.server);
    throw EDatabaseError(QStringLiteral("Protocolo de conexión desconocido: '%1'.").arg(location.protocol));
}

void connectToLoginAppServer(SDCOMConnection& connection)
{
    const AppServerLocation location = appServerLocationFromLogin();
    connection.setAppServerFactory([location] { return createAppServer(location); }, loginRequestFromLogin());
    connection.setCallsOffThread(isNetworkProtocol(location.protocol));
}
