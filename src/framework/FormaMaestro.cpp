#include "FormaMaestro.h"
#include "FormaMaestro_p.h"
#include "AppServerConnector.h"
#include "Application.h"
#include "DataSetReportLink.h"
#include "DataSetStatus.h"
#include "Exceptions.h"
#include "GridColumnWidths.h"
#include "GridExport.h"
#include "MasterGrid.h"
#include "MasterListing.h"
#include "MasterLogin.h"
#include "MenuKeyText.h"
#include "PendingEdit.h"
#include "Printer.h"
#include "ReportPreparer.h"
#include "ReportPreview.h"
#include "ReconcileDialog.h"
#include "SClientDataSet.h"
#include "SDataSource.h"
#include "SharedIcon.h"
#include "TVDBEdit.h"
#include "TVDatasetLog.h"
#include "TVNavegador.h"
#include "TVNotas.h"
#include "TVSDBQbe.h"
#include "TVsCmbCodigo.h"
#include "Ugnnorma.h"
#include <QFont>
#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <utility>

namespace {

bool editing(const SClientDataSet* ds)
{
    return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
}

TfrmFormaMaestro::ExportFileAnswer& exportFileAnswer()
{
    static TfrmFormaMaestro::ExportFileAnswer answer;
    return answer;
}

// Where the last export went: the next one proposes the same folder.
QString& lastExportFolder()
{
    static QString folder;
    return folder;
}

const QString kXlsxFilter = QStringLiteral("Libros de Excel (*.xlsx)");
// %1 takes the separator in use when the dialog opens; exportGrid compares the filled-in text with
// the filter the user chose.
const QString kCsvFilter = QStringLiteral("Archivos CSV separados por \"%1\" (*.csv)");

// The application printer's paper and orientation, for a listing.
vreport::PageSetup printerPage()
{
    vreport::PageSetup page;
    const QPageSize size = Printer().pageSize();
    if (size.id() == QPageSize::A4) {
        page.paper = vreport::PaperSize::A4;
    } else if (size.id() == QPageSize::Letter) {
        page.paper = vreport::PaperSize::Letter;
    } else {
        const QSizeF mm = size.size(QPageSize::Millimeter);
        page.paper = vreport::PaperSize::Custom;
        // The orientation is kept apart from the size, so a custom paper is stored upright: 297 x
        // 210 mm becomes 210 x 297.
        page.customSizeMm = mm.width() <= mm.height() ? mm : mm.transposed();
    }
    page.orientation = Printer().orientation() == QPageLayout::Landscape ? vreport::Orientation::Landscape
                                                                         : vreport::Orientation::Portrait;
    return page;
}

// A file name from a window's title: its last part ("... - Parámetros"),
// without the characters a file name may not hold.
QString fileNameFrom(const QString& title)
{
    // A title without " - " is taken whole. "Altas/Bajas" loses its slash and gives "AltasBajas";
    // a title with nothing left gives "grilla", so the proposed name is not empty.
    QString name = title.section(QStringLiteral(" - "), -1).trimmed();
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (QChar c : forbidden)
        name.remove(c);
    return name.isEmpty() ? QStringLiteral("grilla") : name;
}

// The first control of the record view that takes the focus by Tab.
QWidget* firstTabStop(QWidget* view)
{
    // The focus chain is a ring through the whole window, so the walk ends when it comes back to
    // the view, and controls outside the view are passed over. isVisibleTo asks whether the
    // control would show once the view does, which also works before the window is on screen.
    for (QWidget* w = view->nextInFocusChain(); w && w != view; w = w->nextInFocusChain()) {
        if (view->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(view) && w->isEnabled())
            return w;
    }
    return nullptr;
}

}   // namespace

