/*
 * Shows a prepared report in a modal window and lets the user page, zoom, search, print, save,
 * reload and export it. report_ holds the pages, while page_, zoom_ and findText_ say what is on
 * screen; the commands change these and then call updatePage(), which refreshes the controls and
 * hands PageView a pointer into report_. buildUi() has to run before anything that refreshes,
 * since updatePage() and rebuildOutline() use the widgets it creates. Commands from the tool bars
 * and the export menu run through Application().guard(), so they can throw freely. The last export
 * and the two test callbacks are shared by every preview in the process.
 */
#include "ReportPreview.h"
#include "Application.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "PdfExport.h"
#include "Printer.h"
#include "ReportPainter.h"
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace vreport {

namespace {

// Bounds on the zoom factor, where 1.0 is actual size, so setZoom() accepts 10 % to 800 %. The
// step multiplies or divides: from 100 % one step in gives 125 % and the next 156.25 %, shown as
// 156 %, and the same number of steps out leads back.
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 8.0;
constexpr double kZoomStep = 1.25;
const QString kPreparedFilter = QStringLiteral("Informes preparados (*.vrp)");

// Function-local static: built on first use, so it is ready whichever code asks first. The
// reference lets setShowHook() replace it in place.
ReportPreview::ShowHook& showHook()
{
    static ReportPreview::ShowHook hook;
    return hook;
}

// Empty unless a test sets it; askFile() then shows the real dialogs.
ReportPreview::FileAnswer& fileAnswer()
{
    static ReportPreview::FileAnswer answer;
    return answer;
}

// Quick export repeats the last export of the process: its format and folder.
struct LastExport
{
    // Name of the format, matched against name() of the available filters. Empty until an export
    // has succeeded.
    QString filter;
    // Absolute folder of the last exported file. Opening and saving prepared reports start from it
    // too, but do not change it.
    QString folder;
};

LastExport& lastExport()
{
    static LastExport last;
    return last;
}

}   // namespace

// The current page at the preview's zoom, with the found text marked. It
// reads the preview's prepared pages and owns nothing.
class PageView : public QWidget
{
public:
    // paintEvent() fills the whole widget itself, so no automatic background is needed. Focus is
    // refused so that the keyboard stays with the scroll area around it.
    explicit PageView(QWidget* parent) : QWidget(parent)
    {
        setAutoFillBackground(false);
        setFocusPolicy(Qt::NoFocus);
    }

    // Keeps the pointer, not a copy: the page must outlive its display, so whoever replaces the
    // report has to call this again before the next paint. A null page leaves just the dark
    // margin. The fixed size is what the scroll area scrolls over. It takes arguments and hides
    // QWidget::show() for callers that hold a PageView.
    void show(const PreparedPage* page, double zoom, const QString& highlight)
    {
        page_ = page;
        zoom_ = zoom;
        highlight_ = highlight;
        // Points to pixels: at 96 dpi and zoom 1.0 the scale is 1.333, so a page 595 points wide
        // takes 793 pixels, plus 12 of gap on each side.
        const QSizeF size = page ? page->size * scale() : QSizeF(0, 0);
        setFixedSize(size.toSize() + QSize(2 * kGap, 2 * kGap));
        update();
    }

    // Device pixels per point at this zoom.
    double scale() const { return zoom_ * logicalDpiX() / 72.0; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Dark));
        if (!page_)
            return;
        const QRectF sheet(kGap, kGap, page_->size.width() * scale(), page_->size.height() * scale());
        p.fillRect(sheet, Qt::white);
        // From here the origin is the sheet's corner, so the painter functions work in page
        // coordinates and know nothing of the gap.
        p.translate(sheet.topLeft());
        // Highlights go first, so that the page's text is drawn over the marks and stays readable.
        ReportPainter::paintHighlights(p, *page_, scale(), highlight_, QColor(255, 230, 0, 140));
        ReportPainter::paintPage(p, *page_, scale());
    }

private:
    // Pixels of dark border around the sheet. fitWidth() and fitPage() subtract the same border as
    // literal 12 and 24, so change the three together.
    static constexpr int kGap = 12;
    const PreparedPage* page_ = nullptr;
    double zoom_ = 1.0;
    QString highlight_;
};

