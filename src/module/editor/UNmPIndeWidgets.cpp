// The window's own controls: built, placed and chained for Tab.
#include "UNmPInde.h"
#include "Anchors.h"
#include "SDataSource.h"
#include "TVDBCheckBox.h"
#include "TVDBEdit.h"
#include "TVInfoAyuda.h"
#include "TVNavegador.h"
#include "TVNotas.h"
#include "TVPField.h"
#include "TVSDBQbe.h"
#include "TVemoraDBgrid.h"
#include "TVsFecha.h"
#include "data/DNmPinde.h"
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QToolTip>

namespace {

// The forms' usual font, 8 points of Tahoma at 96 dpi; where Tahoma is not
// installed a condensed face keeps the captions within their places.
QFont recordViewFont()
{
    // The size is set in pixels, not points, so text keeps its size on screens of other densities,
    // as the fixed pixel places of the controls need: 8 points at 96 dpi are 8 * 96 / 72 = 10.67,
    // rounded to 11.
    QFont f;
    f.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow")});
    f.setPixelSize(11);
    return f;
}

// A caption at its place, as wide as its text in the font in use.
QLabel* addLabel(QWidget* parent, const char* name, const QString& caption, QPoint at, QWidget* focusControl = nullptr)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(at);
    // No layout manages these captions, so the size is taken once, here, from the font the label
    // inherits from its parent; a font set on the parent later would not resize it.
    l->adjustSize();
    if (focusControl)
        l->setBuddy(focusControl);
    return l;
}

// The edit belongs to its parent, which deletes it; the member pointers only refer to it. The
// place is relative to that parent, so edits in GroupBox1 count from the group's corner, not the
// view's.
TVDBEdit* addEdit(QWidget* parent, const char* name, SDataSource* source, const char* field, QRect place)
{
    auto* e = new TVDBEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(place);
    e->setDataSource(source);
    e->setDataField(QString::fromLatin1(field));
    return e;
}

// A column built without a width carries -1, so only widths given explicitly, such as 319 for
// RAN_FECH, are fixed here.
TVemoraGridColumn gridColumn(const char* field, int width = -1)
{
    TVemoraGridColumn c;
    c.FieldName = QString::fromLatin1(field);
    c.Width = width;
    return c;
}

// Works on a copy of the palette, since a widget's own can only be replaced whole. Only the Base
// role changes, in the active, inactive and disabled groups alike, so the colour stays when the
// control is disabled.
void setBaseColour(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
}

// The button is bound to the same source and field as the edit beside it, so both work on one
// value of the current record; eventFilter opens this button's calendar when F4 is pressed in that
// edit.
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

// Variables and Destino run in parallel: the column the lookup selects and the field that receives
// it, such as cod_prot into PRO_BASE. The two headings match the code and name columns of the
// select. The SQL stays unset here: the click handlers write it at each press, with the company of
// that moment, before CapturarCampo passes everything to the dialog.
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

}   // namespace

// Called by ensureRecordControls, which takes a non-null DBGrid1 as the sign that the view is
// built. The font goes on the view first because captions and the check box measure themselves
// while being created, and the Tab chain comes last because it needs the controls of all three
// steps.
void TFrmNmPInde::createRecordControls()
{
    QWidget* view = ScBFrm->widget();
    view->setFont(recordViewFont());
    createParameterControls(view);
    createRetentionGroup(view);
    createRangeControls(view);
    setTabOrders();
}

void TFrmNmPInde::createParameterControls(QWidget* view)
{
    // The prototype controls are created although hidden: bindRecordHandlers sets a handler on
    // VPFldPRO_BASE, and showProgramPaths attaches the info-help to LblProBase. They sit edge to
    // edge: 10 + 64 = 74 for the name, 74 + 79 = 153 for the button.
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
    // DES_DIAN holds the letters S and N, so these two values must agree with whatever else reads
    // the field.
    DBCheckBox1->setValueChecked(QStringLiteral("S"));
    DBCheckBox1->setValueUnchecked(QStringLiteral("N"));
}

