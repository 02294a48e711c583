// The parameter editor as the load makes it, on a real store with a real
// login: its creation order, its controls, the lookups, the ellipsis of the
// ranges grid, the change of company, the keys of the grid and its growth.
#include "Application.h"
#include "DataSetModel.h"
#include "EditorFixture.h"
#include "Exceptions.h"
#include "ExpectThrowText.h"
#include "ParameterSeed.h"
#include "ReconcileDialog.h"
#include "StoreAdmin.h"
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
#include "Ugnnorma.h"
#include "data/DNmPinde.h"
#include "editor/UNmPInde.h"
#include "lookup/DLLUFORM.h"
#include "plugin/ModuleLifecycle.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

// GoogleTest finds this overload by argument-dependent lookup, so it has to stand in QString's own
// namespace, the global one, and not in the unnamed namespace below. Failed comparisons then print
// the text.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The SQL is compared line by line and carries the company's number, so a test that uses this list
// must have loaded company 12.
const QStringList kPrototypeLookup = {"select cod_prot, nom_prot from nm_tprot", "where cod_empr = 12",
                                      "  and tip_prot = 'B'"};

// Adds to the fixture what these tests share: access to the data module, a settled layout of the
// record view, a way to address a grid cell by field name, and a count of ranges taken from the
// server and not from the client's dataset.
class EditorTest : public EditorFixture
{
protected:
    // Dereferences the module's global pointer, so it may be used only between a load and the
    // unload; after a refused login the data module is still there although the editor is gone.
    TDtmNmPinde& dm() { return *DtmNmPInde; }

    // Shows the editor at its stated size with the record view up.
    void showRecordView(TFrmNmPInde& f)
    {
        // The size is set on a shown window and the record view is raised last. The pending events
        // are then run so that the layouts have settled before a test reads a position or a size.
        f.show();
        f.CambiarTamano(725, 469);
        f.showRecordView(true);
        QApplication::processEvents();
    }

    // The grid's cell of the current range in the column of a field.
    QModelIndex rangeCell(const char* field)
    {
        TVemoraDBgrid* g = FrmNmPInde->DBGrid1;
        // The column is looked up through the field and the row is the dataset's current one, so
        // the index is good for the moment it is taken: a test asks again after it inserts or
        // moves to another range.
        const int column = g->dataModel()->columnOf(dm().QryNmPdind->FieldByName(QString::fromLatin1(field)));
        return g->dataModel()->index(g->dataModel()->currentRow(), column);
    }

    int storedRangeCount(int company)
    {
        // Fetches through the connection afresh, so a range that is still pending in the client's
        // dataset is not counted and one that was posted is.
        QVector<appserver::Param> params{{QStringLiteral("P_COD_EMPR"), appserver::FieldType::Int16, company}};
        return int(FrmNmPInde->DCOMCnction->fetch(QStringLiteral("DtsPNmPdind"), QString(), params).rows.size());
    }
};

// --- creation ----------------------------------------------------------------

TEST_F(EditorTest, CreationBindsTheFrameBeforeTheLoginAndCopiesTheUserAfterIt)
{
    // What the editor and the framework had done when the framework opened
    // the parameter records, inside its creation.
    struct AtOpen
    {
        bool bound = false;
        bool qbeBound = false;
        QString program;
        int parameter = 0;
        QString loginUser;
        QString copiedUser;
    } atOpen;
    // Kept apart from `atOpen`, so that a handler that never ran can be told from one that ran and
    // saw the starting values. It is asserted before the recorded values are looked at.
    bool opened = false;
    // The data module does not exist before the load, and its records are open once the load
    // returns. Its insertion into the application is the moment between the two, when its dataset
    // can be reached and given a BeforeOpen handler.
    QObject::connect(&Application(), &TApplication::componentInserted, &Application(), [&](QObject* o) {
        auto* module = qobject_cast<TDtmNmPinde*>(o);
        if (!module)
            return;
        // `module` is a local of the outer handler, which has returned by the time the records
        // open, so it is captured by value; the locals of the test outlive the load and may go by
        // reference.
        module->QryNmPInde->BeforeOpen = [&, module](SClientDataSet&) {
            opened = true;
            // The values are copied here and checked after the load: an assertion can then stop
            // the test itself, not just this handler.
            atOpen = {FrmNmPInde->dtsFrm->DataSet() == module->QryNmPInde,
                      FrmNmPInde->DBQbe1->dataSet() == module->QryNmPInde,
                      gStNombProg,
                      gByParametro,
                      gStCodiUsua,
                      FrmNmPInde->CodUsua()};
        };
    });
    // The login's user as typed; the session answers the stored code.
    TFrmNmPInde& f = load(2, QStringLiteral("demo"));
    // Both handlers refer to locals of this test. They are taken off as soon as the load is over,
    // because the data module and the application object live on and later opens or insertions
    // would call them.
    QObject::disconnect(&Application(), &TApplication::componentInserted, &Application(), nullptr);
    dm().QryNmPInde->BeforeOpen = nullptr;

    ASSERT_TRUE(opened) << "the framework's creation opened no parameter records";
    EXPECT_TRUE(atOpen.bound);
    EXPECT_TRUE(atOpen.qbeBound);
    EXPECT_EQ(atOpen.program, "VNmPinde");
    EXPECT_EQ(atOpen.parameter, 3);
    EXPECT_EQ(atOpen.loginUser, "DEMO") << "the login had happened";
    EXPECT_EQ(atOpen.copiedUser, "") << "the user is copied after the framework's creation";

    // The two names agree at this point. The test of the company change tells them apart: the
    // server's rewrite reaches CodiUsua, while CodUsua keeps the user copied at creation.
    EXPECT_EQ(f.CodUsua(), "DEMO");
    EXPECT_EQ(f.CodiUsua(), "DEMO");
    EXPECT_EQ(Application().Tag(), 2);
    EXPECT_EQ(f.rptPreviewComponents(), (QList<QObject*>{DtmNmPInde}));
    EXPECT_TRUE(dm().QryNmPInde->active());
    EXPECT_TRUE(dm().QryNmPdind->active());
    EXPECT_EQ(f.DCOMCnction->ServerGUID(), "{14B17789-3B55-4642-B671-204E3665E5D5}");
    EXPECT_EQ(f.DCOMCnction->ServerName(), "VNmPinde.VNmPindeDMR");
}

