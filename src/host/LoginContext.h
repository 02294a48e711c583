#pragma once
#include <QString>
#include <QStringList>

// The login a host hands to the module at load.
struct LoginContext
{
    QString protocol = QStringLiteral("local");   // local or grpc
    QString alias;   // local: the SQLite file
    QString server;   // grpc: HOST:PORT
    QString user;
    QString password;   // never logged or shown
    int company = 1;
    QString params;   // extra parameters, as typed

    // Empty when usable, otherwise the reason (Spanish, for the user).
    QString problem() const;
};

// The host's version and its build date joined by ";", the load's last
// argument.
QString clientVersionAndDate();
