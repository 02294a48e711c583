#pragma once
#include "RemoteDataModule.h"
#include <memory>
#include <vector>

namespace appserver {

// Maps a connection's server identity (ServerGUID, ServerName) to the remote
// data module that answers it.
class ServerRegistry
{
public:
    void add(std::shared_ptr<const RemoteDataModule> module);
    // The module of the identity; AppServerError naming it when unknown.
    std::shared_ptr<const RemoteDataModule> find(const QString& guid, const QString& name) const;

    static ServerRegistry standard();   // every module this server hosts

private:
    std::vector<std::shared_ptr<const RemoteDataModule>> modules_;
};

}   // namespace appserver