TEST_F(EditorTest, TheRecordViewsControlsAreMadeWhenF6FirstShowsIt)
{
    // Uses loadAsHost and not load, because load makes the record view's controls at once and
    // there would be nothing left for F6 to make.
    TFrmNmPInde& f = loadAsHost(2);
    EXPECT_EQ(f.DBGrid1, nullptr);
    EXPECT_EQ(f.findChild<QWidget*>("DBEdtPOR_RETE"), nullptr) << "made at load";
    ASSERT_NE(f.VInfoAyuda1, nullptr);
    f.show();
    f.CambiarTamano(1000, 700);   // larger than designed: the controls still take their anchored places
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // QApplication::focusWidget answers null while no window of the application is active, so the
    // focus check below depends on this activation, and the wait is asserted before any key is
    // sent.
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));

    QTest::keyClick(&f, Qt::Key_F6);
    ASSERT_NE(f.DBGrid1, nullptr);
    EXPECT_TRUE(f.DBGrid1->isVisible());
    EXPECT_TRUE(f.DBEdtPOR_RETE->isVisible());
    EXPECT_FALSE(f.DBEdtPRO_BASE->isVisible()) << "hidden by design";
    EXPECT_TRUE(f.ScBFrm->widget()->isAncestorOf(QApplication::focusWidget())) << "the focus is on its first control";
    // The grid ends at 690 in a view designed 707 wide, which leaves 17 pixels to its right. That
    // gap has to stay when the view is wider; at the designed width the formula gives 707 - 17 - 1
    // = 689, and the last 1 is there because QRect::right is the last pixel inside.
    EXPECT_EQ(f.DBGrid1->geometry().right(), f.ScBFrm->widget()->width() - (707 - 690) - 1) << "grown with the view";
    EXPECT_EQ(f.DBGrid1->model()->rowCount(), dm().QryNmPdind->recordCount());
    EXPECT_GT(f.DBGrid1->model()->rowCount(), 0);
    // What the change of company at load set up for the prototype label.
    EXPECT_TRUE(f.VInfoAyuda1->informacion(f.LblProBase).startsWith("/opt/vemora/VNmTprot.so\ncod_prot = "));

    // The first F6 leaves the record view and the second comes back to it. The same pointer
    // afterwards shows that the controls were kept and not built again.
    TVemoraDBgrid* grid = f.DBGrid1;
    QTest::keyClick(&f, Qt::Key_F6);
    QTest::keyClick(&f, Qt::Key_F6);
    EXPECT_EQ(f.DBGrid1, grid) << "made once";
}

TEST_F(EditorTest, ARefusedLoginLeavesNoEditorBehind)
{
    // The arguments are written out here because the fixture's loaders always send the right
    // password and treat a missing editor as a failure of the test.
    LoadArguments a;
    a.protocolo = QStringLiteral("local");
    a.alias = store;
    a.usuario = QStringLiteral("DEMO");
    a.password = QStringLiteral("otra clave");
    a.empresa = QStringLiteral("2");
    a.versionFecha = QStringLiteral("1.0;2026-12-23");
    EXPECT_THROW(loadModule(a), Exception);
    EXPECT_EQ(FrmNmPInde, nullptr);
    // The failure takes the editor away but not the data module, which stays until unloadModule.
    // Its datasets must have let go of the connection, since that belonged to the window that was
    // destroyed.
    ASSERT_NE(DtmNmPInde, nullptr);
    EXPECT_EQ(dm().QryNmPInde->RemoteServer(), nullptr) << "no dataset points at the failed window's connection";
    unloadModule();   // the objects made before the failure go; nothing points at the editor
    EXPECT_EQ(DtmNmPInde, nullptr);

    // A second load in the same process, now with the right password, shows that the refused one
    // left no global state that stands in the way.
    TFrmNmPInde& f = load(2);
    EXPECT_EQ(f.CodUsua(), "DEMO");
}

// --- the window's controls ---------------------------------------------------

// The controls the record view must have, in reading order within their
// parent (left to right, then the next line down).
struct ControlRow
{
    const char* name;
    const char* parent;   // nullptr: the record view
    const char* caption;   // text or title; nullptr: none to check
    // nullptr leaves the hint unchecked, as for the notes button; a text has to match the tooltip
    // exactly.
    const char* hint;
    // Compared with isHidden, which tells whether the control itself was hidden and does not
    // depend on its parents being on screen.
    bool hidden;
};

// The order of the rows is part of the test: each shown control is compared with the one shown
// before it in the same parent. A new control therefore goes in at its reading position, and the
// children of GroupBox1 follow the box itself.
const ControlRow kRecordView[] = {
    {"LblProBase", nullptr, "Prototipo Base Indemnización", "", true},
    {"DBEdtPRO_BASE", nullptr, nullptr, "", true},
    {"DBEdtDtfNmbProto", nullptr, nullptr, "", true},
    {"VPFldPRO_BASE", nullptr, nullptr, "Lupa", true},
    {"GroupBox1", nullptr, "  Retención  ", "", false},
    {"Label2", "GroupBox1", "Limite UVT", "", false},
    {"DBEdtLIM_SMLV", "GroupBox1", nullptr, "", false},
    {"VNotas1", "GroupBox1", nullptr, nullptr, false},
    {"Label3", "GroupBox1", "Porcentaje Excedido", "", false},
    {"DBEdtPOR_RETE", "GroupBox1", nullptr, "", false},
    {"Label4", "GroupBox1", "%", "", false},
    {"Label1", nullptr, "Fecha Rango 1", "", false},
    {"DBEdtFEC_UNO1", nullptr, nullptr, "", false},
    {"VsFecUno1", nullptr, nullptr, "Fecha", false},
    {"Label5", nullptr, "Fecha Rango 2", "", false},
    {"DBEdtFEC_DOS2", nullptr, nullptr, "", false},
    {"VsFecha2", nullptr, nullptr, "Fecha", false},
    {"DBCheckBox1", nullptr, "Descontar días No Trabajados que interrumpen Contrato", "", false},
    {"DBGrid1", nullptr, nullptr, "", false},
    {"VPFldCOD_RANG", nullptr, nullptr, "Lupa", true},
    {"VNavegador1", nullptr, nullptr, "", false},
};

