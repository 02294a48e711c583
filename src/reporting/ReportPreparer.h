#pragma once
#include "DataLink.h"
#include "PageSink.h"
#include "PreparedReport.h"
#include "ReportDefinition.h"
#include "VReportExport.h"
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace vreport {

class ReportRun;

// What a band's before-print callback sees: the band about to be laid out
// (a copy for this print: changing it changes this print only), the run's
// variables and the links' current rows.
class VREPORT_EXPORT BandContext
{
public:
    BandContext(ReportRun& run, Band& band);

    const QString& bandName() const;
    // Hides this print of the band (its rows still count as walked).
    void setVisible(bool visible);
    bool isVisible() const;
    Element* element(const QString& name);
    void setText(const QString& elementName, const QString& text);

    QVariant variable(const QString& name) const;
    void setVariable(const QString& name, const QVariant& value);
    QString fieldText(const QString& link, const QString& field) const;
    QVariant fieldValue(const QString& link, const QString& field) const;
    // Evaluates an expression as an element's text would.
    QString evaluate(const QString& expression) const;
    int pageNumber() const;
    int rowsPrinted(const QString& dataBand) const;

private:
    ReportRun& run_;
    Band& band_;
};

struct VREPORT_EXPORT PrepareOptions
{
    // The moment of preparation ([Date], [Time]); now when invalid.
    QDateTime preparedAt;
};

// Walks the links, evaluates the expressions and paginates. Throws the
// links' own errors and Exception for a definition that names a link, a
// field or a band that is not there. Measuring stretched texts needs a
// QGuiApplication (offscreen is enough); one run at a time, on its thread.
VREPORT_EXPORT PreparedReport prepareReport(const ReportDefinition& definition, const DataLinks& links,
                                            const PrepareOptions& options = {});
// The same run, each page handed to sink as soon as it is finished (all
// of them at the end when the report prints the total of pages), then the
// sink finished. Answers the number of pages.
VREPORT_EXPORT int prepareReport(const ReportDefinition& definition, const DataLinks& links, PageSink& sink,
                                 const PrepareOptions& options = {});

}   // namespace vreport
