/*
 * Helpers the store commands share: opening an existing store, reading a code option and printing
 * tab-separated rows.
 */
#include "AdminStore.h"
#include "Database.h"
#include "StoreUri.h"

namespace appserver::admin {

StoreAdmin existingStore(const Options& o)
{
    StoreAdmin admin(StoreUri(o.required("store")).openExisting());
    admin.upgrade();
    return admin;
}

void printRow(QTextStream& out, const QStringList& fields)
{
    QStringList cleaned;
    // A tab inside a field would shift the columns after it.
    for (QString f : fields)
        cleaned << f.replace(QLatin1Char('\t'), QLatin1Char(' '));
    out << cleaned.join(QLatin1Char('\t')) << '\n';
}

QTextStream& standardOutput()
{
    // One stream for the whole process, so rows and closing messages share a buffer and keep their
    // order.
    static QTextStream stream(stdout);
    return stream;
}

int codeOption(const Options& o, const QString& name)
{
    bool ok = false;
    const int n = o.required(name).toInt(&ok);
    if (!ok || n < 1 || n > 32767)
        throw UsageError(QStringLiteral("La opción --%1 necesita un código de 1 a 32767.").arg(name));
    return n;
}

}   // namespace appserver::admin
