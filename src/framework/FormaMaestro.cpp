#include "FormaMaestro.h"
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

// The design sizes of the frame (the client area is 725 x 469).
constexpr int kStripHeight = 65;
constexpr int kLogoPanelWidth = 186;   // from left 539 to the strip's end at 725: the menu panel keeps 538
constexpr int kLogoHeight = 61;
constexpr int kViewMargin = 6;         // PnlGrdFrm 719 x 323 around the 707 x 311 views
constexpr int kAuditHeight = 36;
constexpr int kStatusHeight = 39;
const QSize kViewSize(707, 311);

// A command the frame answers itself until a derived form connects a
// handler of its own to it: then the frame's answer steps aside. The
// receivers counted once the frame is built (its own, a menu's) are the
// frame's.
class FrameAction : public QAction
{
public:
    using QAction::QAction;
    void keepFrameReceivers() { frameReceivers_ = receivers(SIGNAL(triggered(bool))); }
    bool handledElsewhere() const { return receivers(SIGNAL(triggered(bool))) > frameReceivers_; }

private:
    int frameReceivers_ = 0;
};

class FrameButton : public QToolButton
{
public:
    using QToolButton::QToolButton;
    void keepFrameReceivers() { frameReceivers_ = receivers(SIGNAL(clicked(bool))); }
    bool handledElsewhere() const { return receivers(SIGNAL(clicked(bool))) > frameReceivers_; }

private:
    int frameReceivers_ = 0;
};

QFrame* panel(QWidget* parent, const char* name, QFrame::Shape shape = QFrame::NoFrame)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(shape);
    if (shape != QFrame::NoFrame) {
        f->setFrameShadow(QFrame::Raised);
        f->setLineWidth(1);
    }
    return f;
}

// A button with one of the style's icons, which the style looks up in the
// icon theme: that costs the start-up milliseconds, so the icon is taken
// when the button first shows (the query's filter button seldom does).
class StyleIconButton : public FrameButton
{
public:
    StyleIconButton(QWidget* parent, QStyle::StandardPixmap icon) : FrameButton(parent), standard_(icon) {}

protected:
    void showEvent(QShowEvent* event) override
    {
        if (icon().isNull())
            setIcon(style()->standardIcon(standard_));
        FrameButton::showEvent(event);
    }

private:
    QStyle::StandardPixmap standard_;
};

QToolButton* toolButton(FrameButton* b, const char* name, const QIcon& icon, const QString& tip)
{
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(icon);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFixedSize(26, 26);
    return b;
}

QToolButton* toolButton(QWidget* parent, const char* name, const QIcon& icon, const QString& tip)
{
    return toolButton(new FrameButton(parent), name, icon, tip);
}

TVDBEdit* auditEdit(QWidget* parent, const char* name, const char* field, const QString& tip)
{
    auto* e = new TVDBEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDataField(QString::fromLatin1(field));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::ClickFocus);
    e->setToolTip(tip);
    return e;
}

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
    QString name = title.section(QStringLiteral(" - "), -1).trimmed();
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (QChar c : forbidden)
        name.remove(c);
    return name.isEmpty() ? QStringLiteral("grilla") : name;
}

// The first control of the record view that takes the focus by Tab.
QWidget* firstTabStop(QWidget* view)
{
    for (QWidget* w = view->nextInFocusChain(); w && w != view; w = w->nextInFocusChain()) {
        if (view->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(view) && w->isEnabled())
            return w;
    }
    return nullptr;
}

} // namespace

TfrmFormaMaestro::TfrmFormaMaestro(QWidget* parent)
    : QWidget(parent), DCOMCnction(new SDCOMConnection(this))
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

// --- construction -----------------------------------------------------------

void TfrmFormaMaestro::buildDataComponents()
{
    VDtstLgFrm = new TVDatasetLog(this);
    VDtstLgFrm->setObjectName(QStringLiteral("VDtstLgFrm"));

    const auto dataSet = [this](const char* name, const char* provider) {
        auto* ds = new SClientDataSet(this);
        ds->setObjectName(QString::fromLatin1(name));
        ds->setProviderName(QString::fromLatin1(provider));
        ds->setRemoteServer(DCOMCnction);
        return ds;
    };
    CdsGnUempr = dataSet("CdsGnUempr", "DtsGnUempr");   // the user's companies
    CdsGnEmpre = dataSet("CdsGnEmpre", "DtsGnEmpre");   // one company's data
    CdsGnEmpre->addParam(QStringLiteral("PSM_COD_EMPR"), FieldType::Int16);
    CdsTemporal = dataSet("CdsTemporal", "DtsPTemporal");
    DtsGnEmpre = new SDataSource(this);
    DtsGnEmpre->setObjectName(QStringLiteral("DtsGnEmpre"));
    DtsGnEmpre->setDataSet(CdsGnEmpre);

    // The application-wide events come with the reports.
    ApplicationEvents = new QObject(this);
    ApplicationEvents->setObjectName(QStringLiteral("ApplicationEvents"));
}

