#include "DNmPinde.h"
#include "Application.h"
#include "DataSetReportLink.h"
#include "PdfExport.h"
#include "RegisteredReports.h"
#include "RtfExport.h"
#include "XlsxExport.h"
#include "DateTime.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "Ugnlibre.h"
#include "editor/UNmPInde.h"

TDtmNmPinde* DtmNmPInde = nullptr;

namespace {

// Shapes a new persistent field as its table's column: a field starts
// written-compared, shown, optional and variable-length.
class FieldShaper
{
public:
    FieldShaper(SClientDataSet* dataSet, const char* name, FieldType type, int size = 0,
                TFieldKind kind = TFieldKind::Data)
        // The dataset keeps the field among its persistent fields and owns it.
        : f_(new TField(dataSet, QString::fromLatin1(name), type, size, kind))
    {
        if (kind == TFieldKind::Calculated)
            f_->setProviderRole(ProviderRole::NotSent);
    }
    FieldShaper& fixed()
    {
        f_->setFixedChar(true);
        return *this;
    }
    FieldShaper& required()
    {
        f_->setRequired(true);
        return *this;
    }
    FieldShaper& key()
    {
        f_->setProviderRole(ProviderRole::Key);
        return *this;
    }
    FieldShaper& writtenOnly()
    {
        f_->setProviderRole(ProviderRole::WrittenOnly);
        return *this;
    }
    FieldShaper& hidden()
    {
        f_->setVisible(false);
        return *this;
    }
    FieldShaper& label(const QString& text)
    {
        f_->setDisplayLabel(text);
        return *this;
    }
    FieldShaper& alignment(TAlignment a)
    {
        f_->setAlignment(a);
        return *this;
    }
    operator TField*() const { return f_; }

private:
    TField* f_;
};

FieldShaper calculated(SClientDataSet* dataSet, const char* name, int size)
{
    return FieldShaper(dataSet, name, FieldType::String, size, TFieldKind::Calculated);
}

SClientDataSet* addDataSet(QObject* owner, const char* name, const char* provider)
{
    auto* ds = new SClientDataSet(owner);
    ds->setObjectName(QString::fromLatin1(name));
    ds->setProviderName(QString::fromLatin1(provider));
    ds->setCompany(0);
    return ds;
}

int currentCompany() { return Application().Tag(); }

// The editor is created right after this module; the rules only run on
// open datasets, which need its connection, so it is there by then.
TFrmNmPInde& editor()
{
    if (!FrmNmPInde)
        throw Exception(QStringLiteral("La ventana de Parámetros de Indemnización no ha sido creada."));
    return *FrmNmPInde;
}

TDtmGnLibre& sharedDataModule()
{
    if (!DtmGnLibre)
        throw Exception(QStringLiteral("El módulo de datos compartido no ha sido creado."));
    return *DtmGnLibre;
}

// The server answers a date-time as its day count; a value of another kind
// is an error, as a variant cast to a date would be.
TDateTime toDateTime(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return TDateTime(v.toDouble());
    case QMetaType::QDateTime: return toTDateTime(v.toDateTime());
    default: break;
    }
    const QString kind = v.isValid() ? QString::fromLatin1(v.typeName()) : QStringLiteral("Null");
    throw EVariantTypeCastError(
        QStringLiteral("No se puede convertir un valor de tipo (%1) en fecha y hora").arg(kind));
}

}   // namespace

