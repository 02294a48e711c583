#pragma once
#include "VPlatformExport.h"
#include <QString>
#include <cstdint>

// The component-object wide string at the plug-in boundary: a pointer to
// UTF-16 characters, preceded by a 4-byte byte count and followed by a
// terminating zero. A null pointer is the empty text.
using WideString = char16_t*;

extern "C" {
VPLATFORM_EXPORT WideString SysAllocString(const char16_t* text);
VPLATFORM_EXPORT WideString SysAllocStringLen(const char16_t* text, uint32_t length);
VPLATFORM_EXPORT void SysFreeString(WideString s);
VPLATFORM_EXPORT uint32_t SysStringLen(const char16_t* s);
}

VPLATFORM_EXPORT QString fromWideString(const char16_t* s);
VPLATFORM_EXPORT WideString toWideString(const QString& s);