// The order matters: the widgets first, then the outline and the page, which fill them. The report
// is moved into report_ before the body runs, so both read the final pages.
ReportPreview::ReportPreview(PreparedReport report, QWidget* parent) : QDialog(parent), report_(std::move(report))
{
    setModal(true);
    buildUi();
    resize(900, 700);
    rebuildOutline();
    updatePage();
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::showModal(PreparedReport report, QWidget* parent)
{
    ReportPreview preview(std::move(report), parent);
    preview.exec();
}

// The filters are set before exec(), so the menu is right when the window first appears.
void ReportPreview::showModal(PreparedReport report, std::vector<std::shared_ptr<ReportExportFilter>> filters,
                              QWidget* parent)
{
    ReportPreview preview(std::move(report), parent);
    preview.setExportFilters(std::move(filters));
    preview.exec();
}

// The old hook is moved out before the new one goes in, so a test can put it back when it ends. An
// empty hook turns the mechanism off.
ReportPreview::ShowHook ReportPreview::setShowHook(ShowHook hook)
{
    ShowHook old = std::move(showHook());
    showHook() = std::move(hook);
    return old;
}

ReportPreview::FileAnswer ReportPreview::setFileAnswer(FileAnswer answer)
{
    FileAnswer old = std::move(fileAnswer());
    fileAnswer() = std::move(answer);
    return old;
}

void ReportPreview::buildUi()
{
    toolBar_ = new QToolBar(this);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Every command is an action with a key, so the window works without a mouse.
    // An error of a command reaches the application's handler, as from any
    // other window.
    auto add = [this](const QString& text, const QKeySequence& key, std::function<void()> command) {
        QAction* a = toolBar_->addAction(text);
        a->setShortcut(key);
        a->setToolTip(QStringLiteral("%1 (%2)").arg(text, key.toString(QKeySequence::NativeText)));
        // The command is captured by copy: add() has returned long before the action is triggered.
        connect(a, &QAction::triggered, this, [command] { Application().guard(command); });
        return a;
    };
    add(tr("Imprimir"), QKeySequence::Print, [this] { print(); });
    add(tr("Configurar página"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), [this] { pageSetup(); });
    add(tr("Abrir"), QKeySequence::Open, [this] { loadReport(); });
    add(tr("Guardar"), QKeySequence::Save, [this] { saveReport(); });

    exportMenu_ = new QMenu(this);
    exportMenu_->setObjectName(QStringLiteral("MenuExportar"));
    auto* exportButton = new QToolButton(toolBar_);
    exportButton->setText(tr("Exportar"));
    exportButton->setMenu(exportMenu_);
    exportButton->setPopupMode(QToolButton::InstantPopup);
    toolBar_->addWidget(exportButton);
    // A tool button's menu has no key of its own, so an invisible action on the window carries the
    // shortcut and opens the menu.
    QAction* openExport = new QAction(this);
    openExport->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    connect(openExport, &QAction::triggered, exportButton, &QToolButton::showMenu);
    addAction(openExport);
    add(tr("Exportación rápida"), QKeySequence(Qt::CTRL | Qt::Key_E), [this] { quickExport(); });
    // The view's commands on a second row, so that nothing hides behind the
    // tool bar's overflow button in a narrow window.
    QToolBar* commands = toolBar_;
    // toolBar_ changes to the second row here, so later calls to add() land there; the first row
    // remains reachable through commands for the layout below.
    toolBar_ = new QToolBar(this);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);

    add(tr("Alejar"), QKeySequence::ZoomOut, [this] { zoomOut(); });
    zoomLabel_ = new QLabel(toolBar_);
    zoomLabel_->setMinimumWidth(48);
    zoomLabel_->setAlignment(Qt::AlignCenter);
    toolBar_->addWidget(zoomLabel_);
    add(tr("Acercar"), QKeySequence::ZoomIn, [this] { zoomIn(); });
    add(tr("Tamaño real"), QKeySequence(Qt::CTRL | Qt::Key_0), [this] { setZoom(1.0); });
    add(tr("Ancho de página"), QKeySequence(Qt::CTRL | Qt::Key_2), [this] { fitWidth(); });
    add(tr("Página entera"), QKeySequence(Qt::CTRL | Qt::Key_1), [this] { fitPage(); });
    toolBar_->addSeparator();

    add(tr("Primera"), QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { firstPage(); });
    add(tr("Anterior"), QKeySequence(Qt::Key_PageUp), [this] { priorPage(); });
    pageBox_ = new QSpinBox(toolBar_);
    pageBox_->setAccessibleName(tr("Página"));
    // Without this, typing 12 would report 1 first and jump to page 1 on the way. The value is now
    // reported when the entry is finished.
    pageBox_->setKeyboardTracking(false);
    toolBar_->addWidget(pageBox_);
    pageCountLabel_ = new QLabel(toolBar_);
    toolBar_->addWidget(pageCountLabel_);
    // The box counts from 1 and goToPage() from 0. updatePage() blocks this signal when it writes
    // the box itself.
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int page) { goToPage(page - 1); });
    add(tr("Siguiente"), QKeySequence(Qt::Key_PageDown), [this] { nextPage(); });
    add(tr("Última"), QKeySequence(Qt::CTRL | Qt::Key_End), [this] { lastPage(); });
    toolBar_->addSeparator();

    auto* findLabel = new QLabel(tr("&Buscar:"), toolBar_);
    findEdit_ = new QLineEdit(toolBar_);
    findEdit_->setClearButtonEnabled(true);
    findEdit_->setMaximumWidth(180);
    findLabel->setBuddy(findEdit_);
    toolBar_->addWidget(findLabel);
    toolBar_->addWidget(findEdit_);
    connect(findEdit_, &QLineEdit::returnPressed, this,
            [this] { Application().guard([&] { find(findEdit_->text()); }); });
    QAction* focusFind = new QAction(this);
    focusFind->setShortcut(QKeySequence::Find);
    connect(focusFind, &QAction::triggered, this, [this] {
        findEdit_->setFocus();
        findEdit_->selectAll();
    });
    addAction(focusFind);
    add(tr("Buscar siguiente"), QKeySequence::FindNext, [this] { findNext(); });
    toolBar_->addSeparator();

    // The outline: the pages, each with the rows that begin on it.
    outline_ = new QTreeWidget(this);
    outline_->setHeaderHidden(true);
    outline_->setVisible(false);
    outline_->setMinimumWidth(180);
    // Page and record items both carry their 0-based page in UserRole, so one handler serves the
    // two levels. The item is null when the tree has no current item.
    connect(outline_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            goToPage(item->data(0, Qt::UserRole).toInt());
    });
    QAction* outline = add(tr("Esquema"), QKeySequence(Qt::CTRL | Qt::Key_L),
                           [this] { outline_->setVisible(!outline_->isVisible()); });
    outline->setObjectName(QStringLiteral("Esquema"));
    outline->setCheckable(true);

    // Tools: the view's commands gathered in one menu.
    auto* tools = new QMenu(this);
    // Widgets placed on the bar, such as the zoom label and the page box, also appear among its
    // actions but have no text, and the test on text leaves them out. The loop runs before the
    // tools button and the edit action are added, so neither gets into the menu.
    for (QAction* a : toolBar_->actions())
        if (!a->isSeparator() && a != outline && !a->text().isEmpty())
            tools->addAction(a);
    auto* toolsButton = new QToolButton(toolBar_);
    toolsButton->setObjectName(QStringLiteral("Herramientas"));
    toolsButton->setText(tr("Herramientas"));
    toolsButton->setMenu(tools);
    toolsButton->setPopupMode(QToolButton::InstantPopup);
    toolBar_->addWidget(toolsButton);

    // The prepared pages are not edited here: the button is there, off.
    QAction* edit = toolBar_->addAction(tr("Editar"));
    edit->setObjectName(QStringLiteral("Editar"));
    edit->setEnabled(false);
    edit->setToolTip(tr("La edición de las páginas preparadas está desactivada"));

    view_ = new PageView(this);
    // The scroll area takes ownership of the view. Focus given to the window is passed on to the
    // scroll area further down, so the arrow keys scroll the page.
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(view_);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    scroll_->setFocusPolicy(Qt::StrongFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(commands);
    layout->addWidget(toolBar_);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(outline_);
    body->addWidget(scroll_, 1);
    layout->addLayout(body, 1);
    setFocusProxy(scroll_);
    // Fills the menu with the registry's formats, as no others can have been given yet.
    rebuildExportMenu();
}