void TFrmNmPInde::createRetentionGroup(QWidget* view)
{
    GroupBox1 = new QGroupBox(QStringLiteral("  Retención  "), view);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // The places below count from this corner: the edit at 15, 33 appears at 196, 45 in the view.
    // The right edge, 181 + 212 = 393, stops just short of the date captions at 397.
    GroupBox1->setGeometry(181, 12, 212, 67);

    DBEdtLIM_SMLV = addEdit(GroupBox1, "DBEdtLIM_SMLV", dtsFrm, "LIM_SMLV", {15, 33, 64, 22});
    Label2 = addLabel(GroupBox1, "Label2", QStringLiteral("Limite UVT"), {15, 18}, DBEdtLIM_SMLV);

    VNotas1 = new TVNotas(GroupBox1);
    VNotas1->setObjectName(QStringLiteral("VNotas1"));
    VNotas1->setGeometry(80, 32, 22, 22);
    VNotas1->setAutoRaise(true);
    // The view may be built long after the constructor ran, so the data module is tested again
    // here and in createRangeControls.
    VNotas1->setDataSet(DtmNmPInde ? DtmNmPInde->QryNmPInde : nullptr);
    // Title and form name are the ones setInheritedComponents gives NotasVemora; this button adds
    // the field its notes are about.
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
    // The background is the system's tooltip colour, read once, when the grid is built.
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
    // Pressing the ellipsis ends in a click on the hidden VPFldCOD_RANG. rangeGridKey finds this
    // column by its field name, so moving it among the others does not break F4.
    TVemoraGridColumn codRang = gridColumn("COD_RANG");
    codRang.ButtonEllipsis = true;
    TVemoraGridColumn ranFech = gridColumn("RAN_FECH", 319);
    ranFech.PickList = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    DBGrid1->setColumns({gridColumn("INF_ANOS"), gridColumn("SUP_ANOS"), gridColumn("INF_SMLV"), gridColumn("SUP_SMLV"),
                         codRang, gridColumn("DtfNmbRang", 64), ranFech});
    // Sends the grid's key presses through eventFilter to rangeGridKey before the grid sees them.
    DBGrid1->installEventFilter(this);

    VPFldCOD_RANG = addLookupButton(view, "VPFldCOD_RANG", {360, 257, 24, 21}, "cod_tind", "COD_RANG",
                                    QStringLiteral(" Lista de Rangos de Indemnización"));
    // The chosen code belongs to the range row, not to the parameter record, so the lookup gets
    // the ranges dataset.
    VPFldCOD_RANG->setDataSet(DtmNmPInde ? DtmNmPInde->QryNmPdind : nullptr);

    // rangeGridKey posts, cancels, inserts and deletes through this navigator's BtnClick, so the
    // grid's keys depend on it.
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
    // Following the bottom edge keeps the gap under the grid: it ends at 90 + 161 = 251 and the
    // navigator starts at 255.
    setAnchors(VNavegador1, Anchor::Right | Anchor::Bottom);
    setAnchors(VPFldCOD_RANG, Anchor::Left | Anchor::Bottom);
}

// The controls in the order they are drawn; hidden ones keep their places
// and Tab passes over them. The buttons of the ranges navigator and the
// date buttons take no focus (the grid's keys and F4 do their work), so
// they are in no chain.
void TFrmNmPInde::setTabOrders()
{
    // DBCheckBox1 comes after the grid in the chain although it sits above it on screen, at 56
    // against 90.
    const QList<QWidget*> chain = {DBEdtPRO_BASE, DBEdtDtfNmbProto, DBEdtLIM_SMLV, VNotas1,    DBEdtPOR_RETE,
                                   DBEdtFEC_UNO1, DBEdtFEC_DOS2,    DBGrid1,       DBCheckBox1};
    // Each call places one control after its predecessor, so the pairs must be linked from first
    // to last; nine controls make eight links.
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// Runs in the constructor before FormCreate, so dtsFrm has no dataset from this window yet; only
// the master form's own components are adjusted.
void TFrmNmPInde::setInheritedComponents()
{
    DBGFrm->setColorFilaB(QColor(128, 128, 128));
    // The records are of several companies: each row says whose it is.
    DBGFrm->setColumns({gridColumn("COD_EMPR", 100), gridColumn("LIM_SMLV"), gridColumn("POR_RETE", 64),
                        gridColumn("FEC_UNO1", 64), gridColumn("FEC_DOS2", 64)});

    // The audit user edit shows whatever the field holds.
    DBEUsuario->setMaxLength(0);

    DBQbe1->setSQLUpperCase(true);
    // PRO_BASE is hidden in the record view, and the other two fields have no control there.
    DBQbe1->ExcluirCampos() = {QStringLiteral("PRO_BASE"), QStringLiteral("PRO_REBO"), QStringLiteral("CAS_CONT")};

    NotasVemora->setTituloForma(QStringLiteral("Parámetros de Indemnización"));
    NotasVemora->setForma(QStringLiteral("FrmNmPInde"));

    VNvgdrFrm->setHints({});
}
