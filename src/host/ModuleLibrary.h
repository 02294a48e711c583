#pragma once
#include "LoginContext.h"
#include "VErUrora.h"
#include <QString>

// The plug-in opened with dlopen and its exports, as the host uses them.
class ModuleLibrary
{
public:
    // Opens the plug-in at path; Exception when it or an export is missing.
    explicit ModuleLibrary(const QString& path);
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // The plug-in beside the executable, or where the install puts it.
    static QString besideExecutable();

    // The editor's window; the module's error when it refuses the login,
    // with nothing of the attempt left loaded.
    WId load(const LoginContext& login);
    void unload();
    bool loaded() const { return loaded_; }
    void resize(int width, int height);

private:
    void* handle_ = nullptr;
    decltype(&VOpLoadDll) load_ = nullptr;
    decltype(&VOpUnLoadDll) unload_ = nullptr;
    decltype(&CambiarTamano) resize_ = nullptr;
    bool loaded_ = false;
};
