/*
 * Resolves a call in two steps, from a connection's GUID and name to a module, which throws when
 * unknown, then to its provider or method, null when unknown.
 */
#include "ServerRegistry.h"
#include "NmPindeModule.h"

namespace appserver {

const ProviderDef* RemoteDataModule::provider(const QString& name) const
{
    auto it = providers.constFind(name.toLower());
    // Points into the hash, so it is good only while the module lives and its providers stay
    // unchanged.
    return it == providers.constEnd() ? nullptr : &*it;
}

const Method* RemoteDataModule::method(const QString& name) const
{
    auto it = methods.constFind(name.toLower());
    return it == methods.constEnd() ? nullptr : &*it;
}

void ServerRegistry::add(std::shared_ptr<const RemoteDataModule> module) { modules_.push_back(std::move(module)); }

std::shared_ptr<const RemoteDataModule> ServerRegistry::find(const QString& guid, const QString& name) const
{
    // Only the asked values are trimmed, so a module added with outer spaces never matches; of
    // duplicates, the first added wins.
    for (const auto& m : modules_)
        if (m->serverGuid.compare(guid.trimmed(), Qt::CaseInsensitive) == 0
            && m->serverName.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return m;
    // One arg call fills both, so a name containing %2 stays as typed.
    throw AppServerError(QStringLiteral("El servidor de aplicaciones no conoce el módulo %1 (%2).")
                             .arg(name.isEmpty() ? QStringLiteral("sin nombre") : name,
                                  guid.isEmpty() ? QStringLiteral("sin identificador") : guid));
}

ServerRegistry ServerRegistry::standard()
{
    ServerRegistry r;
    r.add(createNmPindeModule());
    return r;
}

}   // namespace appserver
