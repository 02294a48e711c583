/*
 * Lays the indemnity parameter report over the general listing template. The base constructor
 * builds the bands first, because the steps here look up the inherited elements by name, move them
 * and add their own. A sub-detail band for the ranges is inserted before FormCreate binds both
 * datasets, since the binding reaches only bands that already exist. Printing itself runs in the
 * base class, which calls back into DetailBand1BeforePrint through the hook set on the detail
 * band.
 */
#include "RNmPInde.h"
#include "Exceptions.h"
#include "ReportPreparer.h"
#include "SClientDataSet.h"
#include "data/DNmPinde.h"

using namespace vreport;

TRptNmPInde* RptNmPInde = nullptr;

namespace {

Element label(const char* name, QRectF rect, const QString& text, bool bold = false)
{
    Element e = Element::textElement(QString::fromLatin1(name), rect, text, TextFont::px(11, bold));
    e.background = Qt::white;
    e.autoSize = true;   // the pack's labels and field texts size to their text
    return e;
}

// Takes and returns the element by value, so these modifiers can wrap a label inside an
// initializer list.
Element transparent(Element e)
{
    e.background = Qt::transparent;
    return e;
}

// The element stays in the definition and can still be found by name. The ones switched off here
// share space with enabled ones: QRLabel1 spans 6 to 190 across, over QRLabel2 and QRLabel12.
Element disabled(Element e)
{
    e.enabled = false;
    return e;
}

// Fixed width, growing downward with its text.
Element growing(Element e)
{
    e.wordWrap = true;
    e.stretch = true;
    return e;
}

QString field(const char* link, const char* name)
{
    // field("QryNmPdind", "COD_RANG") gives [QryNmPdind."COD_RANG"]. The link has to equal the
    // dataset's objectName, because Prepare registers the datasets under that name.
    return QStringLiteral("[%1.\"%2\"]").arg(QLatin1String(link), QLatin1String(name));
}

// Throws instead of answering null, so a renamed template element stops the construction with its
// name in the message. The reference points into the report's own data: don't hold it while
// inserting elements or bands.
Element& named(ReportDefinition& r, const char* name)
{
    Element* e = r.element(QString::fromLatin1(name));
    if (!e)
        throw Exception(QStringLiteral("El reporte no tiene el elemento %1.").arg(QLatin1String(name)));
    return *e;
}

// Only the position changes: QRLblNIT keeps its 23 by 14 size when it goes to 472, 44.
void moveTo(ReportDefinition& r, const char* name, double left, double top) { named(r, name).rect.moveTo(left, top); }

}   // namespace

// DeferCreate keeps the base constructor from running FormCreate, which at that stage would be the
// template's version and not this class's. It is called here last, once the bands are complete.
TRptNmPInde::TRptNmPInde(QWidget* parent) : TRptReporteMaestro(parent, DeferCreate{})
{
    setObjectName(QStringLiteral("RptNmPInde"));
    setWindowTitle(QStringLiteral("RptNmPInde"));
    RptNmPInde = this;
    changeInheritedElements();
    addColumnHeaderElements();
    addDetailElements();
    addSubDetail();
    FormCreate();
}

TRptNmPInde::~TRptNmPInde()
{
    // A form built later may have taken over the global pointer, so only the form it still names
    // clears it.
    if (RptNmPInde == this)
        RptNmPInde = nullptr;
}