void TfrmFormaMaestro::buildMenu()
{
    MMnFrm = new QMenuBar(PnlMenu);
    MMnFrm->setObjectName(QStringLiteral("MMnFrm"));
    // Inside the window it is embedded in, never the desktop's menu bar.
    MMnFrm->setNativeMenuBar(false);

    Archivo1 = MMnFrm->addMenu(QStringLiteral("&Archivo"));
    Archivo1->setObjectName(QStringLiteral("Archivo1"));
    Imprimir3 = command(Archivo1, "Imprimir3", QStringLiteral("&Vista previa..."), {},
                        QStringLiteral("Muestra el reporte en pantalla"));
    Imprimir1 = command(Archivo1, "Imprimir1", QStringLiteral("&Imprimir..."), QKeySequence(Qt::CTRL | Qt::Key_P),
                        QStringLiteral("Prepara el reporte para imprimirlo"));
    PrepararPgina1 = command(Archivo1, "PrepararPgina1", QStringLiteral("&Preparar página..."), {},
                             QStringLiteral("Impresora, papel y orientación"));
    Exportar = command(Archivo1, "Exportar", QStringLiteral("E&xportar la grilla..."),
                       QKeySequence(Qt::CTRL | Qt::Key_E),
                       QStringLiteral("Guarda las filas de la grilla en una hoja de cálculo o en un archivo CSV"));
    RestaurarAnchos1 = command(Archivo1, "RestaurarAnchos1", QStringLiteral("&Restaurar anchos de columnas"), {},
                               QStringLiteral("Las columnas de las grillas con sus anchos iniciales"));
    Archivo1->addSeparator();
    Historial1 = command(Archivo1, "Historial1", QStringLiteral("&Historial del registro..."),
                         QKeySequence(Qt::CTRL | Qt::Key_H), QStringLiteral("Los cambios del registro actual"));
    Archivo1->addSeparator();
    Salir1 = command(Archivo1, "Salir1", QStringLiteral("&Salir"), QKeySequence(Qt::CTRL | Qt::Key_Q),
                     QStringLiteral("Cierra la ventana"));

    Registro1 = MMnFrm->addMenu(QStringLiteral("&Registro"));
    Registro1->setObjectName(QStringLiteral("Registro1"));
    Primero1 = command(Registro1, "Primero1", QStringLiteral("&Primero"), QKeySequence(Qt::ALT | Qt::Key_Home),
                       QStringLiteral("Primer registro"));
    Anterior1 = command(Registro1, "Anterior1", QStringLiteral("&Anterior"), QKeySequence(Qt::ALT | Qt::Key_PageUp),
                        QStringLiteral("Registro anterior"));
    Siguiente1 = command(Registro1, "Siguiente1", QStringLiteral("&Siguiente"),
                         QKeySequence(Qt::ALT | Qt::Key_PageDown), QStringLiteral("Registro siguiente"));
    Ultimo1 = command(Registro1, "Ultimo1", QStringLiteral("Últi&mo"), QKeySequence(Qt::ALT | Qt::Key_End),
                      QStringLiteral("Último registro"));
    Registro1->addSeparator();
    Nuevo1 = command(Registro1, "Nuevo1", QStringLiteral("&Nuevo"), QKeySequence(Qt::ALT | Qt::Key_Insert),
                     QStringLiteral("Insertar registro"));
    Borrar1 = command(Registro1, "Borrar1", QStringLiteral("&Borrar"), QKeySequence(Qt::ALT | Qt::Key_Delete),
                      QStringLiteral("Borrar registro"));
    Guardar1 = command(Registro1, "Guardar1", QStringLiteral("&Guardar"), QKeySequence(Qt::CTRL | Qt::Key_G),
                       QStringLiteral("Grabar cambios"));
    Cancelar1 = command(Registro1, "Cancelar1", QStringLiteral("&Cancelar cambios"),
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backspace), QStringLiteral("Cancelar cambios"));
    Registro1->addSeparator();
    Refrescar1 = command(Registro1, "Refrescar1", QStringLiteral("&Refrescar"), QKeySequence(Qt::Key_F5),
                         QStringLiteral("Refrescar datos"));
    Consultar1 = command(Registro1, "Consultar1", QStringLiteral("C&onsulta por ejemplo..."),
                         QKeySequence(Qt::Key_F3), QStringLiteral("Buscar registros por sus valores"));
    QuitarFiltro1 = command(Registro1, "QuitarFiltro1", QStringLiteral("&Quitar filtro"),
                            QKeySequence(Qt::SHIFT | Qt::Key_F3), QStringLiteral("Quitar el filtro de la consulta"));
    CambiarVista1 = command(Registro1, "CambiarVista1", QStringLiteral("Cambiar &vista"), QKeySequence(Qt::Key_F6),
                            QStringLiteral("Tabla de registros o registro actual"));
}

