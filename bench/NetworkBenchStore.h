#pragma once
#include <QString>
#include <QTemporaryDir>

namespace networkbench {

// A store in a temporary folder: both companies with their ranges (the
// large one with as many as asked), the user of the single fetches and the
// users of the load.
struct NetworkBenchStore
{
    explicit NetworkBenchStore(int largeRanges);
    NetworkBenchStore();
    QTemporaryDir dir;
    QString file;
};

}   // namespace networkbench
