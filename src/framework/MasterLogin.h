#pragma once
#include "ZIDiDuduvARExport.h"
#include <QString>
#include <QVector>

class SClientDataSet;
class SDCOMConnection;

struct GrantedCompany
{
    int code = 0;
    QString name;
};

// The login as the master form's creation completes it.
struct MasterLogin
{
    QVector<GrantedCompany> companies;   // the user's, in code order
    int company = 0;   // the login company, one of them
};

// Opens the connection's session with the login globals (a missing store,
// an unknown user or a wrong password raise the server's error), reads the
// user's companies through userCompanies, and checks that the login company
// gStParEmp is one of them: "El usuario X no tiene acceso a la empresa N."
// otherwise, "La empresa N no existe." for a code no company has, "El
// usuario X no tiene acceso a ninguna empresa." for a user granted none
// (the session is closed again). On success fills gStCodiUsua,
// gStPassUsua, gStCodiEmpr and gStTipoUsuario and sets the application's
// Tag to the login company.
ZIDIDUDUVAR_EXPORT MasterLogin openMasterLogin(SDCOMConnection& connection, SClientDataSet& userCompanies);
