/*
 * Writes through QSaveFile, which collects the bytes in a temporary file and replaces the target
 * only on commit; a failed open, short write or failed commit throws before that.
 */
#include "OutputFile.h"
#include "Exceptions.h"
#include <QSaveFile>

namespace vreport {

QString cannotWriteMessage(const QString& file, const QString& reason)
{
    return QStringLiteral("No se pudo escribir el archivo \"%1\": %2").arg(file, reason);
}

void writeOutputFile(const QString& file, const QByteArray& bytes)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw Exception(cannotWriteMessage(file, out.errorString()));
}

}   // namespace vreport
