/*
 * Caps this process's address space at its present size plus an allowance through RLIMIT_AS, and
 * lifts the cap again.
 */
#include "AddressSpace.h"
#include <QByteArray>
#include <QFile>
#include <sys/resource.h>

namespace {

void setSoftLimit(rlim_t bytes)
{
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    // A soft limit above the hard one is refused, so RLIM_INFINITY becomes the hard limit.
    limit.rlim_cur = bytes < limit.rlim_max ? bytes : limit.rlim_max;
    ::setrlimit(RLIMIT_AS, &limit);
}

}   // namespace

void allowOnlyMore(qint64 bytes)
{
    QFile status("/proc/self/status");
    qint64 sizeKb = 0;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                sizeKb = line.mid(7).trimmed().split(' ').value(0).toLongLong();
    setSoftLimit(rlim_t(sizeKb * 1024 + bytes));
}

void allowAllAddressSpace() { setSoftLimit(RLIM_INFINITY); }
