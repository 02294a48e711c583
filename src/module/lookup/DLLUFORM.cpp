/*
 * Shows a dialog in which the user picks one row of a query, and copies values of that row out.
 * CdsTmp holds the rows, Datos1 links them to the grid and the navigator, and the controls are
 * built once, at the latest just before the first show. A show opens the query and fills the
 * column chooser from its fields; after that, typing in the search box moves the current row.
 * Accepting reads that row into FValores and, while FDataSet is being edited, into the fields
 * named in FDestino. The lists, FDataSet and the shared globals have to be set before the show.
 */
#include "DLLUFORM.h"
#include "Application.h"
#include "DateTime.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "SClientDataSet.h"
#include "SDataSource.h"
#include "SearchKey.h"
#include "SharedIcon.h"
#include "TVNavegador.h"
#include "TVPField.h"
#include "TVSDBQbe.h"
#include "TVemoraDBgrid.h"
#include "TVsCmbCodigo.h"
#include "TextUtils.h"
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

TCaptura* Captura = nullptr;

// Q_INIT_RESOURCE cannot be used inside a namespace, so this wrapper stands outside the unnamed
// one below.
static void initLookupResources() { Q_INIT_RESOURCE(lookup); }

namespace {

QFrame* loweredPanel(QWidget* parent, const char* name)
{
    auto* p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
    p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p->setLineWidth(1);
    return p;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// Labels take the width and height of their text, as the form's labels
// size themselves: the given box is a minimum, so no caption is cut where
// the form's font is drawn wider. A centred label grows about its centre.
void fitToText(QLabel* l)
{
    const QSize hint = l->sizeHint();
    QRect r = l->geometry();
    // Takes the larger of box and text, so a second call after a caption change, as in FormShow,
    // can widen a label but never shrinks it.
    const int w = qMax(r.width(), hint.width());
    // The left edge is moved while the rectangle still has its old centre. LblVersion at x 39 and
    // 67 wide has its centre at 72; a hint 81 wide gives a left edge of 72 - 40 = 32, and the
    // label then spans 32 to 112, still centred on 72.
    if (l->alignment() & Qt::AlignHCenter)
        r.moveLeft(r.center().x() - (w - 1) / 2);
    r.setWidth(w);
    r.setHeight(qMax(r.height(), hint.height()));
    l->setGeometry(r);
}

QPushButton* bitmapButton(QWidget* parent, const char* name, const QString& caption, const char* glyph)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(sharedIcon(QLatin1String(glyph)));
    b->setIconSize(QSize(25, 25));
    return b;
}

QFont brandFont(int pixels, bool boldItalic = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(boldItalic);
    f.setItalic(boldItalic);
    return f;
}

void paintNavy(QLabel* l)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 128));
    l->setPalette(p);
}

// Runs a handler from an event the way the host's message loop does: an
// error ends the handler and is shown by the application-wide handler.
template <typename F>
auto guarded(F f)
{
    // f is copied into the returned closure, so the temporary lambda passed in may be gone when
    // the signal fires. The closure takes no arguments, which lets it be connected to signals that
    // carry some, such as textChanged.
    return [f] { Application().guard(f); };
}

}   // namespace

TCaptura::TCaptura(QWidget* owner) : QDialog(owner)
{
    // Registers the images before createControls asks for the first :/lookup/ path.
    initLookupResources();
    // The three lists have no Qt parent, so the destructor has to delete them; the controls and
    // data components are children of the dialog and go with it.
    FVariables = new TStringList;
    FValores = new TStringList;
    FDestino = new TStringList;
    setObjectName(QStringLiteral("Captura"));
    createWindow();
    createDataComponents();
}

TCaptura::~TCaptura()
{
    delete FVariables;
    delete FValores;
    delete FDestino;
    // The lookup state lives as long as its dialog: the button and its
    // titles go with the editor, and the search text starts empty again.
    if (Captura == this) {
        // The globals are only let go of here, since the dialog owns neither the button nor its
        // title list.
        gCampoLupa = nullptr;
        gSlTitulos = nullptr;
        gStBusqueda.clear();
    }
}