// Labels, buttons and group boxes keep their text under different names; a check box is covered by
// the button case. Any other widget gives a null string, so the rows for edits and grids name no
// caption.
QString captionOf(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    return QString();
}

TEST_F(EditorTest, EveryControlShownInReadingOrderWithItsCaptionHintAndVisibility)
{
    TFrmNmPInde& f = load(2);
    showRecordView(f);
    EXPECT_EQ(f.windowTitle(), "GESTION ADMON. REC. HUMANOS - Nómina - Parámetros de Indemnización");
    EXPECT_EQ(f.size(), QSize(725, 469));
    // QIcon::pixmap may scale a larger image down to the size asked for, so the size is first
    // looked for among those the icon really holds. The depth and alpha checks then speak of that
    // image.
    ASSERT_TRUE(f.windowIcon().availableSizes().contains(QSize(48, 48)));
    const QImage icon = f.windowIcon().pixmap(QSize(48, 48)).toImage();
    EXPECT_EQ(icon.size(), QSize(48, 48));
    EXPECT_EQ(icon.depth(), 32);
    EXPECT_TRUE(icon.hasAlphaChannel());

    QWidget* view = f.ScBFrm->widget();
    const QRect shown = f.ScBFrm->viewport()->rect();
    // Kept by parent because geometry() is relative to the parent: comparing a child of GroupBox1
    // with a control that lies directly on the view would mix two coordinate systems.
    QHash<QWidget*, QWidget*> shownBefore;   // by parent: the last control shown so far
    QHash<QWidget*, QList<QWidget*>> shownIn;
    for (const ControlRow& r : kRecordView) {
        SCOPED_TRACE(r.name);
        auto* w = f.findChild<QWidget*>(QString::fromLatin1(r.name));
        // An assertion and not an expectation, since the pointer is used in the rest of the pass;
        // a missing control ends the test here with its name in the trace.
        ASSERT_NE(w, nullptr);
        QWidget* parent = r.parent ? f.findChild<QWidget*>(QString::fromLatin1(r.parent)) : view;
        EXPECT_EQ(w->parentWidget(), parent);
        if (r.caption) {
            EXPECT_EQ(captionOf(w), QString::fromUtf8(r.caption));
        }
        if (r.hint) {
            EXPECT_EQ(w->toolTip(), QString::fromUtf8(r.hint));
        }
        EXPECT_EQ(w->isHidden(), r.hidden);
        if (r.hidden)
            continue;
        // At the window's size all of it is on screen, and no caption is cut.
        const QRect onView(w->mapTo(view, QPoint(0, 0)) - view->mapFrom(f.ScBFrm->viewport(), QPoint(0, 0)), w->size());
        // The control's place in the scrolled view, less the view coordinate found at the
        // viewport's top left corner, gives its place in the viewport. With the view unscrolled
        // that corner is 0,0 and the two places are the same.
        EXPECT_TRUE(shown.contains(onView)) << "outside the view: " << onView.x() << "," << onView.y() << " "
                                            << onView.width() << "x" << onView.height();
        if (qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w)) {
            EXPECT_GE(w->width(), w->sizeHint().width()) << "caption cut";
            EXPECT_TRUE(parent->rect().contains(w->geometry())) << "caption cut by its parent";
            EXPECT_LE(w->geometry().right(), parent->contentsRect().right()) << "caption under its parent's border";
        }
        // After the control before it in its parent: to its right or on a
        // line below, and covering none of the others shown there.
        if (QWidget* before = shownBefore.value(parent)) {
            const QRect a = before->geometry();
            const QRect b = w->geometry();
            // Left edges are compared, so a control that starts further right passes even if it is
            // a little higher or lower. One that starts at the same place or further left must lie
            // wholly below its predecessor. Overlaps are left to the loop that follows.
            EXPECT_TRUE(b.left() > a.left() || b.top() > a.bottom())
                << "not in reading order after " << before->objectName().toStdString();
        }
        for (QWidget* other : shownIn.value(parent)) {
            EXPECT_FALSE(other->geometry().intersects(w->geometry()))
                << "overlaps " << other->objectName().toStdString();
        }
        // Hidden controls never get here, because the pass ends early for them: they may share
        // their place with a shown control and take no part in the reading order.
        shownBefore.insert(parent, w);
        shownIn[parent] << w;
    }
    EXPECT_EQ(f.LblProBase->buddy(), f.DBEdtPRO_BASE);
    EXPECT_EQ(f.Label2->buddy(), f.DBEdtLIM_SMLV);
    EXPECT_EQ(f.Label3->buddy(), f.DBEdtPOR_RETE);
    // A scroll bar whose maximum is 0 has nowhere to go, so both checks together say that the
    // whole record view fits at this window size.
    EXPECT_EQ(f.ScBFrm->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(f.ScBFrm->verticalScrollBar()->maximum(), 0);

    // Fields, colours and the control settings.
    const struct
    {
        TVDBEdit* edit;
        const char* field;
    } edits[] = {{f.DBEdtPRO_BASE, "PRO_BASE"}, {f.DBEdtDtfNmbProto, "DtfNmbProto"}, {f.DBEdtLIM_SMLV, "LIM_SMLV"},
                 {f.DBEdtPOR_RETE, "POR_RETE"}, {f.DBEdtFEC_UNO1, "FEC_UNO1"},       {f.DBEdtFEC_DOS2, "FEC_DOS2"}};
    for (const auto& e : edits) {
        EXPECT_EQ(e.edit->DataSource(), f.dtsFrm);
        EXPECT_EQ(e.edit->DataField(), e.field);
    }
    EXPECT_EQ(f.DBEdtPOR_RETE->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(f.VsFecUno1->DatField(), "FEC_UNO1");
    EXPECT_EQ(f.VsFecha2->DatField(), "FEC_DOS2");
    EXPECT_EQ(f.VsFecUno1->DataSource(), f.dtsFrm);
    EXPECT_EQ(f.DBCheckBox1->DataField(), "DES_DIAN");
    EXPECT_EQ(f.DBCheckBox1->ValueChecked(), "S");
    EXPECT_EQ(f.DBCheckBox1->ValueUnchecked(), "N");
    EXPECT_EQ(f.VNotas1->DataSet(), dm().QryNmPInde);
    EXPECT_EQ(f.VNotas1->TituloForma(), "Parámetros de Indemnización");
    EXPECT_EQ(f.VNotas1->Forma(), "FrmNmPInde");
    EXPECT_EQ(f.VNotas1->Campo(), "LIM_SMLV");

    const struct
    {
        // `variable` is the column of the lookup's query and `destino` the field that takes its
        // value: accepting a row of the second lookup puts its cod_tind into COD_RANG, as the test
        // of the ellipsis shows.
        TVPField* b;
        const char* variable;
        const char* destino;
        const char* titulo;
        SClientDataSet* ds;
        const char* base;
    } lookups[] = {{f.VPFldPRO_BASE, "cod_prot", "PRO_BASE", " Lista de Prototipos", nullptr, "DBVemora"},
                   {f.VPFldCOD_RANG, "cod_tind", "COD_RANG", " Lista de Rangos de Indemnización", dm().QryNmPdind, ""}};
    for (const auto& l : lookups) {
        SCOPED_TRACE(l.b->objectName().toStdString());
        EXPECT_EQ(l.b->Variables().lines(), QStringList{l.variable});
        EXPECT_EQ(l.b->Destino().lines(), QStringList{l.destino});
        EXPECT_EQ(l.b->Titulo(), QString::fromUtf8(l.titulo));
        EXPECT_EQ(l.b->Titulos().lines(), (QStringList{"Código", "Nombre"}));
        EXPECT_EQ(l.b->DataSet(), l.ds);
        EXPECT_EQ(l.b->DataBaseName(), l.base);
        EXPECT_TRUE(l.b->autoRaise());
    }

    // Tab goes through the controls that take the focus in their order (the
    // navigator's buttons take none: the grid's keys do their work).
    const QList<QWidget*> order = {f.DBEdtPRO_BASE, f.DBEdtDtfNmbProto, f.DBEdtLIM_SMLV, f.VNotas1,    f.DBEdtPOR_RETE,
                                   f.DBEdtFEC_UNO1, f.DBEdtFEC_DOS2,    f.DBGrid1,       f.DBCheckBox1};
    // Qt's focus chain is a ring that holds hidden controls too, so the two hidden prototype edits
    // are met as well. The walk keeps the listed controls in the order met and stops when it has
    // as many as `order`, so each control listed must accept focus by Tab. The grid comes before
    // the check box here, though on screen it is read after it.
    QList<QWidget*> chain;
    for (QWidget* w = f.DBEdtPRO_BASE; chain.size() < order.size(); w = w->nextInFocusChain())
        if (order.contains(w) && !chain.contains(w) && (w->focusPolicy() & Qt::TabFocus))
            chain << w;
    EXPECT_EQ(chain, order);
}

TEST_F(EditorTest, RangesGridAndNavigatorSettings)
{
    TFrmNmPInde& f = load(2);
    TVemoraDBgrid* g = f.DBGrid1;
    EXPECT_EQ(g->DataSource(), dm().DtsNmPdind);
    // Compared with the tooltip colour in force and not with a fixed value, because that colour
    // depends on the platform and its style.
    EXPECT_EQ(g->palette().color(QPalette::Base), QToolTip::palette().color(QPalette::ToolTipBase));
    EXPECT_EQ(g->horizontalHeader()->font().family(), "Arial");
    EXPECT_EQ(g->horizontalHeader()->font().pixelSize(), 11);
    EXPECT_TRUE(g->Editing());
    EXPECT_TRUE(g->tabKeyNavigation());
    EXPECT_TRUE(g->showGrid());
    EXPECT_FALSE(g->verticalHeader()->isHidden()) << "record indicator";
    EXPECT_TRUE(g->horizontalHeader()->sectionsClickable());

    struct Column
    {
        const char* field;
        const char* title;
        int width;
        bool ellipsis;
        QStringList pick;
    };
    // The position in this table is the column's position in the grid. A width of -1 is not
    // checked, so the first five columns may take any width, while RAN_FECH must be exactly 319
    // wide.
    const Column columns[] = {
        {"INF_ANOS", "Año Inicial", -1, false, {}},
        {"SUP_ANOS", "Año Final", -1, false, {}},
        {"INF_SMLV", "SMLV Inicial", -1, false, {}},
        {"SUP_SMLV", "SMLV Final", -1, false, {}},
        {"COD_RANG", "Cod. Rango Indemnización", -1, true, {}},
        {"DtfNmbRang", "Nombre Rango Indemnización", 64, false, {}},
        {"RAN_FECH", "Rango Fecha", 319, false, {"1", "2", "3"}},
    };
    ASSERT_EQ(g->dataModel()->columnCount(), 7);
    for (int i = 0; i < 7; ++i) {
        const Column& c = columns[i];
        SCOPED_TRACE(c.field);
        EXPECT_EQ(g->columnAt(i).FieldName, c.field);
        EXPECT_EQ(g->dataModel()->headerData(i, Qt::Horizontal).toString(), QString::fromUtf8(c.title));
        EXPECT_EQ(g->columnAt(i).ButtonEllipsis, c.ellipsis);
        EXPECT_EQ(g->columnAt(i).PickList, c.pick);
        if (c.width >= 0) {
            EXPECT_EQ(g->columnWidth(i), c.width);
        }
    }
    // RAN_FECH shows its sentence.
    EXPECT_EQ(g->dataModel()->index(0, 6).data().toString(), "Valide con Fecha Rango 1 del encabezado");

    EXPECT_EQ(f.VNavegador1->DataSource(), dm().DtsNmPdind);
    EXPECT_TRUE(f.VNavegador1->Flat());
    EXPECT_EQ(f.VNavegador1->VisibleButtons(),
              (TVNavegador::Buttons{TVNavegador::nbFirst, TVNavegador::nbPrior, TVNavegador::nbNext,
                                    TVNavegador::nbLast, TVNavegador::nbInsert, TVNavegador::nbDelete,
                                    TVNavegador::nbEdit, TVNavegador::nbPost, TVNavegador::nbCancel}));
    EXPECT_NE(f.findChild<TVInfoAyuda*>("VInfoAyuda1"), nullptr);
}

TEST_F(EditorTest, InheritedComponentsAsThisWindowSetsThem)
{
    TFrmNmPInde& f = load(2);
    showRecordView(f);
    const struct
    {
        // One rectangle holds up to four separate checks, each made when its number is 0 or more.
        // The numbers depend on one another: pnlAuditor starts at 325 and is 36 high, so PnlStatus
        // has to start at 325 + 36 = 361.
        QWidget* w;
        QRect place;
    } frame[] = {
        // -1: not this window's setting
        {f.PnlFrmPrncpal, {-1, -1, 725, 404}}, {f.Panel2, {-1, -1, 723, 402}},     {f.PnlGrdFrm, {-1, -1, 719, 323}},
        {f.ScBFrm, {-1, -1, 707, 311}},        {f.pnlAuditor, {-1, 325, 719, 36}}, {f.PnlStatus, {-1, 361, 719, -1}},
        {f.GridPanel1, {-1, -1, 725, -1}},     {f.PnlMenu, {-1, -1, 538, -1}},     {f.PnlVemora, {539, -1, -1, -1}},
        {f.ImgVemora, {-1, -1, -1, 61}},
    };
    for (const auto& p : frame) {
        SCOPED_TRACE(p.w->objectName().toStdString());
        if (p.place.x() >= 0) {
            EXPECT_EQ(p.w->x(), p.place.x());
        }
        if (p.place.y() >= 0) {
            EXPECT_EQ(p.w->y(), p.place.y());
        }
        if (p.place.width() >= 0) {
            EXPECT_EQ(p.w->width(), p.place.width());
        }
        if (p.place.height() >= 0) {
            EXPECT_EQ(p.w->height(), p.place.height());
        }
    }
    // The browse grid takes the place of the record view, so it is measured after the switch and
    // must have the same 707 by 311 as the scroll box in the list above.
    f.showRecordView(false);
    QApplication::processEvents();
    EXPECT_EQ(f.DBGFrm->size(), QSize(707, 311));
    EXPECT_EQ(f.DBGFrm->ColorFilaB(), QColor(128, 128, 128));
    ASSERT_EQ(f.DBGFrm->Columns().size(), 5);
    const struct
    {
        const char* field;
        int width;
    } browse[] = {{"COD_EMPR", 100}, {"LIM_SMLV", -1}, {"POR_RETE", 64}, {"FEC_UNO1", 64}, {"FEC_DOS2", 64}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f.DBGFrm->Columns()[i].FieldName, browse[i].field);
        if (browse[i].width >= 0) {
            EXPECT_EQ(f.DBGFrm->columnWidth(i), browse[i].width);
        }
    }
    EXPECT_EQ(f.DBEUsuario->MaxLength(), 0);
    EXPECT_TRUE(f.DBQbe1->SQLUpperCase());
    EXPECT_EQ(f.DBQbe1->ExcluirCampos(), (QStringList{"PRO_BASE", "PRO_REBO", "CAS_CONT"}));
    EXPECT_EQ(f.NotasVemora->TituloForma(), "Parámetros de Indemnización");
    EXPECT_EQ(f.NotasVemora->Forma(), "FrmNmPInde");
    EXPECT_TRUE(f.VNvgdrFrm->Hints().isEmpty());
    EXPECT_EQ(f.dtsFrm->DataSet(), dm().QryNmPInde);
    // The report commands are there and on.
    for (QToolButton* b : {f.spbReporte, f.spbPreview, f.SpdBttnReportes})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    for (QAction* a : {f.Imprimir3, f.Imprimir1, f.PrepararPgina1})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
}

