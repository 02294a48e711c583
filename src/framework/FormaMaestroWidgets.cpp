// The master form's frame: its data components, menu, title strip, views,
// audit and status panels, built and placed.
#include "FormaMaestro.h"
#include "FormaMaestro_p.h"
#include "DataSetStatus.h"
#include "MasterGrid.h"
#include "MenuKeyText.h"
#include "SDataSource.h"
#include "SharedIcon.h"
#include "TVDBEdit.h"
#include "TVDatasetLog.h"
#include "TVNavegador.h"
#include "TVNotas.h"
#include "TVSDBQbe.h"
#include "TVsCmbCodigo.h"
#include <QAction>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The design sizes of the frame (the client area is 725 x 469).
constexpr int kStripHeight = 65;
constexpr int kLogoPanelWidth = 186;   // from left 539 to the strip's end at 725: the menu panel keeps 538
// With the logo box's margins of 2 pixels above and below, 61 + 2 + 2 fills the strip's 65 pixels;
// change one of these and the others must follow.
constexpr int kLogoHeight = 61;
constexpr int kViewMargin = 6;   // PnlGrdFrm 719 x 323 around the 707 x 311 views
constexpr int kAuditHeight = 36;
constexpr int kStatusHeight = 39;
// Also the smallest size of the record view's content: 719 - 2 * 6 = 707 wide and 323 - 2 * 6 =
// 311 high.
const QSize kViewSize(707, 311);

// The parent owns the frame. Without a shape the frame draws nothing and takes no width, so a
// plain panel adds no pixels to the layout sums; only Panel2 asks for a border.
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
        // Only a button still without an icon asks the style, so the lookup runs at the first
        // showing and not at later ones. An icon set beforehand would stay.
        if (icon().isNull())
            setIcon(style()->standardIcon(standard_));
        FrameButton::showEvent(event);
    }

private:
    QStyle::StandardPixmap standard_;
};

// Takes a button already made, so that a subclass such as StyleIconButton gets the same look as
// the others. With a null icon the button stays bare until something else sets one.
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

// Read-only, and reached by a click but not by Tab: the user can select and copy the text without
// the fields getting in the way of keyboard entry. The edit shows nothing of a record until
// buildAuditPanel() gives it its data source.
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

}   // namespace

// DCOMCnction must be set before this runs, because each dataset is handed that connection as it
// is made. The form is the parent of all these objects and deletes them with itself.
void TfrmFormaMaestro::buildDataComponents()
{
    VDtstLgFrm = new TVDatasetLog(this);
    VDtstLgFrm->setObjectName(QStringLiteral("VDtstLgFrm"));

    // The object name and the provider name differ: the first finds the component inside the form,
    // the second is the name the dataset is given for its provider.
    const auto dataSet = [this](const char* name, const char* provider) {
        auto* ds = new SClientDataSet(this);
        ds->setObjectName(QString::fromLatin1(name));
        ds->setProviderName(QString::fromLatin1(provider));
        ds->setRemoteServer(DCOMCnction);
        return ds;
    };
    CdsGnUempr = dataSet("CdsGnUempr", "DtsGnUempr");   // the user's companies
    CdsGnEmpre = dataSet("CdsGnEmpre", "DtsGnEmpre");   // one company's data
    // Of the three datasets only this one gets a parameter here, the code that chooses the
    // company, typed as a 16-bit integer.
    CdsGnEmpre->addParam(QStringLiteral("PSM_COD_EMPR"), FieldType::Int16);
    CdsTemporal = dataSet("CdsTemporal", "DtsPTemporal");
    DtsGnEmpre = new SDataSource(this);
    DtsGnEmpre->setObjectName(QStringLiteral("DtsGnEmpre"));
    // The source is linked to its dataset here, so the dataset has to be created first.
    DtsGnEmpre->setDataSet(CdsGnEmpre);

    // The application-wide events come with the reports.
    ApplicationEvents = new QObject(this);
    ApplicationEvents->setObjectName(QStringLiteral("ApplicationEvents"));
}

