#pragma once
#include "PageSink.h"
#include "ReportExportFilter.h"
#include "VReportExport.h"
#include <QSizeF>
#include <QString>
#include <memory>

namespace vreport {

struct VREPORT_EXPORT PdfSettings
{
    QString title;   // empty: the report's title
    QString author;
    QString subject;
    QString creator = QStringLiteral("vreport");
    int imageQuality = 95;   // JPEG quality of the photographs
};

// Writes the prepared pages as PDF; author and subject go into the document
// information afterwards through libqpdf.
VREPORT_EXPORT void writePdf(const PreparedReport& report, const QString& file, const PdfSettings& settings = {},
                             const ProgressFn& progress = {});

// Writes pages to a PDF file as they come, keeping none of them: the file
// is replaced by finish(), never left half written. Pages in all is for the
// progress only (0: not known).
class VREPORT_EXPORT PdfPageWriter : public PageSink
{
public:
    PdfPageWriter(QString file, PdfSettings settings, ProgressFn progress = {}, int expectedPages = 0);
    ~PdfPageWriter() override;
    void begin(const PreparedReport& report) override;   // the document's title
    void addPage(PreparedPage&& page) override;
    void write(const PreparedPage& page);
    void finish() override;

private:
    struct Painting;
    void start(const QSizeF& firstSize);

    const QString file_;
    const PdfSettings settings_;
    QString title_;
    const ProgressFn progress_;
    const int expected_;
    std::unique_ptr<Painting> painting_;
};

class VREPORT_EXPORT PdfExportFilter : public ReportExportFilter
{
public:
    explicit PdfExportFilter(PdfSettings settings = {});
    QString name() const override;
    QString fileFilter() const override;
    QString suffix() const override;
    void write(const PreparedReport& report, const QString& file, const ProgressFn& progress) const override;
    std::unique_ptr<PageSink> openPages(const QString& file, const ProgressFn& progress) const override;
    const PdfSettings& settings() const { return settings_; }

private:
    PdfSettings settings_;
};

}   // namespace vreport
