/*
 * Both overloads end in the two-argument one, which logs a warning and then throws an
 * AppServerError built from the client text alone.
 */
#include "ClientFacingError.h"
#include "LogText.h"
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAppServerStore, "vemora.appserver.store", QtInfoMsg)

namespace appserver {

void throwClientFacing(const store::StoreError& e)
{
    throwClientFacing(e, QStringLiteral("Error de la base de datos del servidor de aplicaciones; el detalle quedó en "
                                        "el registro del servidor."));
}

void throwClientFacing(const store::StoreError& e, const QString& clientText)
{
    // Logged before the throw, because the new error carries nothing of e.
    qCWarning(lcAppServerStore).noquote() << logField(e.message());
    throw AppServerError(clientText);
}

}   // namespace appserver
