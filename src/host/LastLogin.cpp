/*
 * Stores the last login as named values in one QSettings group and reads it back. Reading starts
 * from a default LoginContext and replaces the protocol and company only with values that pass a
 * check.
 */
#include "LastLogin.h"
#include <QSettings>

namespace lastLogin {

namespace {

const QString kGroup = QStringLiteral("ultimo-ingreso");
const QString kName = QStringLiteral("vemora");

}   // namespace

LoginContext load()
{
    LoginContext c;
    QSettings s(QSettings::UserScope, kName, kName);
    s.beginGroup(kGroup);
    const QString protocol = s.value("protocolo").toString();
    if (protocol == QLatin1String("local") || protocol == QLatin1String("grpc"))
        c.protocol = protocol;
    c.alias = s.value("alias").toString();
    c.server = s.value("servidor").toString();
    c.user = s.value("usuario").toString();
    bool ok = false;
    const int company = s.value("empresa").toInt(&ok);
    // A missing or non-numeric entry clears ok, and 40000 converts but is out of range; in both
    // cases the company stays at its default of 1.
    if (ok && company >= 0 && company <= 32767)
        c.company = company;
    return c;
}

void save(const LoginContext& login)
{
    QSettings s(QSettings::UserScope, kName, kName);
    s.beginGroup(kGroup);
    s.setValue("protocolo", login.protocol);
    s.setValue("alias", login.alias);
    s.setValue("servidor", login.server);
    s.setValue("usuario", login.user);
    s.setValue("empresa", login.company);
}

}   // namespace lastLogin
