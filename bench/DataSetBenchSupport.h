#pragma once
#include "IAppServer.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "RatioReporter.h"
#include <map>
#include <memory>
#include <string>
#include <vector>

// An application server that answers every fetch with one prepared packet,
// so that a benchmark measures the dataset and not the store.
class PacketServer : public appserver::IAppServer
{
public:
    explicit PacketServer(appserver::DataPacket packet) : packet_(std::move(packet)) {}
    appserver::Session openSession(const appserver::LoginRequest&) override { return {"bench", "BENCH", {}, {}}; }
    void closeSession(const QString&) override {}
    appserver::DataPacket fetch(const QString&, const QString&, const QString&,
                                const QVector<appserver::Param>&) override
    {
        return packet_;
    }
    appserver::ApplyResult applyUpdates(const QString&, const QString&, const appserver::Delta&) override { return {}; }
    QVariant call(const QString&, const QString&, QVector<appserver::MethodArg>&) override { return {}; }

private:
    appserver::DataPacket packet_;
};

// n rows shaped as the indemnity ranges (NM_PDIND, with RMT_PDIN).
appserver::DataPacket rangePacket(int n);
// The single-byte size of a range row's values (texts by their length).
double rawRangeRowBytes(const appserver::DataPacket& packet);

// A connection to a PacketServer, and the ranges dataset over it.
std::unique_ptr<SDCOMConnection> packetConnection(appserver::DataPacket packet);
std::unique_ptr<SClientDataSet> rangesDataSet(SDCOMConnection* connection);