// --- lookups -----------------------------------------------------------------

TEST_F(EditorTest, PrototypeLookupGetsItsThreeLinesEveryPress)
{
    TFrmNmPInde& f = load(12);
    // Each button is pressed twice, with the other one in between. If a press added its lines
    // without clearing the earlier ones, the second pass would find six lines in place of three
    // for the prototypes and four in place of two for the ranges.
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        lookup([&] { f.VPFldPRO_BASE->click(); }, cancelLookup);
        EXPECT_EQ(f.VPFldPRO_BASE->SQL().lines(), kPrototypeLookup);
        EXPECT_EQ(Captura->windowTitle(), " Lista de Prototipos");
        lookup([&] { f.VPFldCOD_RANG->click(); }, cancelLookup);
        EXPECT_EQ(f.VPFldCOD_RANG->SQL().lines(),
                  (QStringList{"select cod_tind, nom_tind from nm_tinde", "where cod_empr = 12"}));
    }
}

TEST_F(EditorTest, TheEllipsisOpensTheRangeLookupThoughItsButtonIsHidden)
{
    TFrmNmPInde& f = load(2);
    showRecordView(f);
    TVemoraDBgrid* g = f.DBGrid1;
    ASSERT_TRUE(f.VPFldCOD_RANG->isHidden());
    // Counted at the server before the two inserts and compared at the end, so the test does not
    // depend on how many ranges the seed gives company 2.
    const int before = storedRangeCount(2);

    // The cell's own button, then the key.
    const std::function<void()> presses[] = {
        [&] {
            // F2 puts an editor over the current cell, and the grid hands it out as that cell's
            // index widget; the ellipsis is a child of it. The failed assertions leave just this
            // function, after which `lookup` reports that no dialog was shown.
            QTest::keyClick(g, Qt::Key_F2);
            QWidget* editor = g->indexWidget(g->currentIndex());
            ASSERT_NE(editor, nullptr) << "F2 opened no editor";
            auto* ellipsis = editor->findChild<QToolButton*>("ellipsis");
            ASSERT_NE(ellipsis, nullptr);
            ellipsis->click();
        },
        [&] { QTest::keyClick(g, Qt::Key_F4); },
    };
    const double firstYears[] = {120, 130};   // past every range of the type: no overlap to confirm
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        QTest::keyClick(g, Qt::Key_Insert);
        ASSERT_EQ(dm().QryNmPdind->State(), TDataSetState::dsInsert);
        // Asked for after the insert, because rangeCell uses the current row: an index taken
        // earlier would point at the range that was current before the new one.
        g->setCurrentIndex(rangeCell("COD_RANG"));
        lookup(presses[i], [] { acceptLookupCode(kType2); });
        EXPECT_EQ(Captura->windowTitle(), " Lista de Rangos de Indemnización");
        EXPECT_EQ(dm().QryNmPdindCOD_RANG->AsInteger(), kType2);
        EXPECT_EQ(dm().QryNmPdindDtfNmbRang->AsString().trimmed(), kType2Name);

        // The remaining fields are set directly, as the keys are not the subject here. The two
        // passes store the years 120 to 125 and 130 to 135, so the second range does not meet the
        // first one either.
        dm().QryNmPdindINF_ANOS->setAsFloat(firstYears[i]);
        dm().QryNmPdindSUP_ANOS->setAsFloat(firstYears[i] + 5);
        dm().QryNmPdindINF_SMLV->setAsFloat(0);
        dm().QryNmPdindSUP_SMLV->setAsFloat(10);
        QTest::keyClick(g, Qt::Key_Return);   // posts the new range
        EXPECT_EQ(dm().QryNmPdind->State(), TDataSetState::dsBrowse);
    }
    EXPECT_EQ(storedRangeCount(2), before + 2);
}

