#include "GridSheetEntry.h"
#include "Exceptions.h"
#include <QDir>
#include <QFileInfo>

namespace {

// How often a long export reports its progress (and may be stopped).
constexpr int kRowsPerStep = 256;

QString shownPath(const QString& file) { return QDir::toNativeSeparators(file); }

// The Spanish reason a file could not be written: what is wrong with its
// place when that is visible, else the system's word for it.
QString reasonFor(const QString& file, const QString& detail)
{
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    if (!QFileInfo::exists(folder))
        return QStringLiteral("la carpeta \"%1\" no existe").arg(shownPath(folder));
    if (info.isDir())
        return QStringLiteral("ya hay una carpeta con ese nombre");
    if (!QFileInfo(folder).isWritable())
        return QStringLiteral("no se puede escribir en la carpeta \"%1\"").arg(shownPath(folder));
    return QStringLiteral("error al escribirlo (%1)").arg(detail);
}

}   // namespace

void failGridExport(const QString& file, const QString& detail)
{
    throw Exception(
        QStringLiteral("No se pudo exportar la grilla a \"%1\": %2.").arg(shownPath(file), reasonFor(file, detail)));
}

// Reports every kRowsPerStep rows and at the end; false when stopped.
bool gridExportStepDone(const GridExportProgress& progress, int done, int total)
{
    if (!progress || (done % kRowsPerStep != 0 && done != total))
        return true;
    return progress(done, total);
}