void TRptNmPInde::changeInheritedElements()
{
    ReportDefinition& r = QCKReporte;
    named(r, "QRDBImgBMP_REPO").rect = {2, 6, 113, 86};
    Element& nombre = named(r, "QRDBTxtNOM_EMPR");
    nombre.rect = {121, 7, 523, nombre.rect.height()};
    // growing works on a copy, and the assignment through the reference writes the result back
    // into the report.
    nombre = growing(nombre);
    moveTo(r, "QRSysDatReportTitle", 121, 44);
    moveTo(r, "QRLblDescripcion", 121, 62);
    moveTo(r, "QRLblNIT", 472, 44);
    moveTo(r, "QRDBTxtNIT_EMPR", 501, 44);
    moveTo(r, "QRLblPagina", 654, 29);
    moveTo(r, "QRSysDatPagina", 688, 29);
    moveTo(r, "QRLblFecha", 654, 44);
    moveTo(r, "QRSysDatFecha", 688, 44);
    moveTo(r, "QRLblHora", 654, 59);
    moveTo(r, "QRSysDatHora", 688, 59);

    r.band(QStringLiteral("ColumnHeaderBand1"))->height = 41;
    moveTo(r, "QRLblACT_USUA", 668, 14);
    moveTo(r, "QRLblACT_HORA", 696, 14);
    Element& superior = named(r, "QRShpLineaSuperior");
    // setLeft moves the left edge and leaves the right one at 750, so the line widens from 750 to
    // 751.
    superior.rect.setLeft(-1);

    // The extra height makes room under the fields for the range headings (24 to 41) and the
    // closing line (40 to 42) that addDetailElements places.
    r.band(QStringLiteral("DetailBand1"))->height = 45;
    Element& usuario = named(r, "QRDBTxtACT_USUA");
    usuario.rect = {671, 1, 26, usuario.rect.height()};
    Element& hora = named(r, "QRDBTxtACT_HORA");
    hora.rect = {698, 1, 23, hora.rect.height()};

    r.band(QStringLiteral("SmmBndResumen"))->height = 39;
    named(r, "QRLblRegistros").rect.moveTop(21);
    named(r, "QRSysDatRegistros").rect.moveTop(19);
}

void TRptNmPInde::addColumnHeaderElements()
{
    auto& elements = QCKReporte.band(QStringLiteral("ColumnHeaderBand1"))->elements;
    elements.insert(
        elements.end(),
        {
            label("QRLabel2", {6, 10, 52, 15}, QStringLiteral("Limite UVT")),
            transparent(label("QRLabel3", {74, 5, 52, 15}, QStringLiteral("Porcentaje"))),
            transparent(label("QRLabel4", {77, 20, 45, 15}, QStringLiteral("Excedido"))),
            label("QRLabel12", {150, 13, 74, 15}, QStringLiteral("Fecha Rango 1")),
            label("QRLabel13", {229, 13, 74, 15}, QStringLiteral("Fecha Rango 2")),
            label("QRLabel14", {455, 10, 272, 15},
                  QStringLiteral("Descontar días No Trabajados que interrumpen Contrato")),
            disabled(label("QRLabel1", {6, 13, 184, 15}, QStringLiteral("Prototipo Base para Establecer Rango"))),
            disabled(label("QRLabel11", {266, 13, 145, 15}, QStringLiteral("Prototipo Base Bonificaciones"))),
        });
}

// QRLabel5 to QRLabel10 are headings for the sub-detail columns. They sit in the detail band so
// that they repeat with each parameter record, and their left edges follow the fields of
// addSubDetail. QRLbDian starts empty and gets its text as each record prints.
void TRptNmPInde::addDetailElements()
{
    Band* detail = QCKReporte.band(QStringLiteral("DetailBand1"));
    Element line = Element::shapeElement(QStringLiteral("QRShape1"), {12, 40, 718, 2}, ShapeKind::HorizontalLine);
    detail->elements.insert(detail->elements.end(),
                            {
                                label("QRDBText3", {5, 0, 52, 15}, field("QryNmPInde", "LIM_SMLV")),
                                label("QRDBText4", {73, -1, 53, 15}, field("QryNmPInde", "POR_RETE")),
                                label("QRDBText12", {159, 0, 54, 15}, field("QryNmPInde", "FEC_UNO1")),
                                label("QRDBText13", {238, 0, 54, 15}, field("QryNmPInde", "FEC_DOS2")),
                                Element(label("QRLbDian", {474, -2, 49, 17}, QString())),
                                disabled(label("QRDBText1", {3, 0, 40, 15}, field("QryNmPInde", "PRO_BASE"))),
                                disabled(label("QRDBText2", {46, 0, 210, 15}, field("QryNmPInde", "DtfNmbProto"))),
                                label("QRLabel5", {12, 26, 57, 15}, QStringLiteral("Año Inicial"), true),
                                label("QRLabel6", {75, 24, 51, 15}, QStringLiteral("Año Final"), true),
                                label("QRLabel7", {145, 26, 67, 15}, QStringLiteral("SMLV Inicial"), true),
                                label("QRLabel8", {227, 26, 61, 15}, QStringLiteral("SMLV Final"), true),
                                label("QRLabel9", {298, 26, 135, 15}, QStringLiteral("Rango de Indemnización"), true),
                                label("QRLabel10", {545, 26, 70, 15}, QStringLiteral("Rango Fecha"), true),
                                line,
                            });
    // The hook captures this form, so a copy of the definition must not be run after the form is
    // destroyed.
    detail->beforePrint = [this](BandContext& band) { DetailBand1BeforePrint(band); };
}