// --- change of company -------------------------------------------------------

TEST_F(EditorTest, CompanyChangeSendsTheCredentialsAndFollowsTheRewrittenUser)
{
    TFrmNmPInde& f = load(2);
    // Called after the load, so the requests of the load itself are not in the record; clear()
    // below then drops whatever was recorded before the company is chosen.
    recordRequests();
    recorder->rewrittenUserCode = QStringLiteral("OTRO");
    recorder->clear();
    chooseCompany(1);

    EXPECT_EQ(Application().Tag(), 1);
    // indexOf answers -1 when the request was not made, and the assertion stops the test before
    // that is used as a start. The comparison runs from this request to the end of the record, so
    // a request added or moved after it in the company change must be entered in the list.
    const qsizetype from = recorder->requests.indexOf("fetch DtsGnEmpre");
    ASSERT_GE(from, 0) << recorder->requests.join(", ").toStdString();
    EXPECT_EQ(recorder->requests.mid(from), (QStringList{"fetch DtsGnEmpre", "call BuscarPathProgramaArreglo",
                                                         "fetch DtsPNmTProt", "fetch DtsPNmTinde"}));
    EXPECT_EQ(dm().QryGnEmpreCOD_EMPR->AsInteger(), 1);
    EXPECT_EQ(dm().QryNmTProt->recordCount(), kPrototypesOfCompany1);

    const QVector<appserver::MethodArg>& sent = recorder->sentPathArgs;
    ASSERT_EQ(sent.size(), 5);
    const bool byRef[] = {true, false, true, true, true};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sent[i].byRef, byRef[i]) << "argument " << i + 1;
    ASSERT_EQ(sent[0].value.typeId(), QMetaType::QVariantList);
    // The program name travels inside double quotes as the one element of an array: eight letters
    // and two quotes make the size of 10 checked next.
    EXPECT_EQ(sent[0].value.toList(), QVariantList{QStringLiteral("\"VNmTprot\"")});
    EXPECT_EQ(sent[0].value.toList()[0].toString().size(), 10);
    // User, password and login company with one blank each; the type right after the company.
    EXPECT_EQ(sent[1].value.toString(), "DEMO clave de pruebas 2A");
    EXPECT_EQ(sent[2].value.toString(), "A");
    EXPECT_EQ(sent[3].value.toString(), "DEMO");

    // The server's rewrite reaches the framework's variable, not the copy.
    EXPECT_EQ(gStCodiUsua, "OTRO");
    EXPECT_EQ(f.CodiUsua(), "OTRO");
    EXPECT_EQ(f.CodUsua(), "DEMO");
    EXPECT_EQ(gStTipoUsuario, "A");
    // The info help of the prototype label tells the program and the record's key.
    EXPECT_EQ(f.VInfoAyuda1->informacion(f.LblProBase), "/opt/vemora/VNmTprot.so\ncod_prot = 10");
    ASSERT_TRUE(dm().QryNmPdind->active());
    ASSERT_FALSE(dm().QryNmPdind->isEmpty());
    // An edit and a post are needed to see the stamp. At this point the framework's variable
    // already says OTRO, so DEMO in ACT_USUA can come only from the copy.
    dm().QryNmPdind->edit();
    dm().QryNmPdindRAN_FECH->setAsInteger(3);
    dm().QryNmPdind->post();
    EXPECT_EQ(dm().QryNmPdindACT_USUA->AsString(), "DEMO") << "the stamps keep the user of the creation";
}

