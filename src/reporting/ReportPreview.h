#pragma once
#include "PreparedReport.h"
#include "ReportExportFilter.h"
#include "VReportExport.h"
#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QToolBar;
class QTreeWidget;

namespace vreport {

class PageView;

// The modal preview of a prepared report: page view with zoom, navigator,
// find, print, page setup, load/save of prepared reports and export.
class VREPORT_EXPORT ReportPreview : public QDialog
{
    Q_OBJECT
public:
    explicit ReportPreview(PreparedReport report, QWidget* parent = nullptr);
    ~ReportPreview() override;

    // Shows the report modally; answers when the window is closed.
    static void showModal(PreparedReport report, QWidget* parent = nullptr);
    // The same, with the export menu's formats given.
    static void showModal(PreparedReport report, std::vector<std::shared_ptr<ReportExportFilter>> filters,
                          QWidget* parent = nullptr);

    // Tests: called with the window once it is shown (exec() is running);
    // the hook is expected to close it. Returns the previous hook.
    using ShowHook = std::function<void(ReportPreview&)>;
    static ShowHook setShowHook(ShowHook hook);

    // Tests: answers the file dialogs (open when save is false) instead of a
    // person; an empty answer is a cancelled dialog. Returns the previous one.
    using FileAnswer =
        std::function<QString(const QString& caption, const QString& filter, const QString& proposed, bool save)>;
    static FileAnswer setFileAnswer(FileAnswer answer);

    // The export menu's formats; the registry's when never set.
    void setExportFilters(std::vector<std::shared_ptr<ReportExportFilter>> filters);

    const PreparedReport& report() const { return report_; }
    int currentPage() const { return page_; }   // 0-based
    double zoom() const;   // 1.0 is 100 %

public slots:
    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();
    void goToPage(int page);   // 0-based
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();
    void fitWidth();
    void fitPage();
    // Finds the next page (from the current one) whose texts hold the text;
    // answers whether found, and highlights it.
    bool find(const QString& text);
    bool findNext();
    void print();
    void pageSetup();
    void loadReport();
    void saveReport();
    void exportWith(const QString& filterName);
    void exportTo(const QString& filterName, const QString& file);
    void quickExport();

signals:
    void pageChanged(int page);
    void zoomChanged(double zoom);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildUi();
    void rebuildExportMenu();
    void rebuildOutline();
    void updatePage();
    void setReport(PreparedReport report);
    std::shared_ptr<ReportExportFilter> filterNamed(const QString& name) const;
    QString askFile(const QString& caption, const QString& filter, const QString& proposed, bool save);
    QString baseName() const;

    PreparedReport report_;
    int page_ = 0;
    QString findText_;
    std::vector<std::shared_ptr<ReportExportFilter>> filters_;
    bool filtersSet_ = false;
    double zoom_ = 1.0;
    PageView* view_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QSpinBox* pageBox_ = nullptr;
    QLabel* pageCountLabel_ = nullptr;
    QLabel* zoomLabel_ = nullptr;
    QLineEdit* findEdit_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QMenu* exportMenu_ = nullptr;
    QTreeWidget* outline_ = nullptr;
    bool hookRun_ = false;
};

}   // namespace vreport
