/*
 * Chooses plain text or TLS for a client's channel by whether a CA file is named, and raises an
 * error naming file, server and cause if it cannot be opened.
 */
#include "ChannelCredentials.h"
#include "AppServerTypes.h"
#include <QFile>

namespace appserver::wire {

std::shared_ptr<grpc::ChannelCredentials> channelCredentials(const QString& caFile, const QString& server)
{
    if (caFile.isEmpty())
        return grpc::InsecureChannelCredentials();
    QFile ca(caFile);
    if (!ca.open(QIODevice::ReadOnly))
        throw AppServerError(QStringLiteral("No se pudo leer la autoridad de certificación '%1' para conectar con "
                                            "el servidor de aplicaciones %2: %3.")
                                 .arg(caFile, server, ca.errorString()));
    grpc::SslCredentialsOptions ssl;
    // Only the roots are set, so the client presents no certificate of its own.
    ssl.pem_root_certs = ca.readAll().toStdString();
    return grpc::SslCredentials(ssl);
}

}   // namespace appserver::wire