void TCaptura::createWindow()
{
    // No title-bar icons: the dialog is left only by Accept, Cancel or a
    // double-click on a row.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The controls sit at fixed coordinates without a layout, so the window has to keep this size.
    setFixedSize(721, 409);
    setWindowTitle(QStringLiteral(";"));
    // Where the form's font is missing, Arial keeps close to its widths.
    QFont f;
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Arial")});
    f.setPixelSize(11);
    setFont(f);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
}

void TCaptura::createDataComponents()
{
    // Until bindHandlers has run, opening CdsTmp does not reach CdsTmpAfterOpen, so code that
    // opens it before the show has to call ensureControls first.
    CdsTmp = new SClientDataSet(this);
    CdsTmp->setObjectName(QStringLiteral("CdsTmp"));
    CdsTmp->setProviderName(QStringLiteral("DtsPTemporal"));
    CdsTmp->setCompany(0);
    CdsTmp->setSAuditFields(false);
    Datos1 = new SDataSource(this);
    Datos1->setObjectName(QStringLiteral("Datos1"));
    Datos1->setDataSet(CdsTmp);
}

void TCaptura::ensureControls()
{
    // Label3 is the first control createControls makes and doubles as the mark that they exist.
    // Without this test a second show would build them all again.
    if (Label3)
        return;
    // bindHandlers dereferences the controls, so they have to exist first.
    createControls();
    bindHandlers();
}

