#include "UNmPInde.h"
#include "Anchors.h"
#include "Application.h"
#include "ranges/RangeCommands.h"
#include "EditorIcon.h"
#include "Exceptions.h"
#include "Printer.h"
#include "ReconcileDialog.h"
#include "SDataSource.h"
#include "StringList.h"
#include "TVDBCheckBox.h"
#include "TVDBEdit.h"
#include "TVInfoAyuda.h"
#include "TVNavegador.h"
#include "TVNotas.h"
#include "TVPField.h"
#include "TVSDBQbe.h"
#include "TVemoraDBgrid.h"
#include "TVsFecha.h"
#include "TextUtils.h"
#include "Ugnlibre.h"
#include "Ugnnorma.h"
#include "data/DNmPinde.h"
#include "lookup/DLLUFORM.h"
#include "plugin/ServerIdentity.h"
#include "reports/RNmPInde.h"
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QToolTip>
#include <memory>

TFrmNmPInde* FrmNmPInde = nullptr;

namespace {

// The forms' usual font, 8 points of Tahoma at 96 dpi; where Tahoma is not
// installed a condensed face keeps the captions within their places.
QFont recordViewFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow")});
    f.setPixelSize(11);
    return f;
}

// A caption at its place, as wide as its text in the font in use.
QLabel* addLabel(QWidget* parent, const char* name, const QString& caption, QPoint at, QWidget* focusControl = nullptr)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(at);
    l->adjustSize();
    if (focusControl)
        l->setBuddy(focusControl);
    return l;
}

TVDBEdit* addEdit(QWidget* parent, const char* name, SDataSource* source, const char* field, QRect place)
{
    auto* e = new TVDBEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(place);
    e->setDataSource(source);
    e->setDataField(QString::fromLatin1(field));
    return e;
}

TVemoraGridColumn gridColumn(const char* field, int width = -1)
{
    TVemoraGridColumn c;
    c.FieldName = QString::fromLatin1(field);
    c.Width = width;
    return c;
}

void setBaseColour(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
}

