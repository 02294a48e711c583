#include "ModuleLifecycle.h"
#include "ServerIdentity.h"
#include "Application.h"
#include "Exceptions.h"
#include "ExtraParameters.h"
#include "LoadTexts.h"
#include "StringList.h"
#include "TextUtils.h"
#include "Ugnlibre.h"
#include "Ugnnorma.h"
#include "data/DNmPinde.h"
#include "editor/UNmPInde.h"
#include "lookup/DLLUFORM.h"
#include "reports/RNmPInde.h"
#include <QPointer>

namespace {
// The editor of the last load, the one the resize exports act on.
QPointer<TFrmNmPInde> resizeTarget;
bool loaded = false;

QString fromUtf16(const char16_t* s) { return QString::fromUtf16(s); }

// The framework keeps one parameter list at a time: the one replaced here is
// released.
void cutExtraParameters()
{
    ExtraParameters parsed = parseExtraParameters(gStParHpv);
    TStringList* earlier = gSlParams;
    gSlParams = new TStringList(std::move(parsed.entries));
    delete earlier;
    gStParHpv = parsed.condition;
}

void writeServerIdentity()
{
    gStServerGUID = fromUtf16(ServerIdentity::kGuid);
    gStServerName = fromUtf16(ServerIdentity::kName);
    gStServerGUIDNet = fromUtf16(ServerIdentity::kGuidNet);
    gStServerNameNet = fromUtf16(ServerIdentity::kNameNet);
    gStPublicKeyToken = fromUtf16(ServerIdentity::kPublicKeyToken);
}

// The version is everything before the first ";", the date everything after
// it; with no ";" all of it is the version.
void splitClientVersion(const QString& versionFecha)
{
    const qsizetype sep = versionFecha.indexOf(u';');
    gStVersionCliente = sep < 0 ? versionFecha : versionFecha.left(sep);
    gStFechaCliente = sep < 0 ? QString() : versionFecha.mid(sep + 1);
}

template <class T>
void release(T*& reference)
{
    if (reference) {
        T* object = reference;
        reference = nullptr;
        Application().releaseComponent(object);
    }
}
}   // namespace

WId loadModule(const LoadArguments& a)
{
    // Refused before anything is taken over: the globals and an earlier
    // load stay as they were.
    const QString problem = loadTextsProblem(a);
    if (!problem.isEmpty())
        throw Exception(problem);
    if (loaded)
        unloadModule();

    gStParSrv = a.servidor;
    gStParUsu = a.usuario;
    gStParPas = a.password;
    gStParEmp = a.empresa;
    gStParHpv = a.parametros;
    gStAliasCnx = a.alias;

    if (!Trim(gStParHpv).isEmpty())
        cutExtraParameters();

    gStProtocolo = a.protocolo;
    writeServerIdentity();
    splitClientVersion(a.versionFecha);

    // Each one finds the earlier ones through their references while it is
    // created; a failure leaves the ones created so far in place.
    loaded = true;
    DtmGnLibre = Application().createComponent<TDtmGnLibre>();
    DtmNmPInde = Application().createComponent<TDtmNmPinde>();
    FrmNmPInde = Application().createComponent<TFrmNmPInde>();
    RptNmPInde = Application().createComponent<TRptNmPInde>();
    Captura = Application().createComponent<TCaptura>();
    resizeTarget = FrmNmPInde;

    return FrmNmPInde->winId();
}

void unloadModule()
{
    resizeTarget = nullptr;
    release(Captura);
    release(RptNmPInde);
    if (FrmNmPInde) {
        // The close handling runs; its answer does not keep the window.
        FrmNmPInde->close();
        release(FrmNmPInde);
    }
    release(DtmNmPInde);
    release(DtmGnLibre);
    loaded = false;
}

void changeModuleHeight(int height)
{
    if (resizeTarget)
        resizeTarget->CambiarAltura(height);
}

void changeModuleSize(int width, int height)
{
    if (resizeTarget)
        resizeTarget->CambiarTamano(width, height);
}
