#include "Ugnnorma.h"

QString gStParSrv;
QString gStParUsu;
QString gStParPas;
QString gStParEmp;
QString gStParHpv;
QString gStAliasCnx;
QString gStProtocolo;
QString gStServerGUID;
QString gStServerName;
QString gStServerGUIDNet;
QString gStServerNameNet;
QString gStPublicKeyToken;
QString gStVersionCliente;
QString gStFechaCliente;

TStringList* gSlParams = nullptr;

QString gStNombProg;
unsigned char gByParametro = 0;

QString gStCodiUsua;
QString gStPassUsua;
QString gStCodiEmpr;
QString gStTipoUsuario;

namespace {
// The framework keeps one parameter list at a time; a load that replaces it
// releases the earlier one, and the last one goes with the process.
struct ParamsRelease
{
    ~ParamsRelease()
    {
        delete gSlParams;
        gSlParams = nullptr;
    }
} paramsRelease;
}   // namespace
