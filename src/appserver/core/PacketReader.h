#pragma once
#include "RemoteDataModule.h"
#include "Database.h"
#include <vector>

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

    // The statement's column definitions; typed[i] false for an expression
    // column, whose type its values settle.
    QVector<ColumnDef> describe(store::Statement& s, std::vector<bool>& typed);

private:
    ColumnDef describe(store::Statement& s, int col, bool& typed);
    ProviderRole roleOf(const QString& table, const QString& column, const store::TableColumn* origin) const;

    store::Database& catalog_;
    const ProviderDef& provider_;
};

// Reads a statement's rows a page at a time, the statement left where the
// page ended until the next one; the limits count the whole result. The
// columns are described before the first page; an expression column takes
// its type from the first page's values, and later pages keep it.
class APPSERVER_CORE_EXPORT PageReader
{
public:
    PageReader(store::Database& catalog, const ProviderDef& provider, store::Statement& s, int maxRows = 0,
               qint64 maxBytes = 0);

    // At most `rows` rows (0 or less: all the rest).
    DataPacket next(int rows);
    // The bytes one page may hold, counted as the whole result's are (0: no
    // limit); a page beyond it fails, telling the client to read in parts.
    void setPageBudget(qint64 bytes) { maxPageBytes_ = bytes; }
    bool done() const { return done_; }

private:
    static qint64 rowBytes(store::Statement& s, int columns);
    void readRow(std::vector<ColumnStore>& columns);

    store::Statement& s_;
    const int maxRows_;
    const qint64 maxBytes_;
    const QString providerName_;
    qint64 maxPageBytes_ = 0;
    qint64 pageBytes_ = 0;
    QVector<ColumnDef> columns_;
    std::vector<bool> typed_;
    int read_ = 0;
    qint64 bytes_ = 0;
    bool pending_ = false;   // a row stepped to and not yet read
    bool done_ = false;
};

}   // namespace appserver
