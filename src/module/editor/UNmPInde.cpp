#include "UNmPInde.h"
#include "Application.h"
#include "ranges/RangeCommands.h"
#include "EditorIcon.h"
#include "Exceptions.h"
#include "Printer.h"
#include "ReconcileDialog.h"
#include "SDataSource.h"
#include "StringList.h"
#include "TVDBEdit.h"
#include "TVInfoAyuda.h"
#include "TVNavegador.h"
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
#include <QKeyEvent>
#include <QToolButton>
#include <memory>

TFrmNmPInde* FrmNmPInde = nullptr;

namespace {

TDtmNmPinde& parameterDataModule()
{
    if (!DtmNmPInde)
        throw Exception(QStringLiteral("El módulo de datos de Parámetros de Indemnización no ha sido creado."));
    return *DtmNmPInde;
}

SClientDataSet* parameterDataSet() { return parameterDataModule().QryNmPInde; }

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

int companyCode() { return Application().Tag(); }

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
    case QMetaType::Bool: break;
    default: {
        const QString kind = e.isValid() ? QString::fromLatin1(e.typeName()) : QStringLiteral("Null");
        throw EVariantTypeCastError(QStringLiteral("No se puede convertir un valor de tipo (%1) en texto").arg(kind));
    }
    }
    // The element passes through the system's 8-bit code page on its way to
    // a string, as the comma text always has.
    return QString::fromLocal8Bit(e.toString().toLocal8Bit());
}

}   // namespace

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
    // Not on screen: it tells where the program behind a label's codes is.
    VInfoAyuda1 = new TVInfoAyuda(this);
    VInfoAyuda1->setObjectName(QStringLiteral("VInfoAyuda1"));
    VInfoAyuda1->setDataSource(dtsFrm);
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

QString TFrmNmPInde::CodiUsua() const { return gStCodiUsua; }

void TFrmNmPInde::ensureRecordControls()
{
    if (DBGrid1)
        return;
    createRecordControls();
    bindRecordHandlers();
    showProgramPaths();
    keepColumnWidths();
}

void TFrmNmPInde::prepareRecordView() { ensureRecordControls(); }

void TFrmNmPInde::bindRecordHandlers()
{
    VPFldPRO_BASE->OnClick = [this](TVPField& sender) { VPFldPRO_BASEClick(&sender); };
    VPFldCOD_RANG->OnClick = [this](TVPField& sender) { VPFldCOD_RANGClick(&sender); };
    DBGrid1->OnEditButtonClick = [this](TVemoraDBgrid& sender) { DBGrid1EditButtonClick(&sender); };
}

// The prototype label tells where the prototypes' program is.
void TFrmNmPInde::showProgramPaths()
{
    if (!LblProBase)
        return;
    VInfoAyuda1->AsignarEventosMouseDown({LblProBase}, programPaths_);
    VInfoAyuda1->CrearLlavesInformacion(QStringLiteral("cod_prot"), QStringLiteral("PRO_BASE"), LblProBase);
}

void TFrmNmPInde::bindHandlers()
{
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
void TFrmNmPInde::DBGrid1EditButtonClick(QObject*) { VPFldCOD_RANG->click(); }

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

    programPaths_ = programPathsFromAnswer(args[4].value);
    showProgramPaths();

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
void TFrmNmPInde::PrepararPgina1Click(QObject*) { printedReport().PrinterSetupDialog1->Execute(); }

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
    case Qt::Key_Insert: VNavegador1->BtnClick(TVNavegador::nbInsert); return true;
    case Qt::Key_Delete:
        if (key->modifiers() != Qt::ControlModifier)
            return false;
        VNavegador1->BtnClick(TVNavegador::nbDelete);
        return true;
    default: return false;
    }
}

// A new range left untouched goes when the focus leaves the grid for
// another control of this window (not for a dialog it opened, such as the
// lookup that is about to fill it).
void TFrmNmPInde::cancelUnchangedRange(QWidget* old, QWidget* now)
{
    const auto inGrid = [this](const QWidget* w) { return w == DBGrid1 || DBGrid1->isAncestorOf(w); };
    if (!DBGrid1 || !old || !now || !inGrid(old) || inGrid(now) || now->window() != window())
        return;
    SClientDataSet* ranges = DtmNmPInde ? DtmNmPInde->QryNmPdind : nullptr;
    if (ranges && ranges->State() == TDataSetState::dsInsert && !ranges->Modified())
        Application().guard([ranges] { ranges->cancel(); });
}