void TCaptura::createControls()
{
    Label3 = label(this, "Label3", QStringLiteral("Campo"));
    Label3->setGeometry(13, 7, 33, 13);
    CmbCampos = new TVsCmbCodigo(this);
    CmbCampos->setObjectName(QStringLiteral("CmbCampos"));
    CmbCampos->setGeometry(13, 23, 190, 21);
    CmbCampos->setMaxVisibleItems(15);
    Label4 = label(this, "Label4", QStringLiteral("Busqueda Incremental"));
    Label4->setGeometry(203, 7, 106, 13);
    edtBusqueda = new QLineEdit(this);
    edtBusqueda->setObjectName(QStringLiteral("edtBusqueda"));
    edtBusqueda->setGeometry(203, 23, 356, 21);
    Label5 = label(this, "Label5", QStringLiteral("Busqueda por Valor"));
    Label5->setGeometry(560, 7, 93, 13);
    edtValor = new QLineEdit(this);
    edtValor->setObjectName(QStringLiteral("edtValor"));
    edtValor->setGeometry(560, 23, 121, 21);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(681, 19, 28, 28);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setIcon(sharedIcon(QStringLiteral(":/lookup/buscar.png")));
    SpeedButton1->setIconSize(QSize(25, 25));
    // A click leaves the focus in the box the user was typing in.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);

    DBGrid1 = new TVemoraDBgrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(13, 50, 546, 327);
    DBGrid1->setDataSource(Datos1);
    DBGrid1->setColorFilaA(Qt::white);
    DBGrid1->setColorFilaB(QPalette().color(QPalette::ToolTipBase));
    DBGrid1->setColorFoco(QPalette().color(QPalette::Highlight));
    DBGrid1->setEditing(false);

    VNavegador1 = new TVNavegador(this);
    VNavegador1->setObjectName(QStringLiteral("VNavegador1"));
    VNavegador1->setGeometry(291, 378, 268, 28);
    VNavegador1->setDataSource(Datos1);
    VNavegador1->setVisibleButtons(
        {TVNavegador::nbFirst, TVNavegador::nbPrior, TVNavegador::nbNext, TVNavegador::nbLast});
    VNavegador1->setFlat(true);

    Panel2 = loweredPanel(this, "Panel2");
    Panel2->setGeometry(565, 50, 145, 148);
    BitBtnAceptar = bitmapButton(Panel2, "BitBtnAceptar", QStringLiteral("Aceptar"), ":/lookup/aceptar.png");
    BitBtnAceptar->setGeometry(26, 13, 92, 29);
    // Enter presses this button unless another auto-default button, such as Cancel, has the focus.
    BitBtnAceptar->setDefault(true);
    BitBtn2 = bitmapButton(Panel2, "BitBtn2", QStringLiteral("Cancelar"), ":/lookup/cancelar.png");
    BitBtn2->setGeometry(26, 44, 92, 29);
    VSDBQbe1 = new TVSDBQbe(Panel2);
    VSDBQbe1->setObjectName(QStringLiteral("VSDBQbe1"));
    VSDBQbe1->setGeometry(26, 76, 92, 29);
    VSDBQbe1->setText(QStringLiteral("Query     "));
    VSDBQbe1->setToolTip(QStringLiteral("Query By Example"));
    VSDBQbe1->setFlat(true);
    VSDBQbe1->setPermiteFiltro(false);
    VSDBQbe1->setRefrescar(true);
    VSDBQbe1->setSQLUpperCase(true);
    BitBtn3 = bitmapButton(Panel2, "BitBtn3", QStringLiteral("Ayuda"), ":/lookup/ayuda.png");
    BitBtn3->setGeometry(26, 107, 92, 29);

    sistemas = loweredPanel(this, "sistemas");
    sistemas->setGeometry(565, 199, 145, 117);
    ImgVemora = new QLabel(sistemas);
    ImgVemora->setObjectName(QStringLiteral("ImgVemora"));
    ImgVemora->setGeometry(3, 15, 138, 48);
    ImgVemora->setPixmap(QPixmap(QStringLiteral(":/lookup/vemora.jpg")));
    ImgVemora->setScaledContents(true);
    ImgVemora->setToolTip(QStringLiteral("Acerca de Vemora"));
    Label1 = label(sistemas, "Label1", QStringLiteral("Halvern"));
    Label1->setGeometry(38, 69, 68, 14);
    Label1->setFont(brandFont(11));
    paintNavy(Label1);
    LblVersion = label(sistemas, "LblVersion", QStringLiteral("Versión 14 2013"));
    LblVersion->setGeometry(39, 83, 67, 12);
    LblVersion->setAlignment(Qt::AlignCenter);
    LblVersion->setFont(brandFont(9));
    paintNavy(LblVersion);
    LblNmVersion = label(sistemas, "LblNmVersion", QStringLiteral("by Selvane"));
    LblNmVersion->setGeometry(48, 94, 49, 11);
    LblNmVersion->setFont(brandFont(9, true));
    paintNavy(LblNmVersion);
    // Runs after the fonts are set, because a label's size hint follows its font.
    for (QLabel* l : {Label3, Label4, Label5, Label1, LblVersion, LblNmVersion})
        fitToText(l);

    // Tab order of the definition: the Accept panel, then the chooser, the
    // two search boxes, the navigator and the grid.
    QWidget::setTabOrder(BitBtnAceptar, BitBtn2);
    // Each call places its second widget right after its first, so the pairs have to be chained in
    // this order.
    QWidget::setTabOrder(BitBtn2, BitBtn3);
    QWidget::setTabOrder(BitBtn3, VSDBQbe1);
    QWidget::setTabOrder(VSDBQbe1, CmbCampos);
    QWidget::setTabOrder(CmbCampos, edtBusqueda);
    QWidget::setTabOrder(edtBusqueda, edtValor);
    QWidget::setTabOrder(edtValor, DBGrid1);
}

