/*
 * Finds the folder of the library that holds the anchor address, opens the named file there and
 * looks the entry up in it.
 */
#include "LibraryBeside.h"
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <mutex>

void* entryOfLibraryBeside(const void* anchor, const char* file, const char* entry, QString* error)
{
    // dlerror() is the process's: one opening at a time reads its own reason.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    Dl_info info{};
    QString path = QString::fromLatin1(file);
    if (dladdr(anchor, &info) && info.dli_fname)
        path = QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath() + QLatin1Char('/') + path;
    void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    void* found = library ? dlsym(library, entry) : nullptr;
    // One test covers both failures: with no library, found is null too, and dlerror() tells the
    // latest reason.
    if (!found && error) {
        const char* reason = dlerror();
        *error = reason ? QString::fromLocal8Bit(reason) : path;
    }
    return found;
}
