#pragma once
#include <QString>
#include <QtGui/qwindowdefs.h>

// What the host hands over at load, already copied out of its strings.
struct LoadArguments
{
    QString protocolo;
    QString alias;
    QString servidor;
    QString usuario;
    QString password;   // never logged or shown
    QString empresa;
    QString parametros;
    QString versionFecha;   // the client's version and date joined by ";"
};

// Takes over the login context into the framework's globals, creates the
// module's objects and answers the editor's window. A load while loaded
// releases the earlier objects first. Texts that cannot travel (see
// loadTextsProblem) are refused with an Exception before anything changes.
WId loadModule(const LoadArguments& args);
// Releases the module's objects, the framework's shared data module last.
// Nothing while not loaded.
void unloadModule();

// The resize target is the editor of the last load; nothing while not loaded.
void changeModuleHeight(int height);
void changeModuleSize(int width, int height);
