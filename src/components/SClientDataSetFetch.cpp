// Fetching in parts: the rows after the first packet come as they are wanted.
#include "SClientDataSet_p.h"
#include "PacketCheck.h"
#include <utility>

using namespace appserver;

int SClientDataSet::PacketRecords() const { return d->packetRecords; }
void SClientDataSet::setPacketRecords(int rows) { d->packetRecords = rows; }
bool SClientDataSet::canFetchMore() const { return !d->continuation.isEmpty() && !d->editing(); }

int SClientDataSet::GetNextPacket()
{
    if (!canFetchMore())
        return 0;
    return d->appendPacket(d->packetRecords);
}

// The rows go after the last one, as the server answers them; a failure
// ends the fetch (the rows already in stay) and reaches the caller.
int SClientDataSet::Private::appendPacket(int count)
{
    DataPacket packet;
    try {
        packet = server().fetchNext(continuation, count);
    } catch (...) {
        continuation.clear();   // the server ends a continuation that failed
        throw;
    }
    continuation = packet.continuation;
    // Held to the first packet's columns, and refused as a whole as that one.
    packet.columns = columns;
    const QString problem = packetProblem(packet, fields, providerName);
    if (!problem.isEmpty()) {
        endFetch();
        throw EDatabaseError(prefixed(problem));
    }
    const int n = int(packet.rows.size());
    if (n == 0)
        return 0;
    const int first = rows.rowCount();
    tell(PendingRows, &SClientDataSet::rowsAboutToBeAppended, first, first + n - 1);
    rows.append(std::move(packet.rows));
    reindex();
    if (eof && cur == first - 1)
        eof = false;
    tell(PendingRows, &SClientDataSet::rowsAppended);
    rowsChanged();
    return n;
}

void SClientDataSet::Private::fetchUpTo(qint64 row)
{
    while (!continuation.isEmpty() && !editing() && qint64(rows.rowCount()) <= row)
        appendPacket(row == std::numeric_limits<qint64>::max() ? 0 : packetRecords);
}

// The server keeps the rest of the rows for a while; it is told at once that
// they are not wanted. A server out of reach ends them itself after its idle time.
void SClientDataSet::Private::endFetch()
{
    const QString open = std::exchange(continuation, QString());
    if (open.isEmpty() || !remoteServer)
        return;
    try {
        remoteServer->closeFetch(open);
    } catch (const std::exception&) {}
}
