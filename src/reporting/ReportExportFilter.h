#pragma once
#include "VReportExport.h"
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace vreport {

struct PreparedReport;
class PageSink;

// The name, without its suffix, proposed for an export of a report: its
// title and its company, without the characters a file name cannot hold
// ("Parámetros de Indemnización - Cooperativa Cafetera del Sur").
VREPORT_EXPORT QString proposedFileStem(const QString& title, const QString& company);

// Called after each page written: pages done, pages in all.
using ProgressFn = std::function<void(int done, int total)>;

// One output format offered by the preview's export menu. write() replaces an
// existing file without asking and throws Exception on failure.
class VREPORT_EXPORT ReportExportFilter
{
public:
    virtual ~ReportExportFilter();
    virtual QString name() const = 0;   // menu text, "PDF"
    virtual QString fileFilter() const = 0;   // "Archivos PDF (*.pdf)"
    virtual QString suffix() const = 0;   // "pdf"
    virtual void write(const PreparedReport& report, const QString& file, const ProgressFn& progress) const = 0;
    // A sink that writes pages to file as a preparation finishes them, for
    // a format that needs no page twice; null (the default) otherwise, and
    // the whole report is prepared first, then written.
    virtual std::unique_ptr<PageSink> openPages(const QString& file, const ProgressFn& progress) const;
};

// The formats every preview offers, in menu order. Outputs register
// themselves here; a preview may be given its own list instead.
class VREPORT_EXPORT ReportExportRegistry
{
public:
    static ReportExportRegistry& instance();

    // Replaces a filter of the same name.
    void add(std::shared_ptr<ReportExportFilter> filter);
    void remove(const QString& name);
    std::shared_ptr<ReportExportFilter> find(const QString& name) const;
    std::vector<std::shared_ptr<ReportExportFilter>> filters() const { return filters_; }

private:
    std::vector<std::shared_ptr<ReportExportFilter>> filters_;
};

}   // namespace vreport