void TCaptura::bindHandlers()
{
    CdsTmp->AfterOpen = [this](SClientDataSet&) { CdsTmpAfterOpen(); };
    connect(Datos1, &SDataSource::dataChange, this, guarded([this] { Datos1DataChange(); }));
    connect(DBGrid1, &TVemoraDBgrid::dblClick, this, guarded([this] { DBGrid1DblClick(); }));
    connect(CmbCampos, &TVsCmbCodigo::clicked, this, guarded([this] { CmbCamposClick(); }));
    // textChanged is also emitted when code sets the text; SpeedButton1Click relies on that to
    // start its search.
    connect(edtBusqueda, &QLineEdit::textChanged, this, guarded([this] { edtBusquedaChange(); }));
    // The filter sees a key before the line edit does, which is how the text from before the key
    // can be kept.
    edtBusqueda->installEventFilter(this);
    connect(SpeedButton1, &QToolButton::clicked, this, guarded([this] { SpeedButton1Click(); }));
    // The Accept button's modal result is the dialog's before its handler
    // runs, so the dialog ends with OK even when the handler stops or fails.
    connect(BitBtnAceptar, &QPushButton::clicked, this, [this] {
        setResult(mrOk);
        Application().guard([this] { BitBtnAceptarClick(); });
        // After a handler that stopped early, FValores can hold fewer entries than FVariables, so
        // mrOk alone does not promise a full set of values.
        done(mrOk);
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

bool TCaptura::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == edtBusqueda && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        // Arrows, Shift and other keys that carry no text leave the kept text alone. The event
        // then goes on to the base class, so the edit still receives the key.
        if (!k->text().isEmpty() || k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Delete)
            edtBusquedaKeyPress();
    }
    return QDialog::eventFilter(watched, e);
}

void TCaptura::setVisible(bool visible)
{
    // Before the show: children made in a widget being shown stay hidden.
    if (visible)
        ensureControls();
    QDialog::setVisible(visible);
}

void TCaptura::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. Going on would run the query again and clear the search in the middle of a lookup.
    if (e->spontaneous())
        return;
    centreOnScreen();
    // Comes before the choice of focus because it opens the query, and that choice depends on the
    // rows. The guard keeps an error in it from skipping the choice.
    Application().guard([this] { FormShow(); });
    // Focus starts on the list, where the arrows move and Enter picks (the
    // default button); on Cancel when there is no row to pick.
    (BitBtnAceptar->isEnabled() && !CdsTmp->isEmpty() ? static_cast<QWidget*>(DBGrid1) : BitBtn2)->setFocus();
}

void TCaptura::centreOnScreen()
{
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        // frameGeometry includes the title bar and border, and move() places that same outer
        // corner, so the whole window is centred and not just its client area.
        QRect g = frameGeometry();
        g.moveCenter(s->availableGeometry().center());
        move(g.topLeft());
    }
}

