#pragma once
// The functions a host calls on the VErUrora plug-in (VErUrora.so).
//
// The plain functions take their texts as component-object wide strings
// (WideString: length-prefixed UTF-16 from SysAllocString); the W functions
// take zero-terminated UTF-16 texts. On x86-64 Linux there is one calling
// convention, so the register and the stdcall conventions of the original
// exports are the same here.
//
// None of them returns an error code: errors are thrown as the platform's
// exceptions (Exception, EConvertError, ...) and reach the caller.
#include "WideString.h"
#include <QString>
#include <QtGui/qwindowdefs.h>
#include <cstdint>

#ifndef VERURORA_API
#define VERURORA_API __attribute__((visibility("default")))
#endif

// WId is Qt's window handle, an unsigned integer the size of uintptr_t:
// QWidget::find(WId) gives the widget.
static_assert(sizeof(WId) == sizeof(uintptr_t));

extern "C" {

// Takes over the login context and answers the editor window. The first
// argument is ignored; versionFecha is the client's version and date
// joined by ";".
VERURORA_API WId VOpLoadDll(int32_t ignored, WideString protocolo, WideString alias, WideString servidor,
                            WideString usuario, WideString password, WideString empresa,
                            WideString parametros, WideString versionFecha);
VERURORA_API WId VOpLoadDllW(int32_t ignored, const char16_t* protocolo, const char16_t* alias,
                             const char16_t* servidor, const char16_t* usuario, const char16_t* password,
                             const char16_t* empresa, const char16_t* parametros,
                             const char16_t* versionFecha);
// Releases the module's objects. Nothing when not loaded.
VERURORA_API void VOpUnLoadDll();

// The module's second server identity, loaded or not. The plain ones free
// the string the reference held and store a new copy the caller owns; the W
// ones store the address of a constant owned by the module.
VERURORA_API void getServerGuidNet(WideString& value);
VERURORA_API void getServerNameNet(WideString& value);
VERURORA_API void getServerPublicT(WideString& value);
VERURORA_API void getServerGuidNetW(const char16_t*& value);
VERURORA_API void getServerNameNetW(const char16_t*& value);
VERURORA_API void getServerPublicTW(const char16_t*& value);

// Resize the editor window while loaded. CambiarTamanoW converts its texts
// to integers first (EConvertError when one is not) and resizes nothing
// when either fails.
VERURORA_API void CambiarAltura(int32_t height);
VERURORA_API void CambiarTamano(int32_t width, int32_t height);
VERURORA_API void CambiarTamanoW(const QString& width, const QString& height);

} // extern "C"
