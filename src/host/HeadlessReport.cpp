/*
 * Runs one report export from start to end: checks the request, loads the module, has its
 * registered report written, and unloads the module on success and failure alike.
 */
#include "HeadlessReport.h"
#include "Exceptions.h"
#include "HostLog.h"
#include "ModuleLibrary.h"
#include "RegisteredReports.h"

QStringList ReportRequest::formats() { return {QStringLiteral("pdf"), QStringLiteral("xlsx"), QStringLiteral("rtf")}; }

QString ReportRequest::problem() const
{
    if (format.isEmpty())
        return QStringLiteral("Falta el formato del reporte: use --format pdf, xlsx o rtf.");
    // The match is exact, so "PDF" is refused here although exportRegisteredReport would
    // lower-case it.
    if (!formats().contains(format))
        return QStringLiteral("Formato desconocido \"%1\": use pdf, xlsx o rtf.").arg(format);
    if (file.trimmed().isEmpty())
        return QStringLiteral("Falta el archivo de salida: use --out ARCHIVO.");
    return QString();
}

void writeReportWithoutWindow(ModuleLibrary& module, const LoginContext& login, const ReportRequest& request)
{
    // Checked before loading, so an unusable request costs no login.
    const QString problem = request.problem();
    if (!problem.isEmpty())
        throw Exception(problem);
    // The editor's window is made but never shown: only its data is needed.
    module.load(login);
    qCInfo(lcHost, "cargado");
    try {
        exportRegisteredReport(request.format, request.file);
    } catch (...) {
        // A failure in load itself is outside this try, so unload runs only after a load that
        // returned.
        module.unload();
        qCInfo(lcHost, "descargado");
        throw;
    }
    qCInfo(lcHost, "escrito");
    module.unload();
    qCInfo(lcHost, "descargado");
}
