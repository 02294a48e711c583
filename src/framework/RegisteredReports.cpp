/*
 * Keeps a process-wide list of reports, each tied to the QObject that registered it, and writes
 * the first of them to a file. An entry leaves the list when its owner registers again, is
 * unregistered or is destroyed. Exporting picks a filter by suffix, then streams pages into it if
 * both sides can, or else prepares the whole report and writes it.
 */
#include "RegisteredReports.h"
#include "Exceptions.h"
#include "PageSink.h"
#include "PreparedReport.h"
#include "ReportExportFilter.h"
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <algorithm>

namespace {

struct Entry
{
    QObject* owner;
    RegisteredReport report;
    QMetaObject::Connection gone;
};

std::vector<Entry>& entries()
{
    // Built on first use, so a registration made during static initialisation finds it ready.
    static std::vector<Entry> list;
    return list;
}

}   // namespace

void registerReport(QObject* owner, RegisteredReport report)
{
    // Leaves one entry and one destroyed connection per owner. The new entry goes to the end, so
    // registering again can change which report is first.
    unregisterReports(owner);
    Entry e{owner, std::move(report), {}};
    e.gone = QObject::connect(owner, &QObject::destroyed, [owner] { unregisterReports(owner); });
    entries().push_back(std::move(e));
}

void unregisterReports(QObject* owner)
{
    auto& list = entries();
    for (auto it = list.begin(); it != list.end();) {
        if (it->owner == owner) {
            // Otherwise a replaced entry's connection would live on and remove the owner's newer
            // entry a second time.
            QObject::disconnect(it->gone);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

int registeredReportCount() { return int(entries().size()); }

void exportRegisteredReport(const QString& format, const QString& file)
{
    if (entries().empty())
        throw Exception(QStringLiteral("El módulo cargado no ofrece ningún reporte para exportar."));
    // A copy: preparing runs the module's rules, which may register again.
    const RegisteredReport report = entries().front().report;
    // " PDF " becomes "pdf" here; the filters' own suffixes are compared as they stand.
    const QString suffix = format.trimmed().toLower();
    std::shared_ptr<vreport::ReportExportFilter> filter;
    QStringList offered;
    for (const auto& f : report.filters) {
        offered << f->suffix();
        if (f->suffix() == suffix)
            filter = f;
    }
    if (!filter)
        throw Exception(QStringLiteral("El reporte \"%1\" no se puede exportar en formato \"%2\"; "
                                       "los formatos son: %3.")
                            .arg(report.name, format, offered.join(QStringLiteral(", "))));
    if (file.trimmed().isEmpty())
        throw Exception(QStringLiteral("Falta el archivo de salida del reporte."));
    // A file that takes pages as they come is written while the report is
    // prepared, so that a long report is never held whole.
    if (report.prepareInto) {
        // A null sink means that this filter cannot take pages one by one, and the whole report is
        // prepared below.
        if (const std::unique_ptr<vreport::PageSink> pages = filter->openPages(file, {})) {
            report.prepareInto(*pages);
            return;
        }
    }
    const vreport::PreparedReport prepared = report.prepare();
    filter->write(prepared, file, {});
}
