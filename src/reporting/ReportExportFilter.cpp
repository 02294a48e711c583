/*
 * Keeps the list of export formats and proposes a file name for an exported report. The registry
 * is one shared object, created with the PDF filter in it on first use; add() and remove() change
 * it for whoever asks later.
 */
#include "ReportExportFilter.h"
#include "PageSink.h"
#include "PdfExport.h"
#include <algorithm>

namespace vreport {

ReportExportFilter::~ReportExportFilter() = default;

std::unique_ptr<PageSink> ReportExportFilter::openPages(const QString&, const ProgressFn&) const { return nullptr; }

ReportExportRegistry& ReportExportRegistry::instance()
{
    // PDF is always there; a module replaces it with its own settings by
    // adding a filter of the same name.
    static ReportExportRegistry registry = [] {
        ReportExportRegistry r;
        r.add(std::make_shared<PdfExportFilter>());
        return r;
    }();
    return registry;
}

void ReportExportRegistry::add(std::shared_ptr<ReportExportFilter> filter)
{
    for (auto& f : filters_) {
        // The new filter takes the old one's position, so the menu order holds. The filter must
        // not be null.
        if (f->name() == filter->name()) {
            f = std::move(filter);
            return;
        }
    }
    filters_.push_back(std::move(filter));
}

void ReportExportRegistry::remove(const QString& name)
{
    std::erase_if(filters_, [&](const auto& f) { return f->name() == name; });
}

std::shared_ptr<ReportExportFilter> ReportExportRegistry::find(const QString& name) const
{
    for (const auto& f : filters_)
        if (f->name() == name)
            return f;
    return nullptr;
}

QString proposedFileStem(const QString& title, const QString& company)
{
    QString name =
        company.trimmed().isEmpty() ? title.trimmed() : title.trimmed() + QStringLiteral(" - ") + company.trimmed();
    for (QChar& c : name)
        if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    // Control characters, tabs included, are already underscores here, so only the remaining
    // spaces are merged: "Ventas  1/2" and "Sur" give "Ventas 1_2 - Sur".
    name = name.simplified();
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QStringLiteral("informe"));
    // The cut can fall just after a space, hence the second trim.
    return name.left(120).trimmed();
}

}   // namespace vreport
