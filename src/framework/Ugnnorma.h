#pragma once
#include "StringList.h"
#include "ZIDiDuduvARExport.h"
#include <QString>

// The host framework's login context and session globals, shared by the
// host and every module loaded into the process.

// Written by a module's load, in this order.
extern ZIDIDUDUVAR_EXPORT QString gStParSrv;
extern ZIDIDUDUVAR_EXPORT QString gStParUsu;
extern ZIDIDUDUVAR_EXPORT QString gStParPas;   // the login password: never logged or shown
extern ZIDIDUDUVAR_EXPORT QString gStParEmp;
extern ZIDIDUDUVAR_EXPORT QString gStParHpv;
extern ZIDIDUDUVAR_EXPORT QString gStAliasCnx;
extern ZIDIDUDUVAR_EXPORT QString gStProtocolo;
extern ZIDIDUDUVAR_EXPORT QString gStServerGUID;
extern ZIDIDUDUVAR_EXPORT QString gStServerName;
extern ZIDIDUDUVAR_EXPORT QString gStServerGUIDNet;
extern ZIDIDUDUVAR_EXPORT QString gStServerNameNet;
extern ZIDIDUDUVAR_EXPORT QString gStPublicKeyToken;
extern ZIDIDUDUVAR_EXPORT QString gStVersionCliente;
extern ZIDIDUDUVAR_EXPORT QString gStFechaCliente;

// The extra parameters cut into entries.
extern ZIDIDUDUVAR_EXPORT TStringList* gSlParams;

// Set by the editor before the master form's creation.
extern ZIDIDUDUVAR_EXPORT QString gStNombProg;
extern ZIDIDUDUVAR_EXPORT unsigned char gByParametro;

// The logged-in user, filled by the master form's creation.
extern ZIDIDUDUVAR_EXPORT QString gStCodiUsua;
extern ZIDIDUDUVAR_EXPORT QString gStPassUsua;   // never logged or shown
extern ZIDIDUDUVAR_EXPORT QString gStCodiEmpr;
extern ZIDIDUDUVAR_EXPORT QString gStTipoUsuario;
