#pragma once
#include "FetchCursor.h"
#include "RemoteDataModule.h"

namespace appserver {

// Where a session's own query text runs: read only, over the rows of the
// companies the session was granted when it opened, within the limits of
// the server. One call at a time.
class ClientQuery
{
public:
    virtual ~ClientQuery() = default;
    // The rows of the text as the provider describes them; maxRows: 0 for
    // no limit.
    virtual DataPacket fetch(const ProviderDef& provider, const QString& text, int maxRows) = 0;
    // The same rows to be read in parts. The cursor uses this connection,
    // which then runs nothing else until the cursor is gone.
    virtual std::unique_ptr<FetchCursor> open(const ProviderDef& provider, const QString& text, int maxRows)
    {
        return std::make_unique<HeldPacketCursor>(fetch(provider, text, maxRows));
    }
};

}   // namespace appserver
