// The plug-in's exported functions: the boundary with the host.
#include "VErUrora.h"
#include "ModuleLifecycle.h"
#include "ServerIdentity.h"
#include "TextUtils.h"

namespace {
// A null pointer becomes a null QString, so the host may leave out a text. Otherwise the copy runs
// up to the first zero character.
QString text(const char16_t* zeroTerminated) { return zeroTerminated ? QString::fromUtf16(zeroTerminated) : QString(); }

void replaceWith(WideString& value, const char16_t* constant)
{
    // The old value is freed first, so on entry it must be a BSTR or null. SysFreeString does
    // nothing for null. Afterwards the caller holds a fresh BSTR and has to free it.
    SysFreeString(value);
    value = SysAllocString(constant);
}
}   // namespace

extern "C" {

WId VOpLoadDll(int32_t, WideString protocolo, WideString alias, WideString servidor, WideString usuario,
               WideString password, WideString empresa, WideString parametros, WideString versionFecha)
{
    // The fields are filled by position and are all QString, so two swapped arguments would still
    // compile. Keep this order equal to that of LoadArguments. The leading int32_t is not used.
    return loadModule({fromWideString(protocolo), fromWideString(alias), fromWideString(servidor),
                       fromWideString(usuario), fromWideString(password), fromWideString(empresa),
                       fromWideString(parametros), fromWideString(versionFecha)});
}

WId VOpLoadDllW(int32_t, const char16_t* protocolo, const char16_t* alias, const char16_t* servidor,
                const char16_t* usuario, const char16_t* password, const char16_t* empresa, const char16_t* parametros,
                const char16_t* versionFecha)
{
    return loadModule({text(protocolo), text(alias), text(servidor), text(usuario), text(password), text(empresa),
                       text(parametros), text(versionFecha)});
}

void VOpUnLoadDll() { unloadModule(); }

void getServerGuidNet(WideString& value) { replaceWith(value, ServerIdentity::kGuidNet); }
void getServerNameNet(WideString& value) { replaceWith(value, ServerIdentity::kNameNet); }
void getServerPublicT(WideString& value) { replaceWith(value, ServerIdentity::kPublicKeyToken); }

// The W forms hand out the constant's own address instead of a copy. The caller must not free it
// or use it once the library is unloaded.
void getServerGuidNetW(const char16_t*& value) { value = ServerIdentity::kGuidNet; }
void getServerNameNetW(const char16_t*& value) { value = ServerIdentity::kNameNet; }
void getServerPublicTW(const char16_t*& value) { value = ServerIdentity::kPublicKeyToken; }

void CambiarAltura(int32_t height) { changeModuleHeight(height); }

void CambiarTamano(int32_t width, int32_t height) { changeModuleSize(width, height); }

void CambiarTamanoW(const QString& width, const QString& height)
{
    // Both texts are converted before the resize, so a conversion that throws leaves the window at
    // its old size.
    const int w = StrToInt(width);
    const int h = StrToInt(height);
    CambiarTamano(w, h);
}

}   // extern "C"
