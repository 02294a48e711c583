#pragma once
#include <QString>
#include <QTemporaryDir>

namespace networkbench {

// A store in a temporary folder: both companies with their ranges, the user
// of the single fetches and the users of the load.
struct NetworkBenchStore
{
    NetworkBenchStore();
    QTemporaryDir dir;
    QString file;
};

} // namespace networkbench
