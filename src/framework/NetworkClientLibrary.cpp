#include "NetworkClientLibrary.h"
#include "Exceptions.h"
#include "GrpcClientEntry.h"
#include <QFileInfo>
#include <QMutex>
#include <dlfcn.h>

using namespace appserver;

namespace {

// Where this library was loaded from: installed or in the build tree, the
// client library lies beside it.
QString besideThisLibrary(const char* name)
{
    Dl_info info {};
    if (!dladdr(reinterpret_cast<const void*>(&createNetworkAppServer), &info) || !info.dli_fname)
        return QString::fromLatin1(name);
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath() + QLatin1Char('/') + QLatin1String(name);
}

GrpcClientEntry openEntry()
{
    static QMutex mutex;
    static GrpcClientEntry entry = nullptr;
    QMutexLocker lock(&mutex);
    if (entry)
        return entry;
    // By its whole path, never searched for; never closed.
    const QByteArray path = QFile::encodeName(besideThisLibrary(kGrpcClientLibrary));
    void* library = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (library)
        entry = reinterpret_cast<GrpcClientEntry>(dlsym(library, kGrpcClientEntry));
    if (!entry) {
        const char* reason = dlerror();
        throw EDatabaseError(QStringLiteral("No se pudo cargar el cliente de red del servidor de aplicaciones: %1")
                                 .arg(QString::fromLocal8Bit(reason ? reason : "")));
    }
    return entry;
}

} // namespace

std::shared_ptr<IAppServer> createNetworkAppServer(const QString& server)
{
    return std::shared_ptr<IAppServer>(openEntry()(server));
}
