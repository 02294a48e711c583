#pragma once
#include "DataLink.h"
#include "IndemnityRules.h"
#include "ReportDefinition.h"
#include "SClientDataSet.h"
#include "SDataSource.h"
#include <QHash>
#include <QObject>
#include <memory>
#include <optional>
#include <vector>

class DataSetReportLink;
class QWidget;
namespace vreport {
struct PreparedReport;
class PageSink;
class ReportExportFilter;
class PdfExportFilter;
class RtfExportFilter;
class XlsxExportFilter;
}   // namespace vreport

// The indemnity-parameter data module: the datasets of the parameter and
// range tables and of their lookups, and the rules that run on their events.
//
// The datasets are children of the module; their connection is the editor's
// DCOMCnction, which the editor gives them when it is created, so none of
// them can open before the editor exists.
class TDtmNmPinde : public QObject
{
    Q_OBJECT
public:
    explicit TDtmNmPinde(QObject* owner = nullptr);
    ~TDtmNmPinde() override;

    // The parameter record of a company (NM_PINDE), master of the ranges.
    SClientDataSet* QryNmPInde;
    TField* QryNmPIndeACT_USUA;
    TField* QryNmPIndeACT_HORA;
    TField* QryNmPIndeACT_ESTA;
    TField* QryNmPIndeCOD_EMPR;
    TField* QryNmPIndePRO_BASE;
    TField* QryNmPIndeLIM_SMLV;
    TField* QryNmPIndePOR_RETE;
    TField* QryNmPIndeFEC_UNO1;
    TField* QryNmPIndeFEC_DOS2;
    TField* QryNmPIndePRO_REBO;
    TField* QryNmPIndeCAS_CONT;
    TField* QryNmPIndeDtfNmbProto;
    TField* QryNmPIndeDES_DIAN;

    // The indemnity ranges (NM_PDIND) of the current parameter record's company.
    SClientDataSet* QryNmPdind;
    TField* QryNmPdindACT_USUA;
    TField* QryNmPdindACT_HORA;
    TField* QryNmPdindACT_ESTA;
    TField* QryNmPdindCOD_EMPR;
    TField* QryNmPdindINF_ANOS;
    TField* QryNmPdindSUP_ANOS;
    TField* QryNmPdindINF_SMLV;
    TField* QryNmPdindSUP_SMLV;
    TField* QryNmPdindCOD_RANG;
    TField* QryNmPdindRAN_FECH;
    TField* QryNmPdindDtfNmbRang;

    // The company's prototypes (NM_TPROT), naming PRO_BASE.
    SClientDataSet* QryNmTProt;
    TField* QryNmTProtcod_empr;
    TField* QryNmTProtcod_prot;
    TField* QryNmTProtnom_prot;

    // The company's indemnity types (NM_TINDE), naming COD_RANG.
    SClientDataSet* QryNmTinde;
    TField* QryNmTindecod_empr;
    TField* QryNmTindenom_tind;
    TField* QryNmTindecod_tind;

    // The company's header data for the report (GN_EMPRE).
    SClientDataSet* QryGnEmpre;
    TField* QryGnEmpreCOD_EMPR;
    TField* QryGnEmpreINI_EMPR;
    TField* QryGnEmpreNOM_EMPR;
    TField* QryGnEmpreBMP_REPO;
    TField* QryGnEmpreNIT_EMPR;
    TField* QryGnEmprePAI_EMPR;

    // The ranges grid and its navigator work on this source.
    SDataSource* DtsNmPdind;

    // The parameter report (DNmPindeReport.h), its links by the names the
    // report uses and the exports its preview offers. There is no designer:
    // the definition lives in code.
    vreport::ReportDefinition frxRNmPInde;
    std::unique_ptr<DataSetReportLink> frxDBQryGnEmpre;
    std::unique_ptr<DataSetReportLink> frxDBQryNmPInde;
    std::unique_ptr<DataSetReportLink> frxDBQryNmPdind;
    std::shared_ptr<vreport::XlsxExportFilter> frxXLSExport;
    std::shared_ptr<vreport::PdfExportFilter> frxPDFExport1;
    std::shared_ptr<vreport::RtfExportFilter> frxRTFExport1;

    // The report's value request: the four variables it cannot resolve.
    void frxRNmPIndeGetValue(const QString& VarName, QVariant& Value);
    // The name of one of the user's companies (empty when it is none of them).
    QString companyName(int company) const;
    // One run of the report from scratch over the datasets as they stand.
    // The parameter records' cursor is back on its record afterwards.
    vreport::PreparedReport PrepareReport();
    // The same run, each page handed to sink as it is finished.
    void PrepareReportInto(vreport::PageSink& sink);
    vreport::DataLinks ReportLinks() const;
    // Prepares the report afresh and shows it in the modal preview.
    void ShowReport(QWidget* parent = nullptr);
    std::vector<std::shared_ptr<vreport::ReportExportFilter>> ReportExportFilters() const;

    // Record rules, bound to the datasets' events.
    void QryNmPindeNewRecord(SClientDataSet& DataSet);
    void QryNmPindeAfterEdit(SClientDataSet& DataSet);
    void QryNmPIndeAfterScroll(SClientDataSet& DataSet);
    void QryNmPIndeBeforeDelete(SClientDataSet& DataSet);
    void QryNmPindeCalcFields(SClientDataSet& DataSet);
    void QryNmPIndeAfterClose(SClientDataSet& DataSet);
    void QryNmPdindBeforePost(SClientDataSet& DataSet);
    // What no payroll can use is refused before it is sent, as the server
    // refuses it: bounds upside down or negative, a percentage outside 0 to
    // 100, a range added to a record of another company than the current one.
    void QryNmPIndeBeforePost(SClientDataSet& DataSet);
    void QryNmPdindBeforeInsert(SClientDataSet& DataSet);
    void QryNmPdindCalcFields(SClientDataSet& DataSet);
    void QryNmPDINDRAN_FECHGetText(TField& Sender, QString& Text, bool DisplayText);

private:
    void createParameterFields();
    void createRangeFields();
    void createLookupFields();
    void createCompanyFields();
    void bindEvents();
    void createReport();
    void refuseRangeOfAnotherCompany() const;
    void refuseImpossibleRange() const;
    // Asks whether to keep a range that overlaps another of its type;
    // "Corregir" ends the post (EAbort) with the range still in edit.
    void confirmOverlappingRange() const;
    appserver::RangeBounds editedRange() const;
    // The run of the report, with the companies' names indexed for it.
    template <typename Run>
    auto preparing(Run&& run);

    // The user's companies by code while a run of the report lasts: each
    // parameter record names its company, and a search of the list for
    // each made the run quadratic in companies.
    mutable std::optional<QHash<int, QString>> reportCompanies_;
    bool preparing_ = false;
};

extern TDtmNmPinde* DtmNmPInde;

// The sentence that stands for a value of RAN_FECH (empty for any other).
QString rangeDateRuleText(int value);