TDtmNmPinde::TDtmNmPinde(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DtmNmPInde"));
    DtmNmPInde = this;

    QryNmPInde = addDataSet(this, "QryNmPInde", "DtsPNmPInde");
    QryNmPInde->setSQL({QStringLiteral(" SELECT * FROM NM_PINDE ")});
    QryNmPInde->setCommandText(QStringLiteral(" SELECT * FROM NM_PINDE \n"));
    QryNmPInde->setSMainTable(QStringLiteral("NM_PINDE"));
    QryNmPInde->setSAuditFields(true);

    QryNmPdind = addDataSet(this, "QryNmPdind", "DtsPNmPdind");
    QryNmPdind->addParam(QStringLiteral("P_COD_EMPR"), FieldType::Int16);
    QryNmPdind->setSMainTable(QStringLiteral("NM_PDIND"));
    QryNmPdind->setSAuditFields(true);

    QryNmTProt = addDataSet(this, "QryNmTProt", "DtsPNmTProt");
    QryNmTProt->addParam(QStringLiteral("P_COD_EMPR"), FieldType::Int16);
    QryNmTProt->setSAuditFields(true);
    // The name rules find a code here for every parameter record shown.
    QryNmTProt->setIndexedField(QStringLiteral("cod_prot"));

    QryNmTinde = addDataSet(this, "QryNmTinde", "DtsPNmTinde");
    QryNmTinde->addParam(QStringLiteral("P_COD_EMPR"), FieldType::Int16);
    QryNmTinde->setSAuditFields(true);
    // The name rules find a code here for every range shown.
    QryNmTinde->setIndexedField(QStringLiteral("cod_tind"));

    QryGnEmpre = addDataSet(this, "QryGnEmpre", "DtsGnEmpre");
    QryGnEmpre->addParam(QStringLiteral("PSM_COD_EMPR"), FieldType::Int16);
    QryGnEmpre->setSAuditFields(false);

    createParameterFields();
    createRangeFields();
    createLookupFields();
    createCompanyFields();

    DtsNmPdind = new SDataSource(this);
    DtsNmPdind->setObjectName(QStringLiteral("DtsNmPdind"));
    DtsNmPdind->setDataSet(QryNmPdind);

    bindEvents();
    createReport();
}

TDtmNmPinde::~TDtmNmPinde()
{
    unregisterReports(this);
    if (DtmNmPInde == this)
        DtmNmPInde = nullptr;
}

void TDtmNmPinde::createParameterFields()
{
    using enum FieldType;
    using F = FieldShaper;
    SClientDataSet* ds = QryNmPInde;
    QryNmPIndeACT_USUA = F(ds, "ACT_USUA", String, 8).fixed().label("Usuario");
    QryNmPIndeACT_HORA = F(ds, "ACT_HORA", DateTime).label("Fecha");
    QryNmPIndeACT_ESTA = F(ds, "ACT_ESTA", String, 1).fixed().label("Operación");
    QryNmPIndeCOD_EMPR = F(ds, "COD_EMPR", Int16).key().label("Código Empresa");
    QryNmPIndePRO_BASE = F(ds, "PRO_BASE", Int16).hidden().label("Prototipo de base Indemnización");
    QryNmPIndeLIM_SMLV = F(ds, "LIM_SMLV", Int16).label("Limite UVT Retención");
    QryNmPIndePOR_RETE = F(ds, "POR_RETE", Float).label("Porcentaje de Retención Excedido");
    QryNmPIndeFEC_UNO1 = F(ds, "FEC_UNO1", DateTime).label("Fecha Rango 1");
    QryNmPIndeFEC_DOS2 = F(ds, "FEC_DOS2", DateTime).label("Fecha Rango 2");
    QryNmPIndePRO_REBO = F(ds, "PRO_REBO", Int16).required().hidden().label(" Prototipo de base bonificacion");
    QryNmPIndeCAS_CONT = F(ds, "CAS_CONT", Int32).label("Secuencial WF");
    QryNmPIndeDtfNmbProto = calculated(ds, "DtfNmbProto", 40).hidden().label("Nombre Prototipo Base");
    QryNmPIndeDES_DIAN =
        F(ds, "DES_DIAN", String, 1).fixed().label("Descontar días No Trabajados que interrumpen Contrato");
}