TVsFecha* addDateButton(QWidget* parent, const char* name, SDataSource* source, const char* field, QRect place)
{
    auto* b = new TVsFecha(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(place);
    b->setToolTip(QStringLiteral("Fecha"));
    b->setAutoRaise(true);
    b->setDataSource(source);
    b->setDatField(QString::fromLatin1(field));
    return b;
}

TVPField* addLookupButton(QWidget* parent, const char* name, QRect place, const char* variable, const char* destino,
                          const QString& titulo)
{
    auto* b = new TVPField(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(place);
    b->setToolTip(QStringLiteral("Lupa"));
    b->setAutoRaise(true);
    b->Variables().assign({QString::fromLatin1(variable)});
    b->Destino().assign({QString::fromLatin1(destino)});
    b->setTitulo(titulo);
    b->Titulos().assign({QStringLiteral("Código"), QStringLiteral("Nombre")});
    b->setVisible(false);
    return b;
}

TDtmNmPinde& parameterDataModule()
{
    if (!DtmNmPInde)
        throw Exception(QStringLiteral("El módulo de datos de Parámetros de Indemnización no ha sido creado."));
    return *DtmNmPInde;
}

SClientDataSet* parameterDataSet()
{
    return parameterDataModule().QryNmPInde;
}

TRptNmPInde& printedReport()
{
    if (!RptNmPInde)
        throw Exception(QStringLiteral("El reporte impreso de Parámetros de Indemnización no ha sido creado."));
    return *RptNmPInde;
}

vreport::Orientation reportOrientation(QPageLayout::Orientation o)
{
    return o == QPageLayout::Landscape ? vreport::Orientation::Landscape : vreport::Orientation::Portrait;
}

// The placeholders a changed command text of the parameter query may hold.
const QString kCompanyPlaceholder = QStringLiteral(":P_COD_EMPR");
const QString kStartPlaceholder = QStringLiteral(":P_FEC_INIC");
const QString kEndPlaceholder = QStringLiteral(":P_FEC_FINA");

TDtmGnLibre& sharedDataModule()
{
    if (!DtmGnLibre)
        throw Exception(QStringLiteral("El módulo de datos compartido no ha sido creado."));
    return *DtmGnLibre;
}

int companyCode()
{
    return Application().Tag();
}

// Element 0 of the server's answer as text: the answer must be an array
// and the element a value that reads as text, as a variant cast demands.
QString firstElementText(const QVariant& answer)
{
    if (answer.typeId() != QMetaType::QVariantList && answer.typeId() != QMetaType::QStringList)
        throw EVariantError(QStringLiteral("La respuesta de BuscarPathProgramaArreglo no es un arreglo."));
    const QVariantList elements = answer.toList();
    if (elements.isEmpty())
        throw EVariantError(QStringLiteral("La respuesta de BuscarPathProgramaArreglo no tiene el elemento 0."));
    const QVariant& e = elements.first();
    switch (e.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        break;
    default: {
        const QString kind = e.isValid() ? QString::fromLatin1(e.typeName()) : QStringLiteral("Null");
        throw EVariantTypeCastError(
            QStringLiteral("No se puede convertir un valor de tipo (%1) en texto").arg(kind));
    }
    }
    // The element passes through the system's 8-bit code page on its way to
    // a string, as the comma text always has.
    return QString::fromLocal8Bit(e.toString().toLocal8Bit());
}

} // namespace

TFrmNmPInde::TFrmNmPInde(QWidget* parent) : TfrmFormaMaestro(parent)
{
    // Reachable by the data module's rules as soon as it exists.
    FrmNmPInde = this;
    setObjectName(QStringLiteral("FrmNmPInde"));
    setWindowTitle(QStringLiteral("GESTION ADMON. REC. HUMANOS - Nómina - Parámetros de Indemnización"));
    setWindowIcon(editorIcon());
    resize(725, 469);

    DCOMCnction->setServerGUID(QString::fromUtf16(ServerIdentity::kGuid));
    DCOMCnction->setServerName(QString::fromUtf16(ServerIdentity::kName));
    createRecordControls();
    setInheritedComponents();
    bindHandlers();
    connectDataModule();
    addRangeCommands(this);

    // A failed creation (a refused login) must leave nothing pointing at
    // this half-built window: the load's caller still holds the module.
    try {
        FormCreate();
    } catch (...) {
        disconnectDataModule();
        FrmNmPInde = nullptr;
        throw;
    }
}

TFrmNmPInde::~TFrmNmPInde()
{
    // The master form's widgets go after this part of the window: a focused
    // one that goes then moves the focus, which must not reach this window.
    if (qApp)
        disconnect(qApp, &QApplication::focusChanged, this, &TFrmNmPInde::cancelUnchangedRange);
    disconnectDataModule();
    if (FrmNmPInde == this)
        FrmNmPInde = nullptr;
}

QString TFrmNmPInde::CodiUsua() const
{
    return gStCodiUsua;
}

// --- construction ------------------------------------------------------------

void TFrmNmPInde::createRecordControls()
{
    QWidget* view = ScBFrm->widget();
    view->setFont(recordViewFont());
    createParameterControls(view);
    createRetentionGroup(view);
    createRangeControls(view);
    setTabOrders();

    // Not on screen: it tells where the program behind a label's codes is.
    VInfoAyuda1 = new TVInfoAyuda(this);
    VInfoAyuda1->setObjectName(QStringLiteral("VInfoAyuda1"));
    VInfoAyuda1->setDataSource(dtsFrm);
}

void TFrmNmPInde::createParameterControls(QWidget* view)
{
    DBEdtPRO_BASE = addEdit(view, "DBEdtPRO_BASE", dtsFrm, "PRO_BASE", {10, 24, 64, 22});
    DBEdtPRO_BASE->setVisible(false);
    LblProBase = addLabel(view, "LblProBase", QStringLiteral("Prototipo Base Indemnización"), {10, 8}, DBEdtPRO_BASE);
    LblProBase->setVisible(false);
    DBEdtDtfNmbProto = addEdit(view, "DBEdtDtfNmbProto", dtsFrm, "DtfNmbProto", {74, 24, 79, 22});
    // The system's inactive-border colour: a name, not something to type in.
    setBaseColour(DBEdtDtfNmbProto, QColor(212, 208, 200));
    DBEdtDtfNmbProto->setVisible(false);
    VPFldPRO_BASE = addLookupButton(view, "VPFldPRO_BASE", {153, 24, 22, 22}, "cod_prot", "PRO_BASE",
                                    QStringLiteral(" Lista de Prototipos"));
    VPFldPRO_BASE->setDataBaseName(QStringLiteral("DBVemora"));

    Label1 = addLabel(view, "Label1", QStringLiteral("Fecha Rango 1"), {397, 4});
    DBEdtFEC_UNO1 = addEdit(view, "DBEdtFEC_UNO1", dtsFrm, "FEC_UNO1", {397, 20, 77, 22});
    VsFecUno1 = addDateButton(view, "VsFecUno1", dtsFrm, "FEC_UNO1", {475, 20, 22, 22});
    DBEdtFEC_UNO1->installEventFilter(this);
    Label5 = addLabel(view, "Label5", QStringLiteral("Fecha Rango 2"), {543, 5});
    DBEdtFEC_DOS2 = addEdit(view, "DBEdtFEC_DOS2", dtsFrm, "FEC_DOS2", {541, 20, 77, 22});
    VsFecha2 = addDateButton(view, "VsFecha2", dtsFrm, "FEC_DOS2", {619, 20, 22, 22});
    DBEdtFEC_DOS2->installEventFilter(this);

    DBCheckBox1 = new TVDBCheckBox(view);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    DBCheckBox1->setText(QStringLiteral("Descontar días No Trabajados que interrumpen Contrato"));
    DBCheckBox1->setGeometry(397, 56, 293, 17);
    // Its caption may need more room in the font in use; it grows rightwards.
    DBCheckBox1->resize(qMax(293, DBCheckBox1->sizeHint().width()), 17);
    DBCheckBox1->setDataSource(dtsFrm);
    DBCheckBox1->setDataField(QStringLiteral("DES_DIAN"));
    DBCheckBox1->setValueChecked(QStringLiteral("S"));
    DBCheckBox1->setValueUnchecked(QStringLiteral("N"));
}

void TFrmNmPInde::createRetentionGroup(QWidget* view)
{
    GroupBox1 = new QGroupBox(QStringLiteral("  Retención  "), view);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(181, 12, 212, 67);

    DBEdtLIM_SMLV = addEdit(GroupBox1, "DBEdtLIM_SMLV", dtsFrm, "LIM_SMLV", {15, 33, 64, 22});
    Label2 = addLabel(GroupBox1, "Label2", QStringLiteral("Limite UVT"), {15, 18}, DBEdtLIM_SMLV);

    VNotas1 = new TVNotas(GroupBox1);
    VNotas1->setObjectName(QStringLiteral("VNotas1"));
    VNotas1->setGeometry(80, 32, 22, 22);
    VNotas1->setAutoRaise(true);
    VNotas1->setDataSet(DtmNmPInde ? DtmNmPInde->QryNmPInde : nullptr);
    VNotas1->setTituloForma(QStringLiteral("Parámetros de Indemnización"));
    VNotas1->setForma(QStringLiteral("FrmNmPInde"));
    VNotas1->setCampo(QStringLiteral("LIM_SMLV"));

    DBEdtPOR_RETE = addEdit(GroupBox1, "DBEdtPOR_RETE", dtsFrm, "POR_RETE", {109, 33, 64, 22});
    setBaseColour(DBEdtPOR_RETE, Qt::white);
    Label3 = addLabel(GroupBox1, "Label3", QStringLiteral("Porcentaje Excedido"), {109, 18}, DBEdtPOR_RETE);
    Label4 = addLabel(GroupBox1, "Label4", QStringLiteral("%"), {174, 37});
}

void TFrmNmPInde::createRangeControls(QWidget* view)
{
    DBGrid1 = new TVemoraDBgrid(view);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(16, 90, 674, 161);
    QPalette p = DBGrid1->palette();
    p.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
    DBGrid1->setPalette(p);
    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(11);
    DBGrid1->horizontalHeader()->setFont(title);
    QPalette tp = DBGrid1->horizontalHeader()->palette();
    tp.setColor(QPalette::ButtonText, Qt::black);
    tp.setColor(QPalette::WindowText, Qt::black);
    DBGrid1->horizontalHeader()->setPalette(tp);
    // Editing with the editor always shown, titles, the record indicator,
    // resizable columns, lines between cells, Tab from cell to cell,
    // clickable hot-tracked titles.
    DBGrid1->setEditing(true);
    DBGrid1->setAlwaysShowEditor(true);
    DBGrid1->horizontalHeader()->setVisible(true);
    DBGrid1->verticalHeader()->setVisible(true);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->setShowGrid(true);
    DBGrid1->setTabKeyNavigation(true);
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    DBGrid1->horizontalHeader()->setMouseTracking(true);
    if (DtmNmPInde)
        DBGrid1->setDataSource(DtmNmPInde->DtsNmPdind);
    TVemoraGridColumn codRang = gridColumn("COD_RANG");
    codRang.ButtonEllipsis = true;
    TVemoraGridColumn ranFech = gridColumn("RAN_FECH", 319);
    ranFech.PickList = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    DBGrid1->setColumns({gridColumn("INF_ANOS"), gridColumn("SUP_ANOS"), gridColumn("INF_SMLV"), gridColumn("SUP_SMLV"),
                         codRang, gridColumn("DtfNmbRang", 64), ranFech});
    DBGrid1->installEventFilter(this);

    VPFldCOD_RANG = addLookupButton(view, "VPFldCOD_RANG", {360, 257, 24, 21}, "cod_tind", "COD_RANG",
                                    QStringLiteral(" Lista de Rangos de Indemnización"));
    VPFldCOD_RANG->setDataSet(DtmNmPInde ? DtmNmPInde->QryNmPdind : nullptr);

    VNavegador1 = new TVNavegador(view);
    VNavegador1->setObjectName(QStringLiteral("VNavegador1"));
    VNavegador1->setGeometry(415, 255, 270, 30);
    VNavegador1->setDataSource(DtmNmPInde ? DtmNmPInde->DtsNmPdind : nullptr);
    VNavegador1->setVisibleButtons({TVNavegador::nbFirst, TVNavegador::nbPrior, TVNavegador::nbNext,
                                    TVNavegador::nbLast, TVNavegador::nbInsert, TVNavegador::nbDelete,
                                    TVNavegador::nbEdit, TVNavegador::nbPost, TVNavegador::nbCancel});
    VNavegador1->setFlat(true);

    // A larger window gives the ranges grid the room; what sits under the
    // grid stays under it.
    setAnchors(DBGrid1, Anchor::Left | Anchor::Top | Anchor::Right | Anchor::Bottom);
    setAnchors(VNavegador1, Anchor::Right | Anchor::Bottom);
    setAnchors(VPFldCOD_RANG, Anchor::Left | Anchor::Bottom);
}

// The controls in the order they are drawn; hidden ones keep their places
// and Tab passes over them. The buttons of the ranges navigator and the
// date buttons take no focus (the grid's keys and F4 do their work), so
// they are in no chain.
void TFrmNmPInde::setTabOrders()
{
    const QList<QWidget*> chain = {DBEdtPRO_BASE, DBEdtDtfNmbProto, DBEdtLIM_SMLV, VNotas1,    DBEdtPOR_RETE,
                                   DBEdtFEC_UNO1, DBEdtFEC_DOS2,    DBGrid1,       DBCheckBox1};
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void TFrmNmPInde::setInheritedComponents()
{
    DBGFrm->setColorFilaB(QColor(128, 128, 128));
    // The records are of several companies: each row says whose it is.
    DBGFrm->setColumns({gridColumn("COD_EMPR", 100), gridColumn("LIM_SMLV"), gridColumn("POR_RETE", 64),
                        gridColumn("FEC_UNO1", 64), gridColumn("FEC_DOS2", 64)});

    // The audit user edit shows whatever the field holds.
    DBEUsuario->setMaxLength(0);

    DBQbe1->setSQLUpperCase(true);
    DBQbe1->ExcluirCampos() = {QStringLiteral("PRO_BASE"), QStringLiteral("PRO_REBO"), QStringLiteral("CAS_CONT")};

    NotasVemora->setTituloForma(QStringLiteral("Parámetros de Indemnización"));
    NotasVemora->setForma(QStringLiteral("FrmNmPInde"));

    VNvgdrFrm->setHints({});
}

void TFrmNmPInde::bindHandlers()
{
    VPFldPRO_BASE->OnClick = [this](TVPField& sender) { VPFldPRO_BASEClick(&sender); };
    VPFldCOD_RANG->OnClick = [this](TVPField& sender) { VPFldCOD_RANGClick(&sender); };
    DBGrid1->OnEditButtonClick = [this](TVemoraDBgrid& sender) { DBGrid1EditButtonClick(&sender); };
    // Qt calls these: a failing report is shown by the application's handler.
    const auto report = [this](QObject* sender) {
        return [this, sender] { Application().guard([this, sender] { BitBtnReporte(sender); }); };
    };
    connect(spbReporte, &QToolButton::clicked, this, report(spbReporte));
    connect(spbPreview, &QToolButton::clicked, this, report(spbPreview));
    connect(Imprimir3, &QAction::triggered, this, report(Imprimir3));
    connect(Imprimir1, &QAction::triggered, this, report(Imprimir1));
    connect(PrepararPgina1, &QAction::triggered, this,
            [this] { Application().guard([this] { PrepararPgina1Click(PrepararPgina1); }); });
    // The reports button is the master form's: it runs this window's
    // version of its command.
    connect(qApp, &QApplication::focusChanged, this, &TFrmNmPInde::cancelUnchangedRange);
}

// The data module's datasets name this window's connection as their remote
// server; it exists only now, so the link is made here.
void TFrmNmPInde::connectDataModule()
{
    if (!DtmNmPInde)
        return;
    for (SClientDataSet* ds : DtmNmPInde->findChildren<SClientDataSet*>())
        ds->setRemoteServer(DCOMCnction);
    // A range not yet saved is asked about, saved and cancelled with the
    // parameter record.
    SClientDataSet* ranges = DtmNmPInde->QryNmPdind;
    addDetailDataSet(ranges);
    // A range refused because another user changed it is reconciled by the
    // user, as the master form does for the parameter record.
    if (!ranges->OnReconcileError) {
        ranges->OnReconcileError = [this](SClientDataSet&, const ReconcileConflict& conflict) {
            return showReconcileDialog(this, conflict);
        };
        reconcilesRanges_ = true;
    }
}

// The connection goes with the window; datasets must not keep pointing at it.
void TFrmNmPInde::disconnectDataModule()
{
    if (!DtmNmPInde)
        return;
    for (SClientDataSet* ds : DtmNmPInde->findChildren<SClientDataSet*>()) {
        if (ds->RemoteServer() == DCOMCnction)
            ds->setRemoteServer(nullptr);
    }
    if (reconcilesRanges_)
        DtmNmPInde->QryNmPdind->OnReconcileError = nullptr;
    reconcilesRanges_ = false;
}

// --- handlers ----------------------------------------------------------------

void TFrmNmPInde::FormCreate()
{
    SClientDataSet* parameters = parameterDataSet();
    dtsFrm->setDataSet(parameters);
    DBQbe1->SetDataset(parameters);
    gStNombProg = QStringLiteral("VNmPinde");
    gByParametro = 3;
    TfrmFormaMaestro::FormCreate();
    gStCodUsua = gStCodiUsua;
    HvAsignarRptPreview({DtmNmPInde});
}

void TFrmNmPInde::VPFldPRO_BASEClick(QObject*)
{
    TStringList& sql = VPFldPRO_BASE->SQL();
    sql.clear();
    sql.add(QStringLiteral("select cod_prot, nom_prot from nm_tprot"));
    sql.add(QStringLiteral("where cod_empr = ") + QString::number(companyCode()));
    sql.add(QStringLiteral("  and tip_prot = 'B'"));
    CapturarCampo(VPFldPRO_BASE);
}

void TFrmNmPInde::VPFldCOD_RANGClick(QObject*)
{
    TStringList& sql = VPFldCOD_RANG->SQL();
    sql.clear();
    sql.add(QStringLiteral("select cod_tind, nom_tind from nm_tinde"));
    sql.add(QStringLiteral("where cod_empr = ") + QString::number(companyCode()));
    CapturarCampo(VPFldCOD_RANG);
}

// The button is hidden; pressing it in code runs its handler all the same.
void TFrmNmPInde::DBGrid1EditButtonClick(QObject*)
{
    VPFldCOD_RANG->click();
}

void TFrmNmPInde::cmbEmpresaChange()
{
    TfrmFormaMaestro::cmbEmpresaChange();
    const int company = companyCode();

    SClientDataSet* empresa = DtmNmPInde->QryGnEmpre;
    empresa->close();
    empresa->ParamByName(QStringLiteral("PSM_COD_EMPR"))->setAsInteger(company);
    empresa->open();

    const QVariant programas = QVariantList{QStringLiteral("\"VNmTprot\"")};
    const QString credenciales =
        gStCodiUsua + QLatin1Char(' ') + gStPassUsua + QLatin1Char(' ') + gStCodiEmpr + gStTipoUsuario;
    QVector<appserver::MethodArg> args{
        {programas, true}, {credenciales, false}, {gStTipoUsuario, true}, {gStCodiUsua, true}, {QVariant(), true}};
    DCOMCnction->AppServer().call(QStringLiteral("BuscarPathProgramaArreglo"), args);
    // The framework's own variables went by reference.
    gStTipoUsuario = args[2].value.toString();
    gStCodiUsua = args[3].value.toString();

    VInfoAyuda1->AsignarEventosMouseDown({LblProBase}, programPathsFromAnswer(args[4].value));
    VInfoAyuda1->CrearLlavesInformacion(QStringLiteral("cod_prot"), QStringLiteral("PRO_BASE"), LblProBase);

    sharedDataModule().ReConsultar(DtmNmPInde->QryNmTProt, {QVariant(qint32(company))});
    sharedDataModule().ReConsultar(DtmNmPInde->QryNmTinde, {QVariant(qint32(company))});
}

QVariantList programPathsFromAnswer(const QVariant& answer)
{
    // The working list is freed when this ends, also when a step fails.
    const auto rutas = std::make_unique<TStringList>(SplitCommaText(firstElementText(answer)));
    QVariantList valores;
    valores.reserve(rutas->count());
    for (int i = 0; i < rutas->count(); ++i)
        valores.append((*rutas)[i]);
    return valores;
}

// The printed-report form follows the printer's orientation, then the
// parameter report is prepared anew and shown; printing and exporting are
// the preview's.
void TFrmNmPInde::BitBtnReporte(QObject*)
{
    const QPageLayout::Orientation orientation = Printer().orientation();
    printedReport().QCKReporte.page.orientation = reportOrientation(orientation);
    parameterDataModule().ShowReport(this);
}

// What the user chooses reaches the printed-report form at the next report.
void TFrmNmPInde::PrepararPgina1Click(QObject*)
{
    printedReport().PrinterSetupDialog1->Execute();
}

// Fills the placeholders that a changed command text of the parameter query
// holds, then runs the master form's reports command on it. Each step
// stores its result at once, so the next one tests the text as changed;
// a placeholder not written in upper case is found but left as it is.
void TFrmNmPInde::SpdBttnReportesClick()
{
    SClientDataSet* query = parameterDataSet();
    const auto holds = [query](const QString& placeholder) {
        return UpperCase(query->CommandText()).contains(placeholder);
    };
    const auto replaceEvery = [query](const QString& placeholder, const QString& value) {
        QString text = query->CommandText();
        text.replace(placeholder, value, Qt::CaseSensitive);
        query->setCommandText(text);
    };

    if (holds(kCompanyPlaceholder))
        replaceEvery(kCompanyPlaceholder, QString::number(companyCode()));
    QString start;
    QString end;
    if (holds(kStartPlaceholder) && holds(kEndPlaceholder)) {
        start = query->ParamByName(QStringLiteral("P_FEC_INIC"))->AsString();
        end = query->ParamByName(QStringLiteral("P_FEC_FINA"))->AsString();
    }
    // Values go into the text as string literals, never as SQL of their own.
    if (holds(kStartPlaceholder))
        replaceEvery(kStartPlaceholder, QuotedStr(start));
    if (holds(kEndPlaceholder))
        replaceEvery(kEndPlaceholder, QuotedStr(end));

    TfrmFormaMaestro::SpdBttnReportesClick();
    query->open();
}

// --- record view: growth and keys --------------------------------------------

bool TFrmNmPInde::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        // A refused operation is reported here: an error must not travel
        // through Qt's event delivery. The key is used either way.
        bool used = false;
        if (!Application().guard([&] { used = rangeGridKey(static_cast<QKeyEvent*>(event)); }))
            used = true;
        if (used)
            return true;
    } else if ((watched == DBEdtFEC_UNO1 || watched == DBEdtFEC_DOS2) && event->type() == QEvent::KeyPress
             && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4) {
        // The date button's calendar, from its edit.
        (watched == DBEdtFEC_UNO1 ? VsFecUno1 : VsFecha2)->showCalendar();
        return true;
    }
    return TfrmFormaMaestro::eventFilter(watched, event);
}

