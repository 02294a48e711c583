#pragma once
#include "StoreAdmin.h"
#include "VErUrora.h"
#include <QCoreApplication>
#include <QString>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <ostream>

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// The login the plug-in tests load with: ADMIN, of companies 1 and 3.
inline const QString kAdminUser = QStringLiteral("ADMIN");
inline const QString kAdminPassword = QStringLiteral("clave-secreta");

// A new SQLite store at file with the demo data and ADMIN, as a real login
// finds it.
inline void makeAdminStore(const QString& file)
{
    appserver::StoreAdmin admin(file);
    admin.upgrade();
    admin.addDemoData();
    admin.addUser({kAdminUser, QStringLiteral("Administrador"), QStringLiteral("A"), {1, 3}}, kAdminPassword,
                  appserver::HashCost::Minimal);
}

inline QString pluginPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/VErUrora.so"); }

// The plug-in's exports, found by their C names as a host finds them.
struct ModuleExports
{
    decltype(&VOpLoadDll) load = nullptr;
    decltype(&VOpLoadDllW) loadW = nullptr;
    decltype(&VOpUnLoadDll) unload = nullptr;
    decltype(&getServerGuidNet) guidNet = nullptr;
    decltype(&getServerNameNet) nameNet = nullptr;
    decltype(&getServerPublicT) publicT = nullptr;
    decltype(&getServerGuidNetW) guidNetW = nullptr;
    decltype(&getServerNameNetW) nameNetW = nullptr;
    decltype(&getServerPublicTW) publicTW = nullptr;
    decltype(&CambiarAltura) altura = nullptr;
    decltype(&CambiarTamano) tamano = nullptr;
    decltype(&CambiarTamanoW) tamanoW = nullptr;
};

template <class F>
void resolveExport(void* lib, const char* name, F& f)
{
    f = reinterpret_cast<F>(dlsym(lib, name));
    ASSERT_NE(f, nullptr) << name;
}

// Opens the plug-in beside the test program as a host opens it (dlopen,
// RTLD_LOCAL) and finds every export; the test fails when one is missing.
inline void openPlugin(ModuleExports& x)
{
    void* lib = dlopen(pluginPath().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    resolveExport(lib, "VOpLoadDll", x.load);
    resolveExport(lib, "VOpLoadDllW", x.loadW);
    resolveExport(lib, "VOpUnLoadDll", x.unload);
    resolveExport(lib, "getServerGuidNet", x.guidNet);
    resolveExport(lib, "getServerNameNet", x.nameNet);
    resolveExport(lib, "getServerPublicT", x.publicT);
    resolveExport(lib, "getServerGuidNetW", x.guidNetW);
    resolveExport(lib, "getServerNameNetW", x.nameNetW);
    resolveExport(lib, "getServerPublicTW", x.publicTW);
    resolveExport(lib, "CambiarAltura", x.altura);
    resolveExport(lib, "CambiarTamano", x.tamano);
    resolveExport(lib, "CambiarTamanoW", x.tamanoW);
}
