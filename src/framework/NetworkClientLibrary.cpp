/*
 * Fetches the network client's factory function from a library loaded at run time and wraps the
 * client it makes in a shared pointer.
 */
#include "NetworkClientLibrary.h"
#include "Exceptions.h"
#include "GrpcClientEntry.h"
#include "LibraryBeside.h"

using namespace appserver;

namespace {

GrpcClientEntry openEntry()
{
    QString error;
    // The address of a function in this library tells the lookup where "beside" is.
    const auto entry = reinterpret_cast<GrpcClientEntry>(entryOfLibraryBeside(
        reinterpret_cast<const void*>(&createNetworkAppServer), kGrpcClientLibrary, kGrpcClientEntry, &error));
    if (!entry)
        throw EDatabaseError(
            QStringLiteral("No se pudo cargar el cliente de red del servidor de aplicaciones: %1").arg(error));
    return entry;
}

}   // namespace

std::shared_ptr<IAppServer> createNetworkAppServer(const QString& server)
{
    return std::shared_ptr<IAppServer>(openEntry()(server));
}
