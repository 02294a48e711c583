#include "IAppServer.h"

namespace appserver {

int DataPacket::columnIndex(const QString& name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

AppServerError::~AppServerError() = default;
SessionError::~SessionError() = default;
RecordConflictError::~RecordConflictError() = default;
IAppServer::~IAppServer() = default;

} // namespace appserver
