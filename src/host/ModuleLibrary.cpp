#include "ModuleLibrary.h"
#include "Exceptions.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <dlfcn.h>

namespace {
template <class F>
F resolve(void* handle, const char* name)
{
    auto f = reinterpret_cast<F>(dlsym(handle, name));
    if (!f)
        throw Exception(QStringLiteral("El módulo no exporta %1.").arg(QLatin1String(name)));
    return f;
}

// The host's wide strings for one call; the module copies what it keeps.
class WideArgs
{
public:
    explicit WideArgs(const QStringList& texts)
    {
        for (const QString& t : texts)
            strings_.push_back(toWideString(t));
    }
    // Wiped before they are freed: one of them is the password, and freed
    // memory keeps its bytes.
    ~WideArgs()
    {
        for (WideString s : strings_) {
            if (s)
                explicit_bzero(s, SysStringLen(s) * sizeof(char16_t));
            SysFreeString(s);
        }
    }
    WideString operator[](int i) const { return strings_[size_t(i)]; }

private:
    std::vector<WideString> strings_;
};
}   // namespace

ModuleLibrary::ModuleLibrary(const QString& path)
{
    handle_ = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        throw Exception(
            QStringLiteral("No se puede cargar el módulo %1: %2").arg(path, QString::fromLocal8Bit(dlerror())));
    try {
        load_ = resolve<decltype(load_)>(handle_, "VOpLoadDll");
        unload_ = resolve<decltype(unload_)>(handle_, "VOpUnLoadDll");
        resize_ = resolve<decltype(resize_)>(handle_, "CambiarTamano");
    } catch (...) {
        dlclose(handle_);
        throw;
    }
}

ModuleLibrary::~ModuleLibrary()
{
    if (loaded_)
        unload();
    // The module's classes stay registered with Qt (meta-objects, widgets
    // that Qt may still reference while the process ends): it stays mapped.
}

QString ModuleLibrary::besideExecutable()
{
    // In the build folder the module is beside the program; installed, it
    // is in lib/vemora/ of the same prefix.
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString beside = bin.filePath(QStringLiteral("VErUrora.so"));
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(bin.filePath(QStringLiteral("../lib/vemora/VErUrora.so")));
}

WId ModuleLibrary::load(const LoginContext& c)
{
    const WideArgs a({c.protocol, c.alias, c.server, c.user, c.password, QString::number(c.company), c.params,
                      clientVersionAndDate()});
    loaded_ = true;
    try {
        return load_(0, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    } catch (...) {
        // A refused load leaves the objects created before the failure: they
        // go now, so that a second attempt, or the exit, starts from nothing.
        unload();
        throw;
    }
}

void ModuleLibrary::unload()
{
    loaded_ = false;
    unload_();
}

void ModuleLibrary::resize(int width, int height)
{
    if (loaded_)
        resize_(width, height);
}
