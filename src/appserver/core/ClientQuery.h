#pragma once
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
};

} // namespace appserver