// filtersSet_ records that a list was given, so an empty one means no formats at all instead of
// falling back to the registry.
void ReportPreview::setExportFilters(std::vector<std::shared_ptr<ReportExportFilter>> filters)
{
    filters_ = std::move(filters);
    filtersSet_ = true;
    rebuildExportMenu();
}

// Clearing the menu also deletes the actions it owns, and their connections with them. Each new
// action keeps the format's name and not the filter, which is looked up again when the action is
// triggered.
void ReportPreview::rebuildExportMenu()
{
    exportMenu_->clear();
    const auto filters = filtersSet_ ? filters_ : ReportExportRegistry::instance().filters();
    for (const auto& f : filters) {
        const QString name = f->name();
        connect(exportMenu_->addAction(name), &QAction::triggered, this,
                [this, name] { Application().guard([&] { exportWith(name); }); });
    }
}

// Returns shared ownership, so the filter stays alive during an export even if the list is
// replaced. The first match wins; an unknown name throws instead of giving null.
std::shared_ptr<ReportExportFilter> ReportPreview::filterNamed(const QString& name) const
{
    const auto filters = filtersSet_ ? filters_ : ReportExportRegistry::instance().filters();
    for (const auto& f : filters)
        if (f->name() == name)
            return f;
    throw Exception(QStringLiteral("No hay un formato de exportación \"%1\".").arg(name));
}