void TRptNmPInde::addSubDetail()
{
    Band sub = Band::make(QStringLiteral("QRSubDetail1"), BandKind::SubDetail, 17);
    sub.master = QStringLiteral("DetailBand1");
    // Once with empty fields under a parameter record without ranges.
    sub.printIfEmpty = true;
    sub.elements = {
        label("QRDBText5", {12, 0, 52, 15}, field("QryNmPdind", "INF_ANOS")),
        label("QRDBText6", {76, 0, 57, 15}, field("QryNmPdind", "SUP_ANOS")),
        label("QRDBText7", {145, 0, 51, 15}, field("QryNmPdind", "INF_SMLV")),
        label("QRDBText8", {228, 0, 56, 15}, field("QryNmPdind", "SUP_SMLV")),
        label("QRDBText9", {299, 0, 37, 15}, field("QryNmPdind", "COD_RANG")),
        growing(label("QRDBText10", {339, 0, 198, 15}, field("QryNmPdind", "DtfNmbRang"))),
        growing(label("QRDBText11", {546, 0, 183, 17}, field("QryNmPdind", "RAN_FECH"))),
    };
    // The sub-detail goes right behind its master and ahead of the summary. Inserting shifts the
    // later bands, so Band pointers taken earlier must not be used afterwards.
    auto& bands = QCKReporte.bands;
    auto detail =
        std::find_if(bands.begin(), bands.end(), [](const Band& b) { return b.name == QLatin1String("DetailBand1"); });
    bands.insert(detail + 1, std::move(sub));
}

void TRptNmPInde::FormCreate()
{
    TRptReporteMaestro::FormCreate();
    // The data module has to exist before this form is built. The form only borrows its two
    // datasets.
    if (!DtmNmPInde)
        throw Exception(QStringLiteral("El módulo de datos de Parámetros de Indemnización no ha sido creado."));
    setReportDataSet(DtmNmPInde->QryNmPInde);
    setSubDetailDataSet(DtmNmPInde->QryNmPdind);
    setReportTitle(QStringLiteral("NÓMINA - Parámetros de Indemnización"));
    named(QCKReporte, "QRLblDescripcion").text = QStringLiteral("Definición Parámetros de Indemnización");
}

// Exact and case-sensitive: anything but "S" and "N" reads as no text.
void TRptNmPInde::DetailBand1BeforePrint(BandContext& Sender)
{
    // "S" gives "Sí" and "N" gives "No", while "s" or an empty field leaves the text blank. The
    // text is set in every case, so it depends on this record alone.
    const QString dian = Sender.fieldText(QStringLiteral("QryNmPInde"), QStringLiteral("DES_DIAN"));
    QString text;
    if (dian == QLatin1String("S"))
        text = QStringLiteral("Sí");
    else if (dian == QLatin1String("N"))
        text = QStringLiteral("No");
    Sender.setText(QStringLiteral("QRLbDian"), text);
}