// Runs from buildTitleStrip() once PnlMenu exists, since the bar is its child. The entries are
// made through command(), which also registers their keys with the form, so an entry added by a
// bare addMenu() or addAction() would lack that.
void TfrmFormaMaestro::buildMenu()
{
    MMnFrm = new QMenuBar(PnlMenu);
    MMnFrm->setObjectName(QStringLiteral("MMnFrm"));
    // Inside the window it is embedded in, never the desktop's menu bar.
    MMnFrm->setNativeMenuBar(false);

    Archivo1 = MMnFrm->addMenu(QStringLiteral("&Archivo"));
    Archivo1->setObjectName(QStringLiteral("Archivo1"));
    // The empty braces are an empty key sequence: the entry gets no shortcut, and command() leaves
    // its text without a key column.
    Imprimir3 = command(Archivo1, "Imprimir3", QStringLiteral("&Vista previa..."), {},
                        QStringLiteral("Muestra el reporte en pantalla"));
    Imprimir1 = command(Archivo1, "Imprimir1", QStringLiteral("&Imprimir..."), QKeySequence(Qt::CTRL | Qt::Key_P),
                        QStringLiteral("Prepara el reporte para imprimirlo"));
    PrepararPgina1 = command(Archivo1, "PrepararPgina1", QStringLiteral("&Preparar página..."), {},
                             QStringLiteral("Impresora, papel y orientación"));
    Exportar =
        command(Archivo1, "Exportar", QStringLiteral("E&xportar la grilla..."), QKeySequence(Qt::CTRL | Qt::Key_E),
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
    Consultar1 = command(Registro1, "Consultar1", QStringLiteral("C&onsulta por ejemplo..."), QKeySequence(Qt::Key_F3),
                         QStringLiteral("Buscar registros por sus valores"));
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
    // The menu displays the action and, as its parent, owns it. For Ctrl+P the text is
    // "&Imprimir...", a tab and the key's name; a Qt menu puts what follows the tab in its
    // shortcut column, in place of the text it would derive from the shortcut itself.
    menu->addAction(a);
    a->setObjectName(name);
    a->setShortcut(key);
    // This context looks at the widgets the action was added to and at their children, so it
    // depends on the form's own addAction() below. A window-wide context would let two forms in
    // one host window claim the same key.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    a->setToolTip(tip);
    a->setStatusTip(tip);
    // Adds the same action to the form itself. Without this the key would be tied to the menu
    // alone and would not answer while the focus is in the grid or in an edit.
    addAction(a);
    return a;
}

// Builds from the inside out: PnlMenu comes first, then the menu bar inside it, then the company
// selector in the bar's corner and the buttons below. dtsFrm must already exist, because the
// navigator is connected to it here.
void TfrmFormaMaestro::buildTitleStrip()
{
    GridPanel1 = new QWidget(this);
    GridPanel1->setObjectName(QStringLiteral("GridPanel1"));
    GridPanel1->setFixedHeight(kStripHeight);
    auto* strip = new QHBoxLayout(GridPanel1);
    strip->setContentsMargins(0, 0, 0, 0);
    // This one-pixel gap completes the design width: 538 for the menu panel + 1 + 186 for the logo
    // = 725.
    strip->setSpacing(1);

    PnlMenu = panel(GridPanel1, "PnlMenu");
    auto* menuColumn = new QVBoxLayout(PnlMenu);
    menuColumn->setContentsMargins(0, 0, 0, 0);
    menuColumn->setSpacing(0);
    // Sets MMnFrm, which the next line and the corner widget below rely on.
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
    // The size hint then comes from the minimum contents length and not from the longest item, so
    // loading a company with a long name does not widen the menu bar.
    cmbEmpresa->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbEmpresa->setToolTip(QStringLiteral("Empresa con la que se trabaja"));
    // The buddy makes the label's mnemonic work: Alt+E moves the focus to the selector.
    LblEmpresa->setBuddy(cmbEmpresa);
    companyRow->addWidget(LblEmpresa);
    companyRow->addWidget(cmbEmpresa);
    // The menu bar places the corner widget itself, so company goes into no layout.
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
    spbPreview =
        toolButton(ToolBar1, "spbPreview", icon("vista_previa.png"), QStringLiteral("Vista previa del reporte"));
    SpdBttnReportes =
        toolButton(ToolBar1, "SpdBttnReportes", icon("reportes.png"), QStringLiteral("Listado de los registros"));
    DBQbe1 = new TVSDBQbe(ToolBar1);
    DBQbe1->setObjectName(QStringLiteral("DBQbe1"));
    DBQbe1->setFixedSize(26, 26);
    DBQbe1->setToolTip(QStringLiteral("Consulta por ejemplo (F3)"));
    // A click on the query button leaves the focus in the control where the user was working.
    DBQbe1->setFocusPolicy(Qt::NoFocus);
    // Each query replaces the criteria of the last one, over the dataset's
    // own query; no criteria at all bring every record back.
    DBQbe1->setReemplazarFiltro(true);
    // The null icon is deliberate: StyleIconButton fills it in when the button is first shown.
    TBtnFiltro = toolButton(new StyleIconButton(ToolBar1, QStyle::SP_DialogResetButton), "TBtnFiltro", QIcon(),
                            QStringLiteral("Quitar el filtro de la consulta"));
    // Hidden explicitly, since showing the tool bar shows every child that was not hidden by its
    // own call. While hidden, the button takes no room in the row.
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
    // Checkable, so the button can stay pressed to tell which of the two views is on.
    TBtnVista->setCheckable(true);
    // The order of this list is the order on screen, from left to right. The element type is
    // spelled out because the pointers are of different classes and share only QWidget as a base.
    for (QWidget* w : std::initializer_list<QWidget*>{spbReporte, spbPreview, SpdBttnReportes, DBQbe1, TBtnFiltro,
                                                      NotasVemora, VNvgdrFrm, TBtnVista})
        buttons->addWidget(w);
    // The stretch takes the spare width, which keeps the buttons together at the left.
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
    ImgVemora->setPixmap(pixmapOfFile(QStringLiteral(":/zididuduvar/vemora.png")));
    ImgVemora->setAlignment(Qt::AlignCenter);
    ImgVemora->setFixedHeight(kLogoHeight);
    ImgVemora->setToolTip(QStringLiteral("Vemora"));
    logoBox->addWidget(ImgVemora);

    // Only the menu panel has a stretch, so a wider window widens it while the logo panel keeps
    // its fixed width at the right.
    strip->addWidget(PnlMenu, 1);
    strip->addWidget(PnlVemora);
}

// Nests the panels and stacks the views, then calls buildAuditPanel() and buildStatusPanel().
// Those two make their panels as children of Panel2 but do not place them; this method does, so
// they can only run after Panel2 exists.
void TfrmFormaMaestro::buildWorkArea()
{
    PnlFrmPrncpal = panel(this, "PnlFrmPrncpal");
    auto* outer = new QVBoxLayout(PnlFrmPrncpal);
    outer->setContentsMargins(1, 1, 1, 1);
    Panel2 = panel(PnlFrmPrncpal, "Panel2", QFrame::Panel);   // its 1-pixel border
    outer->addWidget(Panel2);
    auto* inner = new QVBoxLayout(Panel2);
    // Each side loses one pixel to the outer margin, one to Panel2's border and one to this
    // margin: 725 - 2 * 3 = 719, the design width of PnlGrdFrm.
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
    gridFont.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Condensed")});
    gridFont.setPixelSize(11);
    grid->setFont(gridFont);
    grid->setDataSource(dtsFrm);
    // The form answers whether the current record may be left: the result of resolvePendingEdit()
    // is passed on as it is.
    grid->canLeaveRecord = [this] { return resolvePendingEdit(); };
    connect(grid, &MasterGrid::recordViewRequested, this, [this] { showRecordView(true); });
    // Goes through the menu's action and not straight to an insertion, so a request from the grid
    // meets the same handlers as the menu entry and is dropped while Nuevo1 is disabled. Nuevo1 is
    // read when the signal arrives, so buildMenu() must have run by then.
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
    // Checked before the toggled handler is connected below, so this first change does not run it.
    ColorGrilla->setChecked(true);
    // With this policy the grid shows no menu of its own and emits the signal connected next.
    DBGFrm->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scrolling view the position comes in the viewport's coordinates, so it is the viewport
    // that maps it to the screen. Mapping from the grid would shift the menu by the size of the
    // headers.
    connect(DBGFrm, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PpMGrilla->popup(DBGFrm->viewport()->mapToGlobal(at)); });
    // Off: both kinds of row take the first colour; on again: the second
    // one comes back as it was set.
    connect(ColorGrilla, &QAction::toggled, this, [this, second = QColor()](bool on) mutable {
        // The lambda keeps the saved colour between calls, which is why it is mutable. With A
        // white and B grey, switching off saves grey and sets B to white; switching on sets B to
        // grey again.
        if (!on) {
            // Read before the next line overwrites it, or the second colour would be lost.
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
    // The content grows with the area but not below its minimum size; in a smaller window the
    // scroll bars appear instead.
    ScBFrm->setWidgetResizable(true);
    // Made without a parent, because setWidget() below takes ownership of it.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ScBFrmContenido"));
    content->setMinimumSize(kViewSize);
    ScBFrm->setWidget(content);

    PnlVistas->addWidget(DBGFrm);
    PnlVistas->addWidget(ScBFrm);
    // The form opens on the table; showRecordView() is the way to the other page.
    PnlVistas->setCurrentWidget(DBGFrm);

    // Only the views stretch, so extra height goes to them. At the design size 65 for the strip +
    // 6 for margins and border + 323 + 36 + 39 = 469.
    inner->addWidget(PnlGrdFrm, 1);
    buildAuditPanel();
    inner->addWidget(pnlAuditor);
    buildStatusPanel();
    inner->addWidget(PnlStatus);
}

// Needs Panel2 as the parent and dtsFrm as the source of the three audit fields. The caller adds
// the finished panel to the layout.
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
    // One row of this table is one caption with its edit and its share of the width. With the
    // company's edit at 4 the shares add up to 10, so of 500 pixels left over by the captions the
    // edits get about 100, 150, 50 and 200.
    const struct
    {
        const char* caption;
        TVDBEdit* edit;
        int stretch;
    } parts[] = {{"Usuario:", DBEUsuario, 2}, {"Fecha:", DBEHora, 3}, {"Estado:", DBEEstado, 1}};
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
    // A plain line edit, not bound to dtsFrm as the three beside it are: its text has to be set by
    // code.
    EdtEmpresaRegistro->setReadOnly(true);
    EdtEmpresaRegistro->setFocusPolicy(Qt::NoFocus);
    row->addWidget(new QLabel(QStringLiteral("Empresa:"), pnlAuditor));
    row->addWidget(EdtEmpresaRegistro, 4);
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
    // Hidden until there is a filter to tell of; meanwhile the two other labels share the whole
    // row.
    LblFiltro->hide();
    LblRegistro = new QLabel(PnlStatus);
    LblRegistro->setObjectName(QStringLiteral("LblRegistro"));
    LblRegistro->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // This label and LblRegistro have the same stretch, which keeps the filter's text near the
    // middle when it shows.
    row->addWidget(LblEstado, 1);
    row->addWidget(LblFiltro);
    row->addWidget(LblRegistro, 1);
    // Comes last because it is handed the two labels, which must exist by then. LblFiltro is not
    // passed to it, so its text and visibility are handled elsewhere.
    status_ = new DataSetStatus(dtsFrm, LblEstado, LblRegistro, this);
}