// Assigning report_ invalidates the page pointer held by the view, so updatePage() must follow
// before control returns to the event loop. The search text is dropped with the old report; the
// zoom stays.
void ReportPreview::setReport(PreparedReport report)
{
    report_ = std::move(report);
    page_ = 0;
    findText_.clear();
    rebuildOutline();
    updatePage();
}

// Each page, with the records whose rows begin on it, numbered as printed.
void ReportPreview::rebuildOutline()
{
    // Clearing and filling the tree can change its current item, which would call goToPage()
    // halfway through the rebuild.
    const QSignalBlocker quiet(outline_);
    outline_->clear();
    // Runs on across pages: with three master rows on page 1, the first on page 2 is record 4.
    int record = 0;
    for (int p = 0; p < report_.pageCount(); ++p) {
        auto* page = new QTreeWidgetItem(outline_, {tr("Página %1").arg(p + 1)});
        page->setData(0, Qt::UserRole, p);
        for (const PreparedBand& band : report_.pages[size_t(p)].bands)
            if (band.kind == BandKind::MasterData) {
                auto* row = new QTreeWidgetItem(page, {tr("Registro %1").arg(++record)});
                row->setData(0, Qt::UserRole, p);
            }
    }
}

// Brings the title, page box, labels and view into line with the state, and is the one place that
// hands a page to the view. It clamps page_ and emits no signal, so callers announce changes
// themselves.
void ReportPreview::updatePage()
{
    const int count = report_.pageCount();
    page_ = count == 0 ? 0 : std::clamp(page_, 0, count - 1);
    setWindowTitle(tr("Vista previa - %1").arg(report_.title.isEmpty() ? report_.name : report_.title));
    {
        // Both setRange() and setValue() can report a new value, which would come back through
        // goToPage(). The block ends with this scope.
        const QSignalBlocker block(pageBox_);
        pageBox_->setRange(count == 0 ? 0 : 1, std::max(count, 1));
        pageBox_->setValue(page_ + 1);
    }
    pageCountLabel_->setText(tr(" de %1 ").arg(count));
    zoomLabel_->setText(QStringLiteral("%1 %").arg(qRound(zoom_ * 100)));
    view_->show(count == 0 ? nullptr : &report_.pages[size_t(page_)], zoom_, findText_);
}

double ReportPreview::zoom() const { return zoom_; }

// Out-of-range pages are clamped, so the navigation slots can pass page_ - 1 or page_ + 1
// unchecked: on the first page -1 becomes 0, equals page_ and does nothing. A real change scrolls
// to the top of the new page and then emits the signal.
void ReportPreview::goToPage(int page)
{
    if (report_.pageCount() == 0)
        return;
    page = std::clamp(page, 0, report_.pageCount() - 1);
    if (page == page_)
        return;
    page_ = page;
    updatePage();
    scroll_->verticalScrollBar()->setValue(0);
    emit pageChanged(page_);
}

void ReportPreview::firstPage() { goToPage(0); }
void ReportPreview::priorPage() { goToPage(page_ - 1); }
void ReportPreview::nextPage() { goToPage(page_ + 1); }
void ReportPreview::lastPage() { goToPage(report_.pageCount() - 1); }