TfrmFormaMaestro::TfrmFormaMaestro(QWidget* parent) : QWidget(parent), DCOMCnction(new SDCOMConnection(this))
{
    Q_INIT_RESOURCE(framework);
    setObjectName(QStringLiteral("frmFormaMaestro"));
    DCOMCnction->setObjectName(QStringLiteral("DCOMCnction"));
    connectToLoginAppServer(*DCOMCnction);
    dtsFrm = new SDataSource(this);
    dtsFrm->setObjectName(QStringLiteral("dtsFrm"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildDataComponents();
    buildTitleStrip();
    buildWorkArea();
    layout->addWidget(GridPanel1);
    layout->addWidget(PnlFrmPrncpal, 1);
    bindCommands();
    resize(725, 469);
}

TfrmFormaMaestro::~TfrmFormaMaestro()
{
    if (hostWindow_)
        hostWindow_->removeEventFilter(this);
}

// The record's company by code and name, marked when it is not the
// current one (where new details would not be its own).
void TfrmFormaMaestro::showRecordCompany()
{
    const SClientDataSet* ds = master();
    const TField* f = ds && ds->active() && !ds->isEmpty() ? ds->FindField(QStringLiteral("COD_EMPR")) : nullptr;
    if (!f || f->IsNull()) {
        EdtEmpresaRegistro->clear();
        EdtEmpresaRegistro->setToolTip(QString());
        EdtEmpresaRegistro->setStyleSheet(QString());
        return;
    }
    const int code = f->AsInteger();
    const QString name = companyNames_.value(code);
    const QString text = name.isEmpty() ? QString::number(code) : QStringLiteral("%1 - %2").arg(code).arg(name);
    EdtEmpresaRegistro->setText(text);
    EdtEmpresaRegistro->setCursorPosition(0);   // the code and the name's start, where a long name is cut
    const bool other = code != Application().Tag();
    EdtEmpresaRegistro->setStyleSheet(other ? QStringLiteral("color: #a00000; font-weight: bold;") : QString());
    EdtEmpresaRegistro->setToolTip(
        other ? QStringLiteral("El registro mostrado es de la empresa %1; la empresa actual es la %2.")
                    .arg(text)
                    .arg(Application().Tag())
              : QStringLiteral("Empresa del registro mostrado: %1").arg(text));
}

void TfrmFormaMaestro::bindCommands()
{
    const auto guarded = [this](QAction* a, std::function<void()> f) {
        connect(a, &QAction::triggered, this, [f = std::move(f)] { Application().guard(f); });
    };
    guarded(Historial1, [this] { VDtstLgFrm->mostrarHistorial(this); });
    connect(Salir1, &QAction::triggered, this, [this] { window()->close(); });
    guarded(Primero1, [this] { navigate(TVNavegador::nbFirst); });
    guarded(Anterior1, [this] { navigate(TVNavegador::nbPrior); });
    guarded(Siguiente1, [this] { navigate(TVNavegador::nbNext); });
    guarded(Ultimo1, [this] { navigate(TVNavegador::nbLast); });
    guarded(Nuevo1, [this] { navigate(TVNavegador::nbInsert); });
    guarded(Borrar1, [this] { navigate(TVNavegador::nbDelete); });
    // The detail rows first: cancelling or saving the record may re-read them.
    guarded(Guardar1, [this] { postPendingEdits(editedDataSets()); });
    guarded(Cancelar1, [this] { cancelPendingEdits(editedDataSets()); });
    // The navigator's moves leave the record: unsaved changes are asked
    // about first, as for the menu's keys.
    VNvgdrFrm->BeforeAction = [this](TVNavegador::Button b) {
        switch (b) {
        case TVNavegador::nbEdit:
        case TVNavegador::nbPost:
        case TVNavegador::nbCancel: return true;
        default: return resolvePendingEdit();
        }
    };
    guarded(Refrescar1, [this] { refreshMaster(); });
    guarded(Consultar1, [this] {
        if (resolvePendingEdit())
            DBQbe1->Click();
    });
    guarded(QuitarFiltro1, [this] { removeFilter(); });
    connect(TBtnFiltro, &QToolButton::clicked, this, [this] { Application().guard([this] { removeFilter(); }); });
    connect(DBQbe1, &TVSDBQbe::filtroCambiado, this, &TfrmFormaMaestro::updateCommands);
    connect(&Application(), &TApplication::tagChanged, this, &TfrmFormaMaestro::showRecordCompany);
    connect(CambiarVista1, &QAction::triggered, this, [this] { showRecordView(!recordViewShown()); });
    connect(TBtnVista, &QToolButton::clicked, this, [this](bool on) { showRecordView(on); });
    connect(cmbEmpresa, &TVsCmbCodigo::clicked, this, &TfrmFormaMaestro::companyChosen);
    guarded(Exportar, [this] { exportGrid(); });
    connect(RestaurarAnchos1, &QAction::triggered, this, &TfrmFormaMaestro::restoreColumnWidths);
    bindReportCommands();

    connect(dtsFrm, &SDataSource::stateChange, this, &TfrmFormaMaestro::updateCommands);
    connect(dtsFrm, &SDataSource::dataChange, this, &TfrmFormaMaestro::updateCommands);
    connect(dtsFrm, &SDataSource::dataSetChanged, this, &TfrmFormaMaestro::updateCommands);
    updateCommands();
}

// The reports button runs the command of the form (a derived form's own
// version included). The print commands and the page set-up answer only
// while the derived form leaves them to the frame.
void TfrmFormaMaestro::bindReportCommands()
{
    connect(SpdBttnReportes, &QToolButton::clicked, this,
            [this] { Application().guard([this] { SpdBttnReportesClick(); }); });
    for (QToolButton* b : {spbReporte, spbPreview})
        connect(b, &QToolButton::clicked, this, [this, b] {
            // Asked at each click and not when connecting, so a handler that a derived form
            // connects after this constructor still counts.
            if (!static_cast<FrameButton*>(b)->handledElsewhere())
                Application().guard([this] { SpdBttnReportesClick(); });
        });
    for (QAction* a : {Imprimir1, Imprimir3})
        connect(a, &QAction::triggered, this, [this, a] {
            if (!static_cast<FrameAction*>(a)->handledElsewhere())
                Application().guard([this] { SpdBttnReportesClick(); });
        });
    connect(PrepararPgina1, &QAction::triggered, this, [this] {
        if (!static_cast<FrameAction*>(PrepararPgina1)->handledElsewhere())
            Printer().setupDialog(this);
    });
    // Must follow the connections above. spbReporte has one receiver now, so 1 is kept; a derived
    // form's handler makes 2, and as 2 > 1 the frame's lambda does nothing. Counted before them,
    // the kept number would be 0 and the frame would take its own lambda for a foreign handler.
    for (QToolButton* b : {spbReporte, spbPreview})
        static_cast<FrameButton*>(b)->keepFrameReceivers();
    for (QAction* a : {Imprimir1, Imprimir3, PrepararPgina1})
        static_cast<FrameAction*>(a)->keepFrameReceivers();
}

void TfrmFormaMaestro::updateCommands()
{
    const SClientDataSet* ds = master();
    const bool active = ds && ds->active();
    const bool hasRecord = active && !ds->isEmpty();
    for (QAction* a : {Primero1, Anterior1, Siguiente1, Ultimo1, Nuevo1, Refrescar1, Consultar1})
        a->setEnabled(active);
    Borrar1->setEnabled(hasRecord);
    Historial1->setEnabled(hasRecord && ds->State() != TDataSetState::dsInsert);
    const QList<SClientDataSet*> edited = editedDataSets();
    const bool changing = std::any_of(edited.begin(), edited.end(), [](const SClientDataSet* d) { return editing(d); });
    Guardar1->setEnabled(changing);
    Cancelar1->setEnabled(changing);
    Exportar->setEnabled(active);
    // The query re-runs the dataset: an edit would be lost, so the button
    // waits for it to end (F3 asks instead).
    DBQbe1->setEnabled(active && !editing(ds));
    showFilter(DBQbe1->Filtrado());
    showRecordCompany();
}

// The status line says when the rows are a query's, and how to see all.
void TfrmFormaMaestro::showFilter(bool filtered)
{
    QuitarFiltro1->setEnabled(filtered);
    TBtnFiltro->setVisible(filtered);
    LblFiltro->setVisible(filtered);
    if (filtered)
        LblFiltro->setText(
            QStringLiteral("Con filtro de consulta (%1: Quitar filtro)").arg(menuKeyText(QuitarFiltro1->shortcut())));
}

void TfrmFormaMaestro::removeFilter()
{
    if (!DBQbe1->Filtrado() || !resolvePendingEdit())
        return;
    DBQbe1->QuitarFiltro();
    locateCompanyRecord();
}

// --- the master dataset ---------------------------------------------------------

SClientDataSet* TfrmFormaMaestro::master() const { return dtsFrm->DataSet(); }

// Hands the master dataset to the tools that take a dataset and not a data source. It runs from
// FormCreate, so the dataset that dtsFrm holds at that moment is the one bound.
void TfrmFormaMaestro::bindMasterDataSet()
{
    SClientDataSet* ds = master();
    VDtstLgFrm->setDataSet(ds);
    NotasVemora->setDataSet(ds);
    // A derived form may have given the query another dataset before; that choice stays.
    if (!DBQbe1->dataSet())
        DBQbe1->SetDataset(ds);
    // A change refused because another user got there first is shown to
    // the user to settle, unless the derived form's data module does it.
    if (ds && !ds->OnReconcileError)
        ds->OnReconcileError = [this](SClientDataSet&, const ReconcileConflict& conflict) {
            return showReconcileDialog(this, conflict);
        };
}

// Goes through the navigator's own button, so menu keys and tool bar behave alike. A pending edit
// is settled before the move, insertion or deletion; when that is refused, the button is not run.
void TfrmFormaMaestro::navigate(int button)
{
    if (!master() || !master()->active())
        return;
    if (!resolvePendingEdit())
        return;
    VNvgdrFrm->BtnClick(TVNavegador::Button(button));
}

void TfrmFormaMaestro::refreshMaster()
{
    if (!master() || !resolvePendingEdit())
        return;
    VNvgdrFrm->BtnClick(TVNavegador::nbRefresh);
}

QList<SClientDataSet*> TfrmFormaMaestro::editedDataSets() const
{
    QList<SClientDataSet*> all;
    for (const QPointer<SClientDataSet>& d : details_)
        if (d)
            all << d.data();
    if (master())
        all << master();
    return all;
}

void TfrmFormaMaestro::addDetailDataSet(SClientDataSet* detail)
{
    if (!detail || details_.contains(detail))
        return;
    details_ << detail;
    connect(detail, &SClientDataSet::stateChanged, this, &TfrmFormaMaestro::updateCommands);
    updateCommands();
}

bool TfrmFormaMaestro::resolvePendingEdit() { return resolvePendingEdits(editedDataSets()); }

// --- creation and the company -------------------------------------------------

// Each grid of the window keeps the widths its user gave its columns.
void TfrmFormaMaestro::keepColumnWidths()
{
    // The login's user, also after a change of company rewrote the code.
    if (widthsUser_.isEmpty())
        widthsUser_ = gStCodiUsua.trimmed().toUpper();
    for (TVemoraDBgrid* grid : findChildren<TVemoraDBgrid*>())
        if (!grid->findChild<GridColumnWidths*>(QString(), Qt::FindDirectChildrenOnly))
            new GridColumnWidths(grid, QStringLiteral("%1/%2/%3").arg(objectName(), grid->objectName(), widthsUser_));
}

void TfrmFormaMaestro::restoreColumnWidths()
{
    // A grid of the record view keeps its widths from earlier sessions even
    // before the view is first shown: it is made now, to forget them too.
    prepareRecordView();
    for (GridColumnWidths* widths : findChildren<GridColumnWidths*>())
        widths->restoreGiven();
}

void TfrmFormaMaestro::FormCreate()
{
    bindMasterDataSet();
    const MasterLogin login = openMasterLogin(*DCOMCnction, *CdsGnUempr);
    keepColumnWidths();
    fillCompanies(login.companies, login.company);
    // A derived form's lists for the login company are open before the
    // master dataset, whose rules may read them.
    cmbEmpresaChange();
    if (SClientDataSet* ds = master()) {
        ds->open();
        locateCompanyRecord();
    }
    // The keys work from the first moment the window is shown.
    showRecordView(recordViewShown());
}

// The selector's items and Codigos run in parallel: entry i of one belongs to entry i of the
// other, so both are cleared and filled together.
void TfrmFormaMaestro::fillCompanies(const QVector<GrantedCompany>& companies, int company)
{
    // Signals stay blocked until the method returns, so filling and preselecting do not look like
    // a choice made by the user.
    const QSignalBlocker quiet(cmbEmpresa);
    cmbEmpresa->clearItems();
    cmbEmpresa->Codigos().clear();
    companyNames_.clear();
    // Stays -1 when the login's company is not among those granted; the selector is then left
    // without a choice.
    companyIndex_ = -1;
    for (const GrantedCompany& c : companies) {
        companyNames_.insert(c.code, c.name);
        // The count before the insertion is the index the new item will get: for companies 1, 3
        // and 7 with 3 current, one item exists when 3 comes up, so the index is 1.
        if (c.code == company)
            companyIndex_ = cmbEmpresa->count();
        cmbEmpresa->addItemText(QStringLiteral("%1 - %2").arg(c.code).arg(c.name));
        cmbEmpresa->Codigos() << QString::number(c.code);
    }
    cmbEmpresa->setItemIndex(companyIndex_);
    cmbEmpresa->view()->setMinimumWidth(cmbEmpresa->view()->sizeHintForColumn(0) + 24);
    cmbEmpresa->setToolTip(cmbEmpresa->currentText());
}

// The user picked an entry of the selector.
void TfrmFormaMaestro::companyChosen()
{
    const int chosen = cmbEmpresa->ItemIndex();
    if (chosen == companyIndex_)
        return;
    if (!resolvePendingEdit()) {
        // The selector already shows the new entry, so a refusal puts it back on the company still
        // in force.
        cmbEmpresa->setItemIndex(companyIndex_);
        return;
    }
    // Recorded before the change runs, so that an error in cmbEmpresaChange leaves companyIndex_
    // in step with what the selector shows.
    companyIndex_ = chosen;
    cmbEmpresa->setToolTip(cmbEmpresa->currentText());
    Application().guard([this] { cmbEmpresaChange(); });
}

// Makes the selected code the application's tag, from which the listing looks up the company's
// name and locateCompanyRecord takes the code to find. A selection without a numeric code leaves
// the tag as it was.
void TfrmFormaMaestro::cmbEmpresaChange()
{
    bool ok = false;
    const int company = cmbEmpresa->codigoActual().toInt(&ok);
    if (!ok)
        return;
    Application().setTag(company);
    locateCompanyRecord();
}

// The master dataset shows the current company's record when its rows are
// those of several companies.
void TfrmFormaMaestro::locateCompanyRecord()
{
    SClientDataSet* ds = master();
    // Only in browse state: a closed dataset has no row to find, and a move during an edit would
    // leave the record being edited. A dataset without COD_EMPR stays where it is.
    if (!ds || ds->State() != TDataSetState::dsBrowse || !ds->FindField(QStringLiteral("COD_EMPR")))
        return;
    ds->Locate(QStringLiteral("COD_EMPR"), {Application().Tag()});
}

// --- listing and export ------------------------------------------------------

QString TfrmFormaMaestro::listingTitle() const
{
    if (!windowTitle().isEmpty())
        return windowTitle();
    return window()->windowTitle().isEmpty() ? QStringLiteral("Listado") : window()->windowTitle();
}

void TfrmFormaMaestro::SpdBttnReportesClick()
{
    SClientDataSet* ds = master();
    if (!ds)
        throw Exception(QStringLiteral("La ventana no tiene datos que listar."));
    // The listing walks the records: an edit would be saved on the way.
    if (!resolvePendingEdit())
        return;
    if (!ds->active())
        ds->open();   // the grid has its columns once its dataset is open
    MasterListing listing;
    listing.title = listingTitle();
    listing.company = companyNames_.value(Application().Tag());
    listing.columns = visibleGridColumns(*DBGFrm);
    listing.page = printerPage();
    if (listing.columns.isEmpty())
        throw Exception(QStringLiteral("La grilla no muestra ninguna columna que listar."));

    DataSetReportLink link(ds);
    const vreport::DataLinks links{{MasterListing::linkName(), &link}};
    const int recNo = ds->recNo();
    const auto putBack = [ds, recNo] {
        if (ds->active() && recNo > 0 && recNo <= ds->recordCount() && ds->recNo() != recNo)
            ds->setRecNo(recNo);
    };
    vreport::PreparedReport report;
    try {
        report = vreport::prepareReport(listing.definition(), links);
    } catch (...) {
        putBack();
        throw;
    }
    putBack();
    vreport::ReportPreview::showModal(std::move(report), this);
}

// The given function replaces the save dialog and receives its caption, filters and proposed path.
// The previous one is returned so that the caller can restore it; an empty one brings the dialog
// back.
TfrmFormaMaestro::ExportFileAnswer TfrmFormaMaestro::setExportFileAnswer(ExportFileAnswer answer)
{
    return std::exchange(exportFileAnswer(), std::move(answer));
}

void TfrmFormaMaestro::exportGrid()
{
    SClientDataSet* ds = master();
    if (!ds || !ds->active())
        return;
    const QVector<GridColumn> columns = visibleGridColumns(*DBGFrm);
    if (columns.isEmpty())
        throw Exception(QStringLiteral("La grilla no muestra ninguna columna que exportar."));

    const QString caption = QStringLiteral("Exportar la grilla");
    const QString csvFilter = kCsvFilter.arg(csvSeparator());
    const QString filters = kXlsxFilter + QStringLiteral(";;") + csvFilter;
    const QString folder = lastExportFolder().isEmpty() ? QDir::homePath() : lastExportFolder();
    const QString proposed = QDir(folder).filePath(fileNameFrom(listingTitle()) + QStringLiteral(".xlsx"));
    QString chosenFilter = kXlsxFilter;
    QString file = exportFileAnswer() ? exportFileAnswer()(caption, filters, proposed)
                                      : QFileDialog::getSaveFileName(this, caption, proposed, filters, &chosenFilter,
                                                                     QFileDialog::DontConfirmOverwrite);
    if (file.isEmpty())
        return;
    std::optional<GridFileFormat> format = gridFileFormat(file);
    if (!format) {
        // When the name tells no format, the filter picked in the dialog decides: "ventas" becomes
        // "ventas.csv" under the CSV filter and "ventas.xlsx" otherwise. An answer from
        // setExportFileAnswer does not touch chosenFilter, so it gets .xlsx.
        const bool csv = chosenFilter == csvFilter;
        file += csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
        format = csv ? GridFileFormat::Csv : GridFileFormat::Xlsx;
    }
    // Kept before the writing starts, so a cancelled or failed export also sets the folder
    // proposed next.
    lastExportFolder() = QFileInfo(file).absolutePath();

    // The maximum is at least 1, because a progress dialog running from 0 to 0 shows a busy
    // indicator and no progress.
    QProgressDialog progress(QStringLiteral("Exportando la grilla a \"%1\"...").arg(QFileInfo(file).fileName()),
                             QStringLiteral("Cancelar"), 0, std::max(ds->rowCount(), 1), this);
    progress.setWindowTitle(caption);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // In a window-modal progress dialog setValue also processes events, which is how a click on
    // Cancelar gets noticed during the writing; from then on the callback returns false.
    writeGridFile(*ds, columns, file, *format, [&progress](int done, int) {
        progress.setValue(done);
        return !progress.wasCanceled();
    });
}

void TfrmFormaMaestro::HvAsignarRptPreview(const QList<QObject*>& components) { rptPreview_ = components; }

// --- views ----------------------------------------------------------------------

bool TfrmFormaMaestro::recordViewShown() const { return PnlVistas->currentWidget() == ScBFrm; }

void TfrmFormaMaestro::showRecordView(bool on)
{
    if (on)
        prepareRecordView();
    PnlVistas->setCurrentWidget(on ? static_cast<QWidget*>(ScBFrm) : DBGFrm);
    TBtnVista->setChecked(on);
    if (!on) {
        DBGFrm->setFocus();
    } else if (QWidget* first = firstTabStop(ScBFrm->widget())) {
        first->setFocus();
    } else {
        ScBFrm->setFocus();
    }
}

// Escape that no control of the record view used takes the user back to
// the grid.
void TfrmFormaMaestro::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && recordViewShown()) {
        showRecordView(false);
        return;
    }
    QWidget::keyPressEvent(e);
}

