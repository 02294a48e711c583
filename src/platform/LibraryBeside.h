#pragma once
#include "VPlatformExport.h"
#include <QString>

// A library opened only when something needs it, from the folder of the
// library that asks (installed or in the build tree, the project's libraries
// lie side by side): `anchor` is any function of the asking library, `file`
// the name of the one to open. It is opened by its whole path, never
// searched for, with every symbol bound at once, and never closed. Answers
// the address of `entry` in it, or null with the loader's reason in `error`.
VPLATFORM_EXPORT void* entryOfLibraryBeside(const void* anchor, const char* file, const char* entry, QString* error);