void ReportPreview::setZoom(double zoom)
{
    // Clamping comes before the comparison, so zooming in at 800 % asks for 10.0, gets 8.0 and
    // ends without a repaint or a signal.
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (qFuzzyCompare(zoom, zoom_))
        return;
    zoom_ = zoom;
    updatePage();
    emit zoomChanged(zoom_);
}

void ReportPreview::zoomIn() { setZoom(zoom_ * kZoomStep); }
void ReportPreview::zoomOut() { setZoom(zoom_ / kZoomStep); }

// Solves scale() for the zoom that makes the current page fill the viewport. The scroll bar's
// width is set aside whether or not the bar is showing. With a viewport of 900 pixels and a bar of
// 16, room is 860; a page of 595 points at 96 dpi is 793.3 pixels wide, so the zoom is about 1.08.
void ReportPreview::fitWidth()
{
    if (report_.pageCount() == 0)
        return;
    const double pointsWide = report_.pages[size_t(page_)].size.width();
    const int room = scroll_->viewport()->width() - 2 * 12 - scroll_->verticalScrollBar()->sizeHint().width();
    setZoom(room / (pointsWide * view_->logicalDpiX() / 72.0));
}

void ReportPreview::fitPage()
{
    if (report_.pageCount() == 0)
        return;
    const QSizeF points = report_.pages[size_t(page_)].size * (view_->logicalDpiX() / 72.0);
    const QSize room = scroll_->viewport()->size() - QSize(24, 24);
    // The smaller ratio makes both dimensions fit: 0.9 by width and 0.6 by height gives 60 %.
    setZoom(std::min(room.width() / points.width(), room.height() / points.height()));
}

// Searches from the current page to the last, without going back to the start. An empty text
// removes the highlight and answers false with no message. When nothing is found the page stays,
// but the text is kept for findNext().
bool ReportPreview::find(const QString& text)
{
    findText_ = text;
    if (text.isEmpty()) {
        updatePage();
        return false;
    }
    for (int p = page_; p < report_.pageCount(); ++p) {
        if (report_.pageText(p).contains(text, Qt::CaseInsensitive)) {
            // Set directly and not through goToPage(), which returns early when the match is on
            // the current page and would leave the highlight undrawn. The signal therefore goes
            // out even if the page is the same.
            page_ = p;
            updatePage();
            emit pageChanged(page_);
            return true;
        }
    }
    updatePage();
    ShowMessage(tr("No se encontró el texto \"%1\".").arg(text));
    return false;
}

// Moves by page, not by occurrence: several matches on one page are one stop, as all are
// highlighted together. With no search under way it starts one from the edit box, and that
// includes the current page.
bool ReportPreview::findNext()
{
    if (findText_.isEmpty())
        return find(findEdit_->text());
    const int from = page_;
    for (int p = from + 1; p < report_.pageCount(); ++p) {
        if (report_.pageText(p).contains(findText_, Qt::CaseInsensitive)) {
            goToPage(p);
            return true;
        }
    }
    ShowMessage(tr("No se encontró el texto \"%1\".").arg(findText_));
    return false;
}

QString ReportPreview::askFile(const QString& caption, const QString& filter, const QString& proposed, bool save)
{
    if (fileAnswer())
        return fileAnswer()(caption, filter, proposed, save);
    if (!save)
        return QFileDialog::getOpenFileName(this, caption, proposed, filter);
    // Exports replace an existing file without asking; so does saving.
    return QFileDialog::getSaveFileName(this, caption, proposed, filter, nullptr, QFileDialog::DontConfirmOverwrite);
}

// The title when there is one, otherwise the name: the same choice as in the window's caption.
QString ReportPreview::baseName() const
{
    return proposedFileStem(report_.title.isEmpty() ? report_.name : report_.title, report_.company);
}

void ReportPreview::print()
{
    QPrinter& printer = Printer().qprinter();
    // With no printer installed the application printer writes a PDF: it
    // needs a file, asked for each time.
    const bool toFile = Printer().printsToPdf();
    if (toFile) {
        const QString file = askFile(tr("Imprimir en un archivo PDF"), tr("Archivos PDF (*.pdf)"),
                                     QDir::home().filePath(baseName() + QStringLiteral(".pdf")), true);
        if (file.isEmpty())
            return;
        printer.setOutputFileName(file);
    }
    // Clears the file name when the function ends, also when printing throws, so that the
    // application's printer does not keep writing to this file. It acts only if the name was set
    // here.
    struct ClearFile
    {
        QPrinter& p;
        bool on;
        ~ClearFile()
        {
            if (on)
                p.setOutputFileName({});
        }
    } clear{printer, toFile};
    ReportPainter::print(report_, printer);
}