// --- size -------------------------------------------------------------------------

void TfrmFormaMaestro::CambiarAltura(int height) { resize(width(), height); }

void TfrmFormaMaestro::CambiarTamano(int width, int height) { resize(width, height); }

// --- closing ----------------------------------------------------------------------

void TfrmFormaMaestro::closeEvent(QCloseEvent* e)
{
    // Covers the form as a window of its own: ignoring the event keeps it open with the edit still
    // pending.
    if (!resolvePendingEdit()) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

// Embedded in a host's window the form gets no close event of its own when
// that window closes: it watches the window it is in.
bool TfrmFormaMaestro::event(QEvent* e)
{
    if (e->type() == QEvent::ParentChange)
        watchHostWindow();
    return QWidget::event(e);
}

void TfrmFormaMaestro::watchHostWindow()
{
    // A form standing alone is its own window and closeEvent covers it, so it has no host to
    // watch.
    QWidget* host = window() == this ? nullptr : window();
    if (host == hostWindow_)
        return;
    if (hostWindow_)
        hostWindow_->removeEventFilter(this);
    hostWindow_ = host;
    if (hostWindow_)
        hostWindow_->installEventFilter(this);
}

bool TfrmFormaMaestro::eventFilter(QObject* watched, QEvent* e)
{
    // The order of the tests matters: resolvePendingEdit may ask the user, so it runs only for the
    // host's Close. Ignoring the event keeps the host open, and returning true keeps the event
    // from reaching it.
    if (watched == hostWindow_ && e->type() == QEvent::Close && !resolvePendingEdit()) {
        e->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}