// The range's audit fields are neither fixed-length nor labelled.
void TDtmNmPinde::createRangeFields()
{
    using enum FieldType;
    using F = FieldShaper;
    SClientDataSet* ds = QryNmPdind;
    QryNmPdindACT_USUA = F(ds, "ACT_USUA", String, 8).required().writtenOnly();
    QryNmPdindACT_HORA = F(ds, "ACT_HORA", DateTime).required().writtenOnly();
    QryNmPdindACT_ESTA = F(ds, "ACT_ESTA", String, 1).required().writtenOnly();
    QryNmPdindCOD_EMPR = F(ds, "COD_EMPR", Int16).required().key();
    QryNmPdindINF_ANOS = F(ds, "INF_ANOS", Float).required().key().label("Año Inicial");
    QryNmPdindSUP_ANOS = F(ds, "SUP_ANOS", Float).required().key().label("Año Final");
    QryNmPdindINF_SMLV = F(ds, "INF_SMLV", Float).required().key().label("SMLV Inicial");
    QryNmPdindSUP_SMLV = F(ds, "SUP_SMLV", Float).required().key().label("SMLV Final");
    QryNmPdindCOD_RANG = F(ds, "COD_RANG", Int16).required().key().label("Cod. Rango Indemnización");
    // A code shown as a sentence, so it reads from the left.
    QryNmPdindRAN_FECH = F(ds, "RAN_FECH", Int16).alignment(TAlignment::Left).label("Rango Fecha");
    QryNmPdindDtfNmbRang = calculated(ds, "DtfNmbRang", 40).label("Nombre Rango Indemnización");
}

void TDtmNmPinde::createLookupFields()
{
    using enum FieldType;
    using F = FieldShaper;
    QryNmTProtcod_empr = F(QryNmTProt, "cod_empr", Int16).key();
    QryNmTProtcod_prot = F(QryNmTProt, "cod_prot", Int16).key();
    QryNmTProtnom_prot = F(QryNmTProt, "nom_prot", String, 40).fixed();

    QryNmTindecod_empr = F(QryNmTinde, "cod_empr", Int16);
    QryNmTindenom_tind = F(QryNmTinde, "nom_tind", String, 40).fixed();
    QryNmTindecod_tind = F(QryNmTinde, "cod_tind", Int16);
}

void TDtmNmPinde::createCompanyFields()
{
    using enum FieldType;
    using F = FieldShaper;
    SClientDataSet* ds = QryGnEmpre;
    QryGnEmpreCOD_EMPR = F(ds, "COD_EMPR", Int16).required();
    QryGnEmpreINI_EMPR = F(ds, "INI_EMPR", String, 10).fixed().required();
    QryGnEmpreNOM_EMPR = F(ds, "NOM_EMPR", String, 80).fixed().required();
    QryGnEmpreBMP_REPO = F(ds, "BMP_REPO", Blob);
    QryGnEmpreNIT_EMPR = F(ds, "NIT_EMPR", Float).required();
    QryGnEmprePAI_EMPR = F(ds, "PAI_EMPR", Int16);
}

void TDtmNmPinde::bindEvents()
{
    QryNmPInde->OnNewRecord = [this](SClientDataSet& ds) { QryNmPindeNewRecord(ds); };
    QryNmPInde->AfterEdit = [this](SClientDataSet& ds) { QryNmPindeAfterEdit(ds); };
    QryNmPInde->AfterScroll = [this](SClientDataSet& ds) { QryNmPIndeAfterScroll(ds); };
    QryNmPInde->BeforeDelete = [this](SClientDataSet& ds) { QryNmPIndeBeforeDelete(ds); };
    QryNmPInde->OnCalcFields = [this](SClientDataSet& ds) { QryNmPindeCalcFields(ds); };
    QryNmPInde->AfterClose = [this](SClientDataSet& ds) { QryNmPIndeAfterClose(ds); };

    QryNmPInde->BeforePost = [this](SClientDataSet& ds) { QryNmPIndeBeforePost(ds); };
    QryNmPdind->BeforeInsert = [this](SClientDataSet& ds) { QryNmPdindBeforeInsert(ds); };
    QryNmPdind->BeforePost = [this](SClientDataSet& ds) { QryNmPdindBeforePost(ds); };
    QryNmPdind->OnCalcFields = [this](SClientDataSet& ds) { QryNmPdindCalcFields(ds); };
    QryNmPdindRAN_FECH->OnGetText = [this](TField& f, QString& text, bool display) {
        QryNmPDINDRAN_FECHGetText(f, text, display);
    };
}

void TDtmNmPinde::QryNmPindeNewRecord(SClientDataSet&)
{
    QryNmPIndeACT_USUA->setAsString(editor().CodUsua());
    QryNmPIndeACT_HORA->setAsDateTime(Now());
    QryNmPIndeACT_ESTA->setAsString(QStringLiteral("A"));
    QryNmPIndeCOD_EMPR->setAsInteger(currentCompany());
    QryNmPIndePRO_REBO->setAsInteger(0);
}