void TCaptura::closeEvent(QCloseEvent* e)
{
    // The window manager's close (there is no close box) does not end a lookup.
    if (e->spontaneous()) {
        // The close() in DBGrid1DblClick is not spontaneous, so it gets past this test to QDialog,
        // which calls reject().
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// QDialog also calls this for Escape. Ending through done(mrCancel) gives the result 2, where the
// base class would give 0.
void TCaptura::reject() { done(mrCancel); }

void TCaptura::FormShow()
{
    VSDBQbe1->setFlat(false);
    const TDateTime today = Date();
    // The version text is made from today's date, the year in two forms, so it says nothing about
    // the build in use.
    LblVersion->setText(QStringLiteral("Versión ") + FormatDateTime(QStringLiteral("YY"), today) + QStringLiteral(".0 ")
                        + FormatDateTime(QStringLiteral("yyyy"), today));
    fitToText(LblVersion);
    // Has to come before the loop below, which reads the fields of the opened query.
    if (FBoAbrir)
        VSDBQbe1->Vquery(QString());
    else
        VSDBQbe1->Click();
    // The codes and the visible items are parallel lists: entry i of both stands for field i.
    // edtBusquedaChange uses the chosen item's index to take the column name from Codigos, so the
    // two must be emptied and filled together.
    CmbCampos->Codigos().clear();
    CmbCampos->clearItems();
    const bool titled = gSlTitulos && gSlTitulos->count() > 0;
    for (int i = 0; i < CdsTmp->fieldCount(); ++i) {
        const QString name = CdsTmp->field(i)->FieldName();
        CmbCampos->Codigos().append(name);
        // Beyond the last title (a short title list) the field name stands in.
        CmbCampos->addItemText(titled && i < gSlTitulos->count() ? (*gSlTitulos)[i] : name);
    }
    CmbCampos->setItemIndex(0);
    // Clearing can trigger edtBusquedaChange, which returns at once on an empty text, so the
    // current row does not move.
    edtBusqueda->clear();
    edtValor->clear();
}

void TCaptura::CdsTmpAfterOpen()
{
    if (gSlTitulos && gSlTitulos->count() > 0) {
        // Titles are matched by position, so with a different count they could label the wrong
        // columns, and none is applied. With 3 titles for 4 fields the message appears and the
        // field labels stay as they are, while the chooser in FormShow still shows the 3 titles.
        if (gSlTitulos->count() != CdsTmp->fieldCount())
            ShowMessage(QStringLiteral("[Error en TITULOS][Falta definicion de titulos]"));
        else
            for (int i = 0; i < gSlTitulos->count(); ++i)
                CdsTmp->field(i)->setDisplayLabel((*gSlTitulos)[i]);
    }
    // The grid goes one pixel wider and back, for example 546, 547, 546. Asking for the size it
    // already has would change nothing and cause no resize event.
    DBGrid1->resize(DBGrid1->width() + 1, DBGrid1->height());
    DBGrid1->resize(DBGrid1->width() - 1, DBGrid1->height());
    DBGrid1->refreshTitles();
}

// active() is tested first, so a closed dataset is not asked for its count. showEvent reads the
// enabled state set here when it chooses the focus.
void TCaptura::Datos1DataChange() { BitBtnAceptar->setEnabled(CdsTmp->active() && CdsTmp->recordCount() > 0); }

void TCaptura::DBGrid1DblClick()
{
    // A double-click does not pass through the Accept button, so the button's disabled state does
    // not stop it and the test is made again.
    if (!CdsTmp->active() || CdsTmp->recordCount() == 0)
        return;
    BitBtnAceptarClick();
    // close() ends in reject(), so the dialog's result is mrCancel although a row was taken;
    // gBoDobleClick tells this case from a real cancel. If BitBtnAceptarClick throws, neither line
    // runs and the dialog stays open.
    close();
    gBoDobleClick = true;
}

void TCaptura::CmbCamposClick()
{
    // A text typed for one column may be no usable key for the next, so both boxes start over.
    edtBusqueda->clear();
    edtValor->clear();
}

void TCaptura::edtBusquedaKeyPress() { gStBusqueda = edtBusqueda->text(); }

void TCaptura::edtBusquedaChange()
{
    const QString text = edtBusqueda->text();
    if (text.isEmpty())
        return;
    const int index = CmbCampos->ItemIndex();
    // With no column chosen there is nothing to search in.
    if (index < 0 || index >= CmbCampos->Codigos().size() || !CdsTmp->active())
        return;
    const QString column = CmbCampos->Codigos().at(index);
    const TField* field = CdsTmp->FieldByName(column);
    const QVariant sample = field->Value();
    // setText emits textChanged and so runs this method again with the restored text. Typing x
    // after 12 in an integer column makes 12x, which cannot be converted; the box goes back to 12
    // and 12 is searched again. The recursion ends because setting a text the edit already has
    // emits nothing.
    auto undo = [this] {
        edtBusqueda->setText(gStBusqueda);
        edtValor->clear();
    };
    QVariant key;
    try {
        key = searchKeyFor(text, sample, field->DataType());
    } catch (const EVariantTypeCastError&) {
        undo();
        return;
    }
    try {
        // The result of Locate is not looked at, so a text without a match stays in the box and
        // the user can go on typing.
        CdsTmp->Locate(column, QVariantList{key}, LocateOption::CaseInsensitive | LocateOption::PartialKey);
    } catch (const EConvertError&) {
        // A null current value left the key as text; a text the column
        // cannot hold is an unusable entry all the same.
        if (!sample.isNull() && sample.isValid())
            throw;
        undo();
    }
}

void TCaptura::SpeedButton1Click()
{
    // The old text is kept first, because setText starts the search at once and an unusable value
    // is undone to gStBusqueda. A value equal to the text already in the search box emits no
    // change and starts no search.
    gStBusqueda = edtBusqueda->text();
    edtBusqueda->setText(edtValor->text());
}

namespace {
// List indexes start at 0, the line numbers in the messages at 1.
QString lineNumber(int i) { return QString::number(i + 1); }
}   // namespace

// Works through FVariables line by line. Nothing is rolled back: when a line stops the loop, the
// values and fields handled before it keep what they were given. FValores is appended to and not
// cleared here, so it has to start empty for its entries to line up with FVariables.
void TCaptura::BitBtnAceptarClick()
{
    for (int i = 0; i < FVariables->count(); ++i) {
        const QString variable = Trim(UpperCase((*FVariables)[i]));
        if (variable.isEmpty()) {
            ShowMessage(QStringLiteral("[Error en VARIABLES][Linea (") + lineNumber(i) + QStringLiteral(") vacia ]"));
            return;
        }
        (*FVariables)[i] = variable;

        // Without a destination dataset this check and all steps after the FValores entry are
        // skipped, and the lookup only collects values.
        if (FDataSet) {
            bool found = false;
            for (int c = 0; c < CdsTmp->fieldCount() && !found; ++c)
                found = Trim(UpperCase(CdsTmp->field(c)->FieldName())) == variable;
            if (!found) {
                ShowMessage(QStringLiteral("[Error en VARIABLES][no existe variable <") + variable
                            + QStringLiteral("> en Query ]"));
                return;
            }
        }
        const QString value = CdsTmp->FieldByName(variable)->AsString();
        // Added before the destination is checked, so a line with an empty destination still
        // delivers its value.
        FValores->add(value);
        if (!FDataSet)
            continue;

        // A variable line without its destination line reads as an empty one.
        const QString destino = i < FDestino->count() ? Trim(UpperCase((*FDestino)[i])) : QString();
        if (i < FDestino->count())
            (*FDestino)[i] = destino;
        if (destino.isEmpty()) {
            ShowMessage(QStringLiteral("[Error en DESTINO][Linea (") + lineNumber(i) + QStringLiteral(") vacia ]"));
            return;
        }
        // Fields are written only while the dataset is in edit or insert state; in other states
        // the value is just collected.
        const TDataSetState state = FDataSet->State();
        if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert)
            continue;

        // Done before the target is assigned, so code that reacts to that change finds the new
        // lookup value in place. A LookUpField missing from the query is reported but does not
        // stop the assignment.
        if (gCampoLupa) {
            if (gCampoLupa->LookUpField().isEmpty()) {
                gCampoLupa->setLookUpValue(QString());
            } else if (TField* lf = CdsTmp->FindField(Trim(gCampoLupa->LookUpField()))) {
                gCampoLupa->setLookUpValue(lf->AsString());
            } else {
                ShowErrorMessage(QStringLiteral(" Error de parametrización de componente [") + gCampoLupa->Name()
                                 + QStringLiteral("] campo LookUpField [") + gCampoLupa->LookUpField()
                                 + QStringLiteral("] no encontrado en query de consulta "));
            }
        }

        TField* target = FDataSet->FieldByName(destino);
        // The original tag is kept so that both ways out can put it back: a field with Tag 5 reads
        // 1005 during the assignment and 5 again afterwards.
        const int tag = target->Tag();
        // The raised Tag tells code that runs while the field changes that
        // the value comes from a lookup.
        target->setTag(tag + 1000);
        try {
            target->setAsString(value);
        } catch (...) {
            // A refused value must not leave the raised tag behind, or later changes of the field
            // would also look like lookups. The rethrow ends the loop.
            target->setTag(tag);
            throw;
        }
        target->setTag(tag);
    }
}
