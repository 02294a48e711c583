#pragma once
#include "StoreAdmin.h"
#include <QString>
#include <QStringList>

// The password of REMOTO, the clerk of company 1 who works on a daemon over
// the network (logging in as "remoto").
inline constexpr const char* kRemotePassword = "clave remota";

// A new SQLite store at file for a daemon to serve: the demo data and
// REMOTO, granted the programs given (the editor's load asks for VNmTprot
// and VNmPinde).
inline void makeRemoteStore(const QString& file, const QStringList& programs = {})
{
    appserver::StoreAdmin admin(file);
    admin.upgrade();
    admin.addDemoData();
    admin.addUser({"REMOTO", "Usuario remoto", "A", {1}}, kRemotePassword, appserver::HashCost::Minimal);
    for (const QString& program : programs)
        admin.grantProgram("REMOTO", program);
}
