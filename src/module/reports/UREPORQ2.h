#pragma once
#include "ReportDefinition.h"
#include <QObject>
#include <QWidget>
#include <memory>

class DataSetReportLink;
class SClientDataSet;
namespace vreport {
struct PreparedReport;
class CsvExportFilter;
class HtmlExportFilter;
class TextExportFilter;
}   // namespace vreport

// The printer-setup dialog of a printed report: the application printer's
// (printer, paper and orientation), answerable by tests through the
// printer's own seam.
class TPrinterSetupDialog : public QObject
{
    Q_OBJECT
public:
    explicit TPrinterSetupDialog(QWidget* parent);
    // Answers whether the user accepted; a cancelled dialog changes nothing.
    bool Execute();

private:
    QWidget* parent_;
};

// The general template of a printed listing: the company header, the audit
// columns, the record count and a footer with program, user and date
// format. A window form that is never shown: it only holds its report
// QCKReporte, whose bands and elements are plain data (pixels at 96 per
// inch), and the report's datasets, dialog and export filters.
//
// The page header prints on the first page only and the page footer on the
// last page only; an empty dataset prints nothing.
class TRptReporteMaestro : public QWidget
{
    Q_OBJECT
public:
    // Builds the components and runs FormCreate.
    explicit TRptReporteMaestro(QWidget* parent = nullptr);
    ~TRptReporteMaestro() override;

    vreport::ReportDefinition QCKReporte;
    SClientDataSet* QryEmpresa;   // no connection of its own: see Prepare
    SClientDataSet* QryTemp;
    TPrinterSetupDialog* PrinterSetupDialog1;
    std::shared_ptr<vreport::TextExportFilter> QRTextFilter1;
    std::shared_ptr<vreport::HtmlExportFilter> QRHTMLFilter1;
    std::shared_ptr<vreport::CsvExportFilter> QRCSVFilter1;

    virtual void FormCreate();
    // Before the report prints; printing stays allowed.
    virtual void QCKReporteBeforePrint(bool& PrintReport);

    // The report's master and sub-detail datasets (none in the template).
    void setReportDataSet(SClientDataSet* dataSet);
    void setSubDetailDataSet(SClientDataSet* dataSet);
    SClientDataSet* reportDataSet() const { return dataSet_; }
    void setReportTitle(const QString& title);
    QString reportTitle() const { return QCKReporte.title; }

    // One run over the datasets as they stand. QryEmpresa is read only when
    // something gave it a connection; otherwise its fields print empty.
    vreport::PreparedReport Prepare();

protected:
    struct DeferCreate
    {};
    // For a derived form, whose own FormCreate runs the template's.
    TRptReporteMaestro(QWidget* parent, DeferCreate);

private:
    void createComponents();
    void createBands();

    SClientDataSet* dataSet_ = nullptr;
    SClientDataSet* subDetail_ = nullptr;
};