// A command of a menu whose key works wherever the focus is in this form,
// also when the form is embedded in a host's window.
QAction* TfrmFormaMaestro::command(QMenu* menu, const QString& name, const QString& text, const QKeySequence& key,
                                   const QString& tip)
{
    // The menu shows the key as the README's table names it.
    auto* a = new FrameAction(key.isEmpty() ? text : text + QLatin1Char('\t') + menuKeyText(key), menu);
    menu->addAction(a);
    a->setObjectName(name);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    a->setToolTip(tip);
    a->setStatusTip(tip);
    addAction(a);
    return a;
}

void TfrmFormaMaestro::buildTitleStrip()
{
    GridPanel1 = new QWidget(this);
    GridPanel1->setObjectName(QStringLiteral("GridPanel1"));
    GridPanel1->setFixedHeight(kStripHeight);
    auto* strip = new QHBoxLayout(GridPanel1);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(1);

    PnlMenu = panel(GridPanel1, "PnlMenu");
    auto* menuColumn = new QVBoxLayout(PnlMenu);
    menuColumn->setContentsMargins(0, 0, 0, 0);
    menuColumn->setSpacing(0);
    buildMenu();
    menuColumn->addWidget(MMnFrm);

    // The company selector at the menu bar's right end.
    auto* company = new QWidget(MMnFrm);
    company->setObjectName(QStringLiteral("PnlEmpresa"));
    auto* companyRow = new QHBoxLayout(company);
    companyRow->setContentsMargins(4, 0, 4, 0);
    LblEmpresa = new QLabel(QStringLiteral("&Empresa:"), company);
    LblEmpresa->setObjectName(QStringLiteral("LblEmpresa"));
    cmbEmpresa = new TVsCmbCodigo(company);
    cmbEmpresa->setObjectName(QStringLiteral("cmbEmpresa"));
    // Narrow enough for a window smaller than designed; the list shows
    // the whole names.
    cmbEmpresa->setMinimumWidth(220);
    cmbEmpresa->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbEmpresa->setToolTip(QStringLiteral("Empresa con la que se trabaja"));
    LblEmpresa->setBuddy(cmbEmpresa);
    companyRow->addWidget(LblEmpresa);
    companyRow->addWidget(cmbEmpresa);
    MMnFrm->setCornerWidget(company, Qt::TopRightCorner);

    ToolBar1 = new QWidget(PnlMenu);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    auto* buttons = new QHBoxLayout(ToolBar1);
    buttons->setContentsMargins(4, 2, 4, 2);
    buttons->setSpacing(2);
    const auto icon = [](const char* file) {
        return sharedIcon(QStringLiteral(":/zididuduvar/") + QLatin1String(file));
    };
    spbReporte = toolButton(ToolBar1, "spbReporte", icon("imprimir.png"), QStringLiteral("Imprimir el reporte"));
    spbPreview = toolButton(ToolBar1, "spbPreview", icon("vista_previa.png"), QStringLiteral("Vista previa del reporte"));
    SpdBttnReportes = toolButton(ToolBar1, "SpdBttnReportes", icon("reportes.png"),
                                 QStringLiteral("Listado de los registros"));
    DBQbe1 = new TVSDBQbe(ToolBar1);
    DBQbe1->setObjectName(QStringLiteral("DBQbe1"));
    DBQbe1->setFixedSize(26, 26);
    DBQbe1->setToolTip(QStringLiteral("Consulta por ejemplo (F3)"));
    DBQbe1->setFocusPolicy(Qt::NoFocus);
    // Each query replaces the criteria of the last one, over the dataset's
    // own query; no criteria at all bring every record back.
    DBQbe1->setReemplazarFiltro(true);
    TBtnFiltro = toolButton(new StyleIconButton(ToolBar1, QStyle::SP_DialogResetButton), "TBtnFiltro", QIcon(),
                            QStringLiteral("Quitar el filtro de la consulta"));
    TBtnFiltro->hide();
    NotasVemora = new TVNotas(ToolBar1);
    NotasVemora->setObjectName(QStringLiteral("NotasVemora"));
    NotasVemora->setFixedSize(26, 26);
    NotasVemora->setAutoRaise(true);
    NotasVemora->setToolTip(QStringLiteral("Notas del registro"));
    VNvgdrFrm = new TVNavegador(ToolBar1);
    VNvgdrFrm->setObjectName(QStringLiteral("VNvgdrFrm"));
    VNvgdrFrm->setDataSource(dtsFrm);
    VNvgdrFrm->setFlat(true);
    VNvgdrFrm->setFixedSize(240, 26);
    TBtnVista = toolButton(ToolBar1, "TBtnVista", icon("vista_registro.png"),
                           QStringLiteral("Ver el registro o la tabla (F6)"));
    TBtnVista->setCheckable(true);
    for (QWidget* w : std::initializer_list<QWidget*>{spbReporte, spbPreview, SpdBttnReportes, DBQbe1, TBtnFiltro,
                                                      NotasVemora, VNvgdrFrm, TBtnVista})
        buttons->addWidget(w);
    buttons->addStretch(1);
    menuColumn->addWidget(ToolBar1);
    menuColumn->addStretch(1);

    PnlFiltQbe = panel(PnlMenu, "PnlFiltQbe");
    PnlFiltQbe->hide();

    PnlVemora = panel(GridPanel1, "PnlVemora");
    PnlVemora->setFixedWidth(kLogoPanelWidth);
    auto* logoBox = new QVBoxLayout(PnlVemora);
    logoBox->setContentsMargins(0, 2, 0, 2);
    ImgVemora = new QLabel(PnlVemora);
    ImgVemora->setObjectName(QStringLiteral("ImgVemora"));
    ImgVemora->setPixmap(QPixmap(QStringLiteral(":/zididuduvar/vemora.png")));
    ImgVemora->setAlignment(Qt::AlignCenter);
    ImgVemora->setFixedHeight(kLogoHeight);
    ImgVemora->setToolTip(QStringLiteral("Vemora"));
    logoBox->addWidget(ImgVemora);

    strip->addWidget(PnlMenu, 1);
    strip->addWidget(PnlVemora);
}