// Keys of the ranges grid (a cell editor passes on the ones it does not
// use, and does Enter and Escape itself): Enter posts the row being
// changed (or opens the cell's editor), Escape cancels the change, Insert
// adds a row, Ctrl+Delete deletes it after asking, and F4 or Ctrl+Enter on
// the code column opens the list of indemnity types.
bool TFrmNmPInde::rangeGridKey(QKeyEvent* key)
{
    SClientDataSet* ranges = DtmNmPInde ? DtmNmPInde->QryNmPdind : nullptr;
    if (!ranges || !ranges->active())
        return false;
    const bool changing = ranges->State() == TDataSetState::dsEdit || ranges->State() == TDataSetState::dsInsert;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const TField* field = DBGrid1->SelectedField();
    const bool onCode = field && field->FieldName().compare(QLatin1String("COD_RANG"), Qt::CaseInsensitive) == 0;

    if ((key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier)
        || (enter && key->modifiers() == Qt::ControlModifier)) {
        if (!onCode)
            return false;
        DBGrid1->editButtonClicked();
        return true;
    }
    if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier
        && !(key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier))
        return false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (changing)
            VNavegador1->BtnClick(TVNavegador::nbPost);
        else if (DBGrid1->currentIndex().isValid())
            DBGrid1->edit(DBGrid1->currentIndex());
        return true;
    case Qt::Key_Escape:
        if (!changing)
            return false;
        VNavegador1->BtnClick(TVNavegador::nbCancel);
        return true;
    case Qt::Key_Insert:
        VNavegador1->BtnClick(TVNavegador::nbInsert);
        return true;
    case Qt::Key_Delete:
        if (key->modifiers() != Qt::ControlModifier)
            return false;
        VNavegador1->BtnClick(TVNavegador::nbDelete);
        return true;
    default:
        return false;
    }
}

// A new range left untouched goes when the focus leaves the grid for
// another control of this window (not for a dialog it opened, such as the
// lookup that is about to fill it).
void TFrmNmPInde::cancelUnchangedRange(QWidget* old, QWidget* now)
{
    const auto inGrid = [this](const QWidget* w) { return w == DBGrid1 || DBGrid1->isAncestorOf(w); };
    if (!old || !now || !inGrid(old) || inGrid(now) || now->window() != window())
        return;
    SClientDataSet* ranges = DtmNmPInde ? DtmNmPInde->QryNmPdind : nullptr;
    if (ranges && ranges->State() == TDataSetState::dsInsert && !ranges->Modified())
        Application().guard([ranges] { ranges->cancel(); });
}