void ReportPreview::pageSetup() { Printer().setupDialog(this); }

void ReportPreview::loadReport()
{
    const QString file = askFile(tr("Abrir informe preparado"), kPreparedFilter, lastExport().folder, false);
    if (file.isEmpty())
        return;
    // The file is loaded in full before setReport() is entered, so a failed load leaves the
    // current report on screen.
    setReport(loadPreparedReport(file));
}

void ReportPreview::saveReport()
{
    const QString folder = lastExport().folder.isEmpty() ? QDir::homePath() : lastExport().folder;
    QString file = askFile(tr("Guardar informe preparado"), kPreparedFilter,
                           QDir(folder).filePath(baseName() + QStringLiteral(".vrp")), true);
    if (file.isEmpty())
        return;
    // Adds the extension only when the name has none: "Ventas" becomes "Ventas.vrp", while
    // "Ventas.copia" is kept as typed.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".vrp");
    savePreparedReport(report_, file);
}

void ReportPreview::exportWith(const QString& filterName)
{
    const auto filter = filterNamed(filterName);
    const QString folder = lastExport().folder.isEmpty() ? QDir::homePath() : lastExport().folder;
    QString file = askFile(tr("Exportar a %1").arg(filter->name()), filter->fileFilter(),
                           QDir(folder).filePath(baseName() + QLatin1Char('.') + filter->suffix()), true);
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += QLatin1Char('.') + filter->suffix();
    exportTo(filterName, file);
}

// Writes without asking anything, for callers that already have a full path.
void ReportPreview::exportTo(const QString& filterName, const QString& file)
{
    const auto filter = filterNamed(filterName);
    // The null label leaves out the cancel button. The maximum is at least 1 because a range of 0
    // to 0 would show a busy indicator instead of progress.
    QProgressDialog progress(tr("Exportando a %1...").arg(filter->name()), QString(), 0,
                             std::max(report_.pageCount(), 1), this);
    progress.setWindowTitle(tr("Exportar"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    // The filter reports its own total, which may differ from the page count, so the maximum is
    // updated on each call.
    filter->write(report_, file, [&](int done, int total) {
        progress.setMaximum(std::max(total, 1));
        progress.setValue(done);
    });
    progress.setValue(progress.maximum());
    // Reached only if write() did not throw, so a failed export does not change what quick export
    // repeats.
    lastExport() = {filter->name(), QFileInfo(file).absolutePath()};
}

// Repeats the last export without a dialog, with the file name taken from the present report: last
// format PDF and folder /informes give /informes/ plus the report's stem and the filter's suffix.
// If there was no earlier export, or this window does not offer that format, the first format is
// used and the file is asked for.
void ReportPreview::quickExport()
{
    const LastExport last = lastExport();
    const auto filters = filtersSet_ ? filters_ : ReportExportRegistry::instance().filters();
    if (filters.empty())
        throw Exception(tr("No hay formatos de exportación."));
    std::shared_ptr<ReportExportFilter> filter;
    for (const auto& f : filters)
        if (f->name() == last.filter)
            filter = f;
    if (!filter || last.folder.isEmpty()) {
        exportWith(filters.front()->name());
        return;
    }
    exportTo(filter->name(), QDir(last.folder).filePath(baseName() + QLatin1Char('.') + filter->suffix()));
}

void ReportPreview::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can receive several show events; hookRun_ keeps the hook to one run for each
    // window.
    if (hookRun_ || !showHook())
        return;
    hookRun_ = true;
    // After exec() has started its loop, so the hook may close the window.
    QTimer::singleShot(0, this, [this] {
        // A copy, so the hook can call setShowHook() without destroying the function being
        // executed.
        const ShowHook hook = showHook();
        hook(*this);
        // Closes the window if the hook left it open; otherwise exec() would wait for a person and
        // the test would hang.
        if (isVisible())
            reject();
    });
}

}   // namespace vreport