void TfrmFormaMaestro::buildWorkArea()
{
    PnlFrmPrncpal = panel(this, "PnlFrmPrncpal");
    auto* outer = new QVBoxLayout(PnlFrmPrncpal);
    outer->setContentsMargins(1, 1, 1, 1);
    Panel2 = panel(PnlFrmPrncpal, "Panel2", QFrame::Panel);   // its 1-pixel border
    outer->addWidget(Panel2);
    auto* inner = new QVBoxLayout(Panel2);
    inner->setContentsMargins(1, 1, 1, 1);
    inner->setSpacing(0);

    PnlGrdFrm = panel(Panel2, "PnlGrdFrm");
    auto* views = new QVBoxLayout(PnlGrdFrm);
    views->setContentsMargins(kViewMargin, kViewMargin, kViewMargin, kViewMargin);
    PnlVistas = new QStackedWidget(PnlGrdFrm);
    PnlVistas->setObjectName(QStringLiteral("PnlVistas"));
    views->addWidget(PnlVistas);

    auto* grid = new MasterGrid(PnlVistas);
    grid->setObjectName(QStringLiteral("DBGFrm"));
    // The grid's column widths are those of the classic 11-pixel window
    // font: in the desktop's larger default a date no longer fits its column.
    QFont gridFont;
    gridFont.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Condensed")});
    gridFont.setPixelSize(11);
    grid->setFont(gridFont);
    grid->setDataSource(dtsFrm);
    grid->canLeaveRecord = [this] { return resolvePendingEdit(); };
    connect(grid, &MasterGrid::recordViewRequested, this, [this] { showRecordView(true); });
    connect(grid, &MasterGrid::newRecordRequested, this, [this] {
        if (Nuevo1->isEnabled())
            Nuevo1->trigger();
    });
    DBGFrm = grid;

    PpMGrilla = new QMenu(DBGFrm);
    PpMGrilla->setObjectName(QStringLiteral("PpMGrilla"));
    ColorGrilla = PpMGrilla->addAction(QStringLiteral("&Filas en dos colores"));
    ColorGrilla->setObjectName(QStringLiteral("ColorGrilla"));
    ColorGrilla->setCheckable(true);
    ColorGrilla->setChecked(true);
    DBGFrm->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGFrm, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PpMGrilla->popup(DBGFrm->viewport()->mapToGlobal(at)); });
    // Off: both kinds of row take the first colour; on again: the second
    // one comes back as it was set.
    connect(ColorGrilla, &QAction::toggled, this, [this, second = QColor()](bool on) mutable {
        if (!on) {
            second = DBGFrm->ColorFilaB();
            DBGFrm->setColorFilaB(DBGFrm->ColorFilaA());
        } else if (second.isValid()) {
            DBGFrm->setColorFilaB(second);
        }
    });

    ScBFrm = new QScrollArea(PnlVistas);
    ScBFrm->setObjectName(QStringLiteral("ScBFrm"));
    ScBFrm->setFrameShape(QFrame::NoFrame);
    // The scroll area is no control of its own: no Tab stop, and a click on
    // a button that takes no focus leaves the focus where it was.
    ScBFrm->setFocusPolicy(Qt::NoFocus);
    ScBFrm->setWidgetResizable(true);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ScBFrmContenido"));
    content->setMinimumSize(kViewSize);
    ScBFrm->setWidget(content);

    PnlVistas->addWidget(DBGFrm);
    PnlVistas->addWidget(ScBFrm);
    PnlVistas->setCurrentWidget(DBGFrm);

    inner->addWidget(PnlGrdFrm, 1);
    buildAuditPanel();
    inner->addWidget(pnlAuditor);
    buildStatusPanel();
    inner->addWidget(PnlStatus);
}

