#pragma once
#include "RemoteDataModule.h"
#include "Database.h"

namespace appserver {

// Reads a prepared, bound statement into a data packet: column definitions
// from the declared types and the origin tables' constraints, roles as the
// provider gives them, then every row.
class APPSERVER_CORE_EXPORT PacketReader
{
public:
    PacketReader(store::Database& catalog, const ProviderDef& provider) : catalog_(catalog), provider_(provider) {}

    // maxRows, maxBytes: 0 for no limit; a row beyond either fails the read
    // before it is copied. The bytes count the values as the packet holds
    // them.
    DataPacket read(store::Statement& s, int maxRows = 0, qint64 maxBytes = 0);

private:
    static qint64 rowBytes(store::Statement& s, int columns);
    ColumnDef describe(store::Statement& s, int col, bool& typed);
    ProviderRole roleOf(const QString& table, const QString& column, const store::TableColumn* origin) const;

    store::Database& catalog_;
    const ProviderDef& provider_;
};

} // namespace appserver