// An edited parameter record is stamped "A" like a new one.
void TDtmNmPinde::QryNmPindeAfterEdit(SClientDataSet&)
{
    QryNmPIndeACT_USUA->setAsString(editor().CodUsua());
    QryNmPIndeACT_HORA->setAsDateTime(Now());
    QryNmPIndeACT_ESTA->setAsString(QStringLiteral("A"));
}

// The types follow the current company, the ranges the record under the
// cursor; the types come first so the ranges' names use the fresh ones.
// With no record left (the last one deleted) there is no company to ask the
// server about: the ranges open empty.
void TDtmNmPinde::QryNmPIndeAfterScroll(SClientDataSet&)
{
    sharedDataModule().ReConsultar(QryNmTinde, {QVariant(qint32(currentCompany()))});
    QryNmPdind->close();
    const int company = QryNmPIndeCOD_EMPR->IsNull() ? 0 : QryNmPIndeCOD_EMPR->AsInteger();
    QryNmPdind->ParamByName(QStringLiteral("P_COD_EMPR"))->setAsInteger(company);
    if (QryNmPInde->isEmpty())
        QryNmPdind->openEmpty();
    else
        QryNmPdind->open();
}

// The ranges on screen tell whether the record has any only when they are
// this record's: after a failed re-open they may be closed or still another
// company's, and deleting then could leave the record's ranges behind.
void TDtmNmPinde::QryNmPIndeBeforeDelete(SClientDataSet&)
{
    const int company = QryNmPIndeCOD_EMPR->IsNull() ? 0 : QryNmPIndeCOD_EMPR->AsInteger();
    if (!QryNmPdind->active() || QryNmPdind->ParamByName(QStringLiteral("P_COD_EMPR"))->AsInteger() != company)
        throw Exception(
            QStringLiteral("No se han consultado los detalles del parámetro seleccionado; no se puede borrar."));
    if (QryNmPdind->recordCount() > 0)
        throw Exception(QStringLiteral("Existen detalles para el parámetro seleccionado..."));
}

void TDtmNmPinde::QryNmPindeCalcFields(SClientDataSet&)
{
    if (QryNmPIndePRO_BASE->IsNull()) {
        QryNmPIndeDtfNmbProto->setAsString(QString());
        return;
    }
    if (QryNmTProt->Locate(QStringLiteral("cod_prot"), {QryNmPIndePRO_BASE->AsInteger()}))
        QryNmPIndeDtfNmbProto->setAsString(QryNmTProtnom_prot->AsString());
    else
        QryNmPIndeDtfNmbProto->setAsString(QString());
}

void TDtmNmPinde::QryNmPIndeAfterClose(SClientDataSet&) { QryNmPdind->close(); }

void TDtmNmPinde::QryNmPIndeBeforePost(SClientDataSet&)
{
    const QString problem = appserver::retentionPercentProblem(QryNmPIndePOR_RETE->Value());
    if (!problem.isEmpty())
        throw EDatabaseError(problem);
}

void TDtmNmPinde::QryNmPdindBeforeInsert(SClientDataSet&) { refuseRangeOfAnotherCompany(); }

// A new range is stored under the current company: on a record of another
// company it would leave the screen at the next refresh.
void TDtmNmPinde::refuseRangeOfAnotherCompany() const
{
    if (!QryNmPInde->active() || QryNmPInde->isEmpty() || QryNmPIndeCOD_EMPR->IsNull())
        return;
    const int shown = QryNmPIndeCOD_EMPR->AsInteger();
    if (shown != currentCompany())
        throw EDatabaseError(QStringLiteral("El registro mostrado es de la empresa %1; cambie la empresa a %1 para "
                                            "agregarle rangos.")
                                 .arg(shown));
}

appserver::RangeBounds TDtmNmPinde::editedRange() const
{
    return {QryNmPdindINF_ANOS->Value(), QryNmPdindSUP_ANOS->Value(), QryNmPdindINF_SMLV->Value(),
            QryNmPdindSUP_SMLV->Value()};
}