void TfrmFormaMaestro::buildAuditPanel()
{
    pnlAuditor = panel(Panel2, "pnlAuditor");
    pnlAuditor->setFixedHeight(kAuditHeight);
    auto* row = new QHBoxLayout(pnlAuditor);
    row->setContentsMargins(kViewMargin, 4, kViewMargin, 4);
    DBEUsuario = auditEdit(pnlAuditor, "DBEUsuario", "ACT_USUA", QStringLiteral("Usuario del último cambio"));
    DBEHora = auditEdit(pnlAuditor, "DBEHora", "ACT_HORA", QStringLiteral("Fecha y hora del último cambio"));
    DBEEstado = auditEdit(pnlAuditor, "DBEEstado", "ACT_ESTA", QStringLiteral("Operación del último cambio"));
    DBEUsuario->setMaxLength(0);
    const struct { const char* caption; TVDBEdit* edit; int stretch; } parts[] = {
        {"Usuario:", DBEUsuario, 2}, {"Fecha:", DBEHora, 3}, {"Estado:", DBEEstado, 1}};
    for (const auto& p : parts) {
        auto* label = new QLabel(QString::fromUtf8(p.caption), pnlAuditor);
        p.edit->setDataSource(dtsFrm);
        row->addWidget(label);
        row->addWidget(p.edit, p.stretch);
    }
    // Under the grid and the record view alike: whose record is on screen,
    // which need not be the selector's company.
    EdtEmpresaRegistro = new QLineEdit(pnlAuditor);
    EdtEmpresaRegistro->setObjectName(QStringLiteral("EdtEmpresaRegistro"));
    EdtEmpresaRegistro->setReadOnly(true);
    EdtEmpresaRegistro->setFocusPolicy(Qt::NoFocus);
    row->addWidget(new QLabel(QStringLiteral("Empresa:"), pnlAuditor));
    row->addWidget(EdtEmpresaRegistro, 4);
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

void TfrmFormaMaestro::buildStatusPanel()
{
    PnlStatus = panel(Panel2, "PnlStatus");
    PnlStatus->setFixedHeight(kStatusHeight);
    auto* row = new QHBoxLayout(PnlStatus);
    row->setContentsMargins(kViewMargin, 2, kViewMargin, 2);
    LblEstado = new QLabel(PnlStatus);
    LblEstado->setObjectName(QStringLiteral("LblEstado"));
    LblFiltro = new QLabel(PnlStatus);
    LblFiltro->setObjectName(QStringLiteral("LblFiltro"));
    LblFiltro->hide();
    LblRegistro = new QLabel(PnlStatus);
    LblRegistro->setObjectName(QStringLiteral("LblRegistro"));
    LblRegistro->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(LblEstado, 1);
    row->addWidget(LblFiltro);
    row->addWidget(LblRegistro, 1);
    status_ = new DataSetStatus(dtsFrm, LblEstado, LblRegistro, this);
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
        case TVNavegador::nbCancel:
            return true;
        default:
            return resolvePendingEdit();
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
        LblFiltro->setText(QStringLiteral("Con filtro de consulta (%1: Quitar filtro)")
                               .arg(menuKeyText(QuitarFiltro1->shortcut())));
}

void TfrmFormaMaestro::removeFilter()
{
    if (!DBQbe1->Filtrado() || !resolvePendingEdit())
        return;
    DBQbe1->QuitarFiltro();
    locateCompanyRecord();
}

// --- the master dataset ---------------------------------------------------------

SClientDataSet* TfrmFormaMaestro::master() const
{
    return dtsFrm->DataSet();
}

void TfrmFormaMaestro::bindMasterDataSet()
{
    SClientDataSet* ds = master();
    VDtstLgFrm->setDataSet(ds);
    NotasVemora->setDataSet(ds);
    if (!DBQbe1->dataSet())
        DBQbe1->SetDataset(ds);
    // A change refused because another user got there first is shown to
    // the user to settle, unless the derived form's data module does it.
    if (ds && !ds->OnReconcileError)
        ds->OnReconcileError = [this](SClientDataSet&, const ReconcileConflict& conflict) {
            return showReconcileDialog(this, conflict);
        };
}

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

bool TfrmFormaMaestro::resolvePendingEdit()
{
    return resolvePendingEdits(editedDataSets());
}

// --- creation and the company -------------------------------------------------

// Each grid of the window keeps the widths its user gave its columns.
void TfrmFormaMaestro::keepColumnWidths()
{
    const QString user = gStCodiUsua.trimmed().toUpper();
    for (TVemoraDBgrid* grid : findChildren<TVemoraDBgrid*>())
        if (!grid->findChild<GridColumnWidths*>(QString(), Qt::FindDirectChildrenOnly))
            new GridColumnWidths(grid, QStringLiteral("%1/%2/%3").arg(objectName(), grid->objectName(), user));
}

void TfrmFormaMaestro::restoreColumnWidths()
{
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

void TfrmFormaMaestro::fillCompanies(const QVector<GrantedCompany>& companies, int company)
{
    const QSignalBlocker quiet(cmbEmpresa);
    cmbEmpresa->clearItems();
    cmbEmpresa->Codigos().clear();
    companyNames_.clear();
    companyIndex_ = -1;
    for (const GrantedCompany& c : companies) {
        companyNames_.insert(c.code, c.name);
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
        cmbEmpresa->setItemIndex(companyIndex_);
        return;
    }
    companyIndex_ = chosen;
    cmbEmpresa->setToolTip(cmbEmpresa->currentText());
    Application().guard([this] { cmbEmpresaChange(); });
}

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
    const vreport::DataLinks links {{MasterListing::linkName(), &link}};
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
        const bool csv = chosenFilter == csvFilter;
        file += csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
        format = csv ? GridFileFormat::Csv : GridFileFormat::Xlsx;
    }
    lastExportFolder() = QFileInfo(file).absolutePath();

    QProgressDialog progress(QStringLiteral("Exportando la grilla a \"%1\"...").arg(QFileInfo(file).fileName()),
                             QStringLiteral("Cancelar"), 0, std::max(ds->rowCount(), 1), this);
    progress.setWindowTitle(caption);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    writeGridFile(*ds, columns, file, *format, [&progress](int done, int) {
        progress.setValue(done);
        return !progress.wasCanceled();
    });
}

void TfrmFormaMaestro::HvAsignarRptPreview(const QList<QObject*>& components)
{
    rptPreview_ = components;
}

// --- views ----------------------------------------------------------------------

bool TfrmFormaMaestro::recordViewShown() const
{
    return PnlVistas->currentWidget() == ScBFrm;
}

void TfrmFormaMaestro::showRecordView(bool on)
{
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

void TfrmFormaMaestro::CambiarAltura(int height)
{
    resize(width(), height);
}

void TfrmFormaMaestro::CambiarTamano(int width, int height)
{
    resize(width, height);
}

// --- closing ----------------------------------------------------------------------

void TfrmFormaMaestro::closeEvent(QCloseEvent* e)
{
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
    if (watched == hostWindow_ && e->type() == QEvent::Close && !resolvePendingEdit()) {
        e->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}
