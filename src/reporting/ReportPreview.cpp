#include "ReportPreview.h"
#include <QWidget>
namespace vreport {
class PageView : public QWidget {};
ReportPreview::ReportPreview(PreparedReport report, QWidget* parent) : QDialog(parent), report_(std::move(report)) {}
ReportPreview::~ReportPreview() = default;
void ReportPreview::showModal(PreparedReport, QWidget*) {}
ReportPreview::ShowHook ReportPreview::setShowHook(ShowHook) { return {}; }
void ReportPreview::setExportFilters(std::vector<std::shared_ptr<ReportExportFilter>>) {}
double ReportPreview::zoom() const { return 1; }
void ReportPreview::firstPage() {}
void ReportPreview::priorPage() {}
void ReportPreview::nextPage() {}
void ReportPreview::lastPage() {}
void ReportPreview::goToPage(int) {}
void ReportPreview::setZoom(double) {}
void ReportPreview::zoomIn() {}
void ReportPreview::zoomOut() {}
void ReportPreview::fitWidth() {}
void ReportPreview::fitPage() {}
bool ReportPreview::find(const QString&) { return false; }
bool ReportPreview::findNext() { return false; }
void ReportPreview::print() {}
void ReportPreview::pageSetup() {}
void ReportPreview::loadReport() {}
void ReportPreview::saveReport() {}
void ReportPreview::exportWith(const QString&) {}
void ReportPreview::exportTo(const QString&, const QString&) {}
void ReportPreview::quickExport() {}
void ReportPreview::showEvent(QShowEvent* e) { QDialog::showEvent(e); }
}