// Calls the parsing function directly and needs neither store nor module, hence TEST and not
// TEST_F. The good answers come first, then the ones that must be refused.
TEST(EditorPaths, ProgramPathsFromTheServersAnswer)
{
    struct Case
    {
        QVariant answer;
        QVariantList paths;
    };
    // A comma or a blank separates two paths, and double quotes keep both inside one path, as in
    // "/opt/mis programas/a, b.so". A doubled quote inside quotes stands for one quote, so "di
    // ""x""" is read as di "x". Blanks around the whole text are dropped, and a comma at the end
    // adds an empty path.
    const Case cases[] = {
        {QVariantList{QString()}, {}},
        {QVariantList{QStringLiteral("uno.so,dos.so")}, {"uno.so", "dos.so"}},
        {QVariantList{QStringLiteral("uno.so dos.so")}, {"uno.so", "dos.so"}},
        {QVariantList{QStringLiteral("\"/opt/mis programas/a, b.so\",c.so")}, {"/opt/mis programas/a, b.so", "c.so"}},
        {QVariantList{QStringLiteral("uno.so,")}, {"uno.so", ""}},
        {QVariantList{QStringLiteral("  \"di \"\"x\"\"\"  ")}, {"di \"x\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toList()[0].toString().toStdString());
        EXPECT_EQ(programPathsFromAnswer(c.answer), c.paths);
    }
    EXPECT_THROW_TEXT(programPathsFromAnswer(QStringLiteral("uno.so")),
                      "La respuesta de BuscarPathProgramaArreglo no es un arreglo.");
    EXPECT_THROW_TEXT(programPathsFromAnswer(QVariantList{}),
                      "La respuesta de BuscarPathProgramaArreglo no tiene el elemento 0.");
    // The wrong shapes fail differently: no array and an array without elements give a message of
    // their own, while an element 0 that is not a text fails in the cast. A null variant counts as
    // such an element.
    EXPECT_THROW(programPathsFromAnswer(QVariantList{QVariant()}), EVariantTypeCastError);
    // Element 0 an array, not a text.
    EXPECT_THROW(programPathsFromAnswer(QVariantList{QVariant(QVariantList{})}), EVariantTypeCastError);
}

TEST_F(EditorTest, AnEmptyAnswerAndAFailingAnswerEndTheCompanyChange)
{
    TFrmNmPInde& f = load(2);
    recordRequests();
    // An array whose one text names no path is a valid answer: the change goes on and reads both
    // lookups, and the prototype label just has no help to give.
    recorder->replacedPathAnswer = QVariantList{QString()};
    recorder->clear();
    chooseCompany(1);
    EXPECT_EQ(
        recorder->requests.mid(recorder->requests.indexOf("fetch DtsGnEmpre")),
        (QStringList{"fetch DtsGnEmpre", "call BuscarPathProgramaArreglo", "fetch DtsPNmTProt", "fetch DtsPNmTinde"}));
    EXPECT_EQ(f.VInfoAyuda1->informacion(f.LblProBase), "") << "no path: nothing to tell";

    // An answer that is no array: the company data is already re-read, the
    // lookups are not.
    recorder->replacedPathAnswer = QStringLiteral("uno.so");
    recorder->clear();
    // Called directly and not through chooseCompany, because Qt does not support an exception that
    // leaves a slot through the signal that called it.
    EXPECT_THROW_TEXT(f.cmbEmpresaChange(), "La respuesta de BuscarPathProgramaArreglo no es un arreglo.");
    EXPECT_EQ(recorder->requests.mid(recorder->requests.indexOf("fetch DtsGnEmpre")),
              (QStringList{"fetch DtsGnEmpre", "call BuscarPathProgramaArreglo"}));
}

// --- a range changed by another user ------------------------------------------

TEST_F(EditorTest, ARangeChangedMeanwhileIsReconciledEitherWay)
{
    load(2);
    SClientDataSet* ranges = dm().QryNmPdind;
    struct Case
    {
        ReconcileAction action;
        int mine;
        int theirs;
        int kept;
    };
    // The second pass starts from the 3 that the first one kept. The other user then stores 1
    // while the editor holds 2, so both differ from the starting value and Merge has to end with
    // 2.
    const Case cases[] = {
        {ReconcileAction::Refresh, 2, 3, 3},   // "usar los del servidor"
        {ReconcileAction::Merge, 2, 1, 2},   // "conservar los míos"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.action));
        ASSERT_TRUE(ranges->Locate("INF_ANOS", {0}));
        // Read before the store is changed and used in the UPDATE's condition, so that the
        // statement touches the row as the client knows it. The dataset is not reopened, so it
        // still holds this value and the post meets a row that has changed.
        const int before = dm().QryNmPdindRAN_FECH->AsInteger();
        // Another user's change, straight into the store.
        appserver::StoreAdmin(store).runScript(
            QStringLiteral("UPDATE NM_PDIND SET RAN_FECH = %1 WHERE COD_EMPR = 2 AND INF_ANOS = 0 AND RAN_FECH = %2;")
                .arg(c.theirs)
                .arg(before));
        int asked = 0;
        // The hook answers in place of a user, so no dialog waits for input. It returns the hook
        // set before it, which is put back after the post because this one refers to locals of the
        // pass.
        const ReconcileDialogHook previous = setReconcileDialogHook([&](ReconcileDialog& d) {
            ++asked;
            EXPECT_EQ(d.parent(), FrmNmPInde);
            return c.action;
        });
        ranges->edit();
        dm().QryNmPdindRAN_FECH->setAsInteger(c.mine);
        // The conflict is settled inside post: the hook is asked once, no exception comes out and
        // the dataset is back in browse state.
        EXPECT_NO_THROW(ranges->post());
        setReconcileDialogHook(previous);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(ranges->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(dm().QryNmPdindRAN_FECH->AsInteger(), c.kept);
        // The value above is what the client holds; closing and opening fetches the rows again and
        // shows what was stored. The cursor does not stay on the range, hence the second Locate.
        ranges->close();
        ranges->open();
        ASSERT_TRUE(ranges->Locate("INF_ANOS", {0}));
        EXPECT_EQ(dm().QryNmPdindRAN_FECH->AsInteger(), c.kept) << "as the server holds it";
    }
}

// --- keys and growth ---------------------------------------------------------

TEST_F(EditorTest, GridKeysEditPostAndCancel)
{
    TFrmNmPInde& f = load(2);
    showRecordView(f);
    TVemoraDBgrid* g = f.DBGrid1;
    SClientDataSet* ranges = dm().QryNmPdind;
    g->setCurrentIndex(rangeCell("SUP_SMLV"));
    // The value before any key, for the check that Escape in the cell's editor brings nothing into
    // the dataset.
    const QString stored = dm().QryNmPdindSUP_SMLV->AsString();

    // Typing opens the cell's editor; Escape there drops the text.
    QTest::keyClick(g, Qt::Key_7);
    // The cell's editor has to be fetched anew after each key that opens one, because the grid
    // makes it for that one edit; a pointer from an earlier step must not be used.
    auto* editor = qobject_cast<QLineEdit*>(g->indexWidget(g->currentIndex()));
    ASSERT_NE(editor, nullptr);
    // The typed character replaces the old value and is not added to it: the editor must hold 7
    // alone.
    EXPECT_EQ(editor->text(), "7");
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(ranges->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(dm().QryNmPdindSUP_SMLV->AsString(), stored);

    // F2 edits the cell; Enter posts the range in one press.
    QTest::keyClick(g, Qt::Key_F2);
    editor = qobject_cast<QLineEdit*>(g->indexWidget(g->currentIndex()));
    ASSERT_NE(editor, nullptr);
    editor->setText("12");
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's item delegates take in the text after Enter or Tab by a queued call, so the pending
    // events are run before the dataset is looked at.
    QApplication::processEvents();
    EXPECT_EQ(ranges->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(dm().QryNmPdindSUP_SMLV->AsFloat(), 12);
    EXPECT_EQ(dm().QryNmPdindACT_ESTA->AsString(), "M");

    // A change taken in by Tab is pending; Escape on the grid cancels it.
    g->setCurrentIndex(rangeCell("SUP_SMLV"));
    QTest::keyClick(g, Qt::Key_F2);
    editor = qobject_cast<QLineEdit*>(g->indexWidget(g->currentIndex()));
    ASSERT_NE(editor, nullptr);
    editor->setText("15");
    QTest::keyClick(editor, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(ranges->State(), TDataSetState::dsEdit);
    EXPECT_EQ(dm().QryNmPdindSUP_SMLV->AsFloat(), 15);
    // Sent to the grid and not to a cell's editor, so it cancels the whole pending edit: 15 was in
    // the field but not posted, and the value goes back to the 12 posted in the step before.
    QTest::keyClick(g, Qt::Key_Escape);
    EXPECT_EQ(ranges->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(dm().QryNmPdindSUP_SMLV->AsFloat(), 12);

    // A pick-list cell opened and left as it was writes nothing.
    g->setCurrentIndex(rangeCell("RAN_FECH"));
    QTest::keyClick(g, Qt::Key_F2);
    QWidget* combo = g->indexWidget(g->currentIndex());
    ASSERT_NE(combo, nullptr);
    QTest::keyClick(combo, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(ranges->State(), TDataSetState::dsBrowse);

    // Insert adds a row, Escape drops it.
    const int rows = ranges->recordCount();
    QTest::keyClick(g, Qt::Key_Insert);
    EXPECT_EQ(ranges->State(), TDataSetState::dsInsert);
    QTest::keyClick(g, Qt::Key_Escape);
    EXPECT_EQ(ranges->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ranges->recordCount(), rows);

    // A new row left untouched for another control of the window goes; one
    // with a value stays for the user to finish.
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    for (bool touched : {false, true}) {
        SCOPED_TRACE(touched);
        // The previous pass left the focus in the edit. It has to be on the grid again before the
        // insert, because leaving the grid is what makes an untouched row go.
        g->setFocus();
        QTest::keyClick(g, Qt::Key_Insert);
        if (touched)
            dm().QryNmPdindINF_ANOS->setAsFloat(40);
        f.DBEdtLIM_SMLV->setFocus();
        EXPECT_EQ(ranges->State(), touched ? TDataSetState::dsInsert : TDataSetState::dsBrowse);
    }
    // The pass with a value left its row in insert state on purpose; it is cancelled here, and the
    // count shows that neither pass has added a range.
    ranges->cancel();
    EXPECT_EQ(ranges->recordCount(), rows);
}

TEST_F(EditorTest, TheRangesGridGrowsWithTheWindowAndTheViewScrollsWhenSmaller)
{
    TFrmNmPInde& f = load(2);
    showRecordView(f);
    // Both places are taken at the size of 725 by 469 as the base for the comparisons. The grid is
    // also held to its exact numbers, so that a wrong starting place is not carried silently into
    // them.
    const QRect grid = f.DBGrid1->geometry();
    const QRect navigator = f.VNavegador1->geometry();
    ASSERT_EQ(grid, QRect(16, 90, 674, 161));

    f.CambiarTamano(925, 569);
    QApplication::processEvents();
    // From 725 by 469 to 925 by 569 the window gains 200 by 100. The grid keeps its corner at
    // 16,90 and takes all of it, becoming 874 by 261, while the navigator keeps its size and moves
    // by the same amount.
    EXPECT_EQ(f.DBGrid1->geometry(), grid.adjusted(0, 0, 200, 100));
    EXPECT_EQ(f.VNavegador1->geometry(), navigator.translated(200, 100));
    EXPECT_EQ(f.ScBFrm->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(f.ScBFrm->verticalScrollBar()->maximum(), 0);

    f.CambiarTamano(600, 380);
    QApplication::processEvents();
    // The window is now smaller than the base size in both directions. The grid falls back to its
    // first rectangle and shrinks no further, and both scroll bars get a range to reach what no
    // longer fits.
    EXPECT_EQ(f.DBGrid1->geometry(), grid) << "smaller than its place: the view scrolls instead";
    EXPECT_GT(f.ScBFrm->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(f.ScBFrm->verticalScrollBar()->maximum(), 0);
}

}   // namespace
