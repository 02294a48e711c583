/*
 * Checks a login for completeness and reports the first problem found: the protocol, then the
 * alias or server that this protocol needs, then user and company.
 */
#include "LoginContext.h"
#include <QRegularExpression>

QString LoginContext::problem() const
{
    if (protocol != QLatin1String("local") && protocol != QLatin1String("grpc"))
        return QStringLiteral("Protocolo desconocido \"%1\": use local o grpc.").arg(protocol);
    if (protocol == QLatin1String("local") && alias.isEmpty())
        return QStringLiteral("Falta el alias: el archivo de la base de datos local.");
    if (protocol == QLatin1String("grpc")) {
        // The host part may hold no colon or blank. "host:50051" passes; "host:70000" matches the
        // five digits but fails the range test below.
        static const QRegularExpression hostPort(QStringLiteral("^[^:\\s]+:(\\d{1,5})$"));
        const auto m = hostPort.match(server);
        if (!m.hasMatch() || m.captured(1).toInt() < 1 || m.captured(1).toInt() > 65535)
            return QStringLiteral("El servidor debe escribirse SERVIDOR:PUERTO.");
    }
    if (user.isEmpty())
        return QStringLiteral("Falta el usuario.");
    if (company < 0 || company > 32767)
        return QStringLiteral("La empresa debe ser un número entre 0 y 32767.");
    return QString();
}

// Both macros must be string literals, since they are joined at compile time.
QString clientVersionAndDate() { return QStringLiteral(VEMORA_VERSION ";" VEMORA_BUILD_DATE); }