void TDtmNmPinde::refuseImpossibleRange() const
{
    const QString problem = appserver::rangeBoundsProblem(editedRange());
    if (!problem.isEmpty())
        throw EDatabaseError(problem);
}

// Two ranges over the same area may be meant (other date rules), so the
// user decides; the other ranges are read without moving the cursor.
void TDtmNmPinde::confirmOverlappingRange() const
{
    if (QryNmPdindCOD_RANG->IsNull())
        return;
    const appserver::RangeBounds edited = editedRange();
    const int type = QryNmPdindCOD_RANG->AsInteger();
    const int typeColumn = QryNmPdindCOD_RANG->Index();
    const int columns[] = {QryNmPdindINF_ANOS->Index(), QryNmPdindSUP_ANOS->Index(), QryNmPdindINF_SMLV->Index(),
                           QryNmPdindSUP_SMLV->Index()};
    const int current = QryNmPdind->currentRow();
    for (int row = 0; row < QryNmPdind->rowCount(); ++row) {
        const QVariant otherType = QryNmPdind->valueAt(row, typeColumn);
        if (row == current || otherType.isNull() || otherType.toInt() != type)
            continue;
        const appserver::RangeBounds other{QryNmPdind->valueAt(row, columns[0]), QryNmPdind->valueAt(row, columns[1]),
                                           QryNmPdind->valueAt(row, columns[2]), QryNmPdind->valueAt(row, columns[3])};
        if (!appserver::rangesOverlap(edited, other))
            continue;
        const QString text = QStringLiteral("El rango %1 se superpone con el rango %2 del mismo tipo de indemnización "
                                            "(%3). ¿Desea guardarlo así?")
                                 .arg(appserver::rangeBoundsText(edited), appserver::rangeBoundsText(other))
                                 .arg(type);
        if (showMessageBox({text, QStringLiteral("Rangos superpuestos"), MsgKind::Confirmation, true},
                           {QStringLiteral("Guardar"), QStringLiteral("Corregir")})
            != MsgButton::Yes)
            throw EAbort();
        return;
    }
}

// The server's clock stamps a range, asked at each post; a failing call
// ends the post with only the user written. What the server would refuse
// is refused first, before anything is stamped.
void TDtmNmPinde::QryNmPdindBeforePost(SClientDataSet& DataSet)
{
    const TDataSetState state = DataSet.State();
    if (state == TDataSetState::dsInsert)
        refuseRangeOfAnotherCompany();
    refuseImpossibleRange();
    confirmOverlappingRange();
    if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert) {
        QryNmPdindACT_USUA->setAsString(editor().CodUsua());
        const QVariant now = editor().DCOMCnction->AppServer().call(QStringLiteral("BuscarFechaServidor"));
        QryNmPdindACT_HORA->setAsDateTime(toDateTime(now));
    }
    if (state == TDataSetState::dsInsert) {
        QryNmPdindACT_ESTA->setAsString(QStringLiteral("A"));
        QryNmPdindCOD_EMPR->setAsInteger(currentCompany());
    }
    if (state == TDataSetState::dsEdit)
        QryNmPdindACT_ESTA->setAsString(QStringLiteral("M"));
}

void TDtmNmPinde::QryNmPdindCalcFields(SClientDataSet&)
{
    QryNmPdindDtfNmbRang->Clear();
    if (!QryNmPdindCOD_RANG->IsNull()
        && QryNmTinde->Locate(QStringLiteral("cod_tind"), {QryNmPdindCOD_RANG->AsInteger()}))
        QryNmPdindDtfNmbRang->setAsString(QryNmTindenom_tind->AsString());
}

QString rangeDateRuleText(int value)
{
    switch (value) {
    case 1: return QStringLiteral("Valide con Fecha Rango 1 del encabezado");
    case 2: return QStringLiteral("Valide con Fecha Rango 2 del encabezado");
    case 3: return QStringLiteral("Valide con Fecha Liquidación en proceso Liquidación Definitiva");
    default: return QString();
    }
}

// The same sentence for the display and the edit text.
void TDtmNmPinde::QryNmPDINDRAN_FECHGetText(TField& Sender, QString& Text, bool)
{
    Text = rangeDateRuleText(Sender.IsNull() ? 0 : Sender.AsInteger());
}
