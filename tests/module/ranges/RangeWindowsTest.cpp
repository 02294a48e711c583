/*
 * Opens the check, finder and chart windows from the ranges grid by keyboard and compares their
 * texts and geometry with values worked out from the ranges of company 2. press opens a window and
 * returns it; typeInto edits the grid behind it, so that a test can see the window follow. The
 * windows share one remembered bound convention, kept in QSettings, and SetUp gives each test an
 * empty store for it. Key strokes need an active window, so opening waits for the activation.
 */
#include "DataSetModel.h"
#include "EditorFixture.h"
#include "PngExport.h"
#include "SClientDataSet.h"
#include "TVemoraDBgrid.h"
#include "data/DNmPinde.h"
#include "editor/UNmPInde.h"
#include "ranges/RangeChart.h"
#include "ranges/RangeChartDialog.h"
#include "ranges/RangeChartView.h"
#include "ranges/RangeCheckDialog.h"
#include "ranges/RangeFinderDialog.h"
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QTest>
#include <cmath>

namespace {

// Company 2 of the seed: 0–1 years under 10 SMLV (rule 1), 1–99 years under
// 10 SMLV (rule 2), 1–99 years from 10 to 999 SMLV (rule 3); nothing covers
// the first year from 10 SMLV up.
class RangeWindowsTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // The user's remembered convention goes to the test's own folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.file(QStringLiteral("config")));
        // Without an empty store, a convention chosen earlier could be the starting one, and the
        // tests that count on index 0 would fail. setPath does not affect QSettings objects that
        // already exist, so both steps come before the editor is loaded.
        QSettings(QStringLiteral("Vemora"), QStringLiteral("VErUrora")).clear();
    }

    TFrmNmPInde& open(int company)
    {
        TFrmNmPInde& f = loadAsHost(company);
        f.show();
        f.CambiarTamano(725, 469);
        f.showRecordView(true);
        f.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        return f;
    }

    // Sends Ctrl+Shift and the key to the grid, then looks the window up by its type among the
    // form's children. The form is activated again first because a dialog opened earlier may have
    // taken the activation. A missing window is reported here, but the test goes on, so callers
    // assert the pointer before using it.
    template <class Dialog>
    Dialog* press(TFrmNmPInde& f, Qt::Key key)
    {
        f.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        f.DBGrid1->setFocus();
        QTest::keyClick(f.DBGrid1, key, Qt::ControlModifier | Qt::ShiftModifier);
        QApplication::processEvents();
        Dialog* d = f.findChild<Dialog*>();
        EXPECT_NE(d, nullptr);
        EXPECT_TRUE(d && d->isVisible());
        return d;
    }

    // Types a bound into a cell of the current range and posts it, as a clerk does.
    void typeInto(TFrmNmPInde& f, const char* field, const QString& text)
    {
        TVemoraDBgrid* g = f.DBGrid1;
        const int column = g->dataModel()->columnOf(DtmNmPInde->QryNmPdind->FieldByName(QString::fromLatin1(field)));
        g->setFocus();
        g->setCurrentIndex(g->dataModel()->index(g->dataModel()->currentRow(), column));
        QTest::keyClick(g, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(g->indexWidget(g->currentIndex()));
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        // This Return ends the cell's editor; the next one goes to the grid and posts the record.
        // The events in between let the editor close first.
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        QTest::keyClick(g, Qt::Key_Return);
        QApplication::processEvents();
    }

    static QStringList texts(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
};

}   // namespace

TEST_F(RangeWindowsTest, TheCheckListsFindingsFollowsTheGridAndSelectsARange)
{
    TFrmNmPInde& f = open(2);
    auto* d = press<RangeCheckDialog>(f, Qt::Key_R);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Revisar rangos");
    const QStringList found = texts(d->list());
    // The gap comes first and the bound shared at 1 year second; the third finding is only
    // counted.
    ASSERT_EQ(found.size(), 3) << found.join('\n').toStdString();
    EXPECT_EQ(found[0], "Hueco en años 0 a 1, SMLV 10 a 999: ningún rango lo cubre.");
    EXPECT_TRUE(
        found[1].startsWith("Límite compartido en años exactamente 1, SMLV 0 a 10 entre la fila 1 (años 0 a 1"));
    EXPECT_TRUE(
        found[1].endsWith("lo toma la fila 2, por su límite inferior (límite inferior incluido, superior excluido)."));

    // A click on a finding makes its range the grid's current one.
    SClientDataSet* ranges = DtmNmPInde->QryNmPdind;
    // The grid is moved off the first row so that the click has something to change: the finding
    // names rows 1 and 2, and the first of them, index 0, must become current.
    ranges->last();
    const QRect second = d->list()->visualItemRect(d->list()->item(1));
    QTest::mouseClick(d->list()->viewport(), Qt::LeftButton, {}, second.center());
    QApplication::processEvents();
    EXPECT_EQ(ranges->currentRow(), 0);

    // The convention is a visible choice, and the next window opens with it.
    d->convention()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it.
    emit d->convention()->activated(1);
    QApplication::processEvents();
    // With both bounds included, rows 1 and 2 both take exactly 1 year, but their date rules are 1
    // and 2, so the meeting is not counted as an overlap.
    EXPECT_EQ(d->list()->count(), 3) << "different date rules meet: still no overlap";
    EXPECT_TRUE(texts(d->list())[1].contains("con ambos límites incluidos lo toman los dos"));
    d->convention()->setCurrentIndex(0);
    emit d->convention()->activated(0);

    // An edit typed in the grid shows at once: the first range now reaches
    // 10 years, over the second one's area (another date rule: no fault) and
    // no longer meets it at exactly 1 year.
    typeInto(f, "SUP_ANOS", "10");
    // The edit went to row 1 because the click on the finding had made it current; dsBrowse shows
    // that it was posted.
    ASSERT_EQ(ranges->State(), TDataSetState::dsBrowse);
    const QStringList after = texts(d->list());
    EXPECT_FALSE(after.join('\n').contains("años exactamente 1, SMLV 0 a 10")) << after.join('\n').toStdString();
    EXPECT_TRUE(after.join('\n').contains("fila 1 (años 0 a 10,")) << after.join('\n').toStdString();
}

TEST_F(RangeWindowsTest, TheRememberedConventionIsTheUsers)
{
    TFrmNmPInde& f = open(2);
    auto* d = press<RangeCheckDialog>(f, Qt::Key_R);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->convention()->currentIndex(), 0) << "lower bound included by default";
    d->convention()->setCurrentIndex(1);
    emit d->convention()->activated(1);
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    // A window of another type must open with the choice, so the choice cannot live in the closed
    // dialog.
    auto* finder = press<RangeFinderDialog>(f, Qt::Key_C);
    ASSERT_NE(finder, nullptr);
    EXPECT_EQ(finder->convention()->currentIndex(), 1);
}

TEST_F(RangeWindowsTest, TheFinderAnswersTypedValuesAndExplainsAnExactBound)
{
    TFrmNmPInde& f = open(2);
    auto* d = press<RangeFinderDialog>(f, Qt::Key_C);
    ASSERT_NE(d, nullptr);
    struct Case
    {
        const char* years;
        const char* smlv;
        QStringList expected;   // lines the answer must hold
    };
    // Half a year with 3 SMLV lies inside row 1; 1 year is the upper bound of row 1 and the lower
    // bound of row 2, so row 2 takes it; half a year with 20 SMLV lies in the gap. Both decimal
    // signs are accepted, and a word gives a request for a number instead of an answer.
    const QList<Case> cases = {
        {"0,5",
         "3",
         {"Se aplica la fila 1 (años 0 a 1, SMLV 0 a 10, tipo 1, fecha 1) (límite inferior incluido, superior excluido).",
          "Fila 1: tipo 1 «Primer año, menos de 10 SMLV»; Valide con Fecha Rango 1 del encabezado."}},
        {"1",
         "3",
         {"Exactamente 1 años es el límite superior para la fila 1 (años 0 a 1, SMLV 0 a 10, tipo 1, fecha 1) y "
          "el límite inferior para la fila 2 (años 1 a 99, SMLV 0 a 10, tipo 2, fecha 2): lo toma la fila 2, "
          "porque con límite inferior incluido, superior excluido el valor pertenece al rango que empieza en él.",
          "Fila 2: tipo 2 «Años siguientes, menos de 10 SMLV»; Valide con Fecha Rango 2 del encabezado."}},
        {"0.5", "20", {"Ningún rango se aplica (límite inferior incluido, superior excluido)."}},
        {"uno", "3", {"Escriba los años de servicio como un número (por ejemplo 1 o 2,5)."}},
    };
    for (const Case& c : cases) {
        d->years()->setFocus();
        d->years()->selectAll();
        QTest::keyClicks(d->years(), QString::fromUtf8(c.years));
        QTest::keyClick(d->years(), Qt::Key_Tab);
        d->smlv()->selectAll();
        QTest::keyClicks(d->smlv(), QString::fromUtf8(c.smlv));
        QTest::keyClick(d->smlv(), Qt::Key_Return);
        // QStringList::contains compares whole lines, so each expected text must match a line of
        // the answer exactly.
        for (const QString& line : c.expected)
            EXPECT_TRUE(d->answer().contains(line)) << c.years << " / " << c.smlv << "\n"
                                                    << d->answer().join('\n').toStdString();
    }
}

TEST_F(RangeWindowsTest, ThePictureDrawsTheTableFollowsTheGridAndExportsItsLegend)
{
    TFrmNmPInde& f = open(2);
    auto* d = press<RangeChartDialog>(f, Qt::Key_G);
    ASSERT_NE(d, nullptr);
    const RangeChartGeometry& g = d->view()->geometry();
    ASSERT_EQ(g.rangeRects.size(), 3);
    // Years on a logarithmic axis: the first year takes log 2 / log 100 of the width.
    const double firstYear = g.plot.left() + g.plot.width() * std::log(2) / std::log(100);
    // A value v stands at log(1 + v) / log(1 + max), which keeps 0 on the axis. With maxima of 99
    // years and 999 SMLV, 1 year lies at about 0.15 of the width and 10 SMLV at about 0.35 of the
    // height, measured up from the bottom because y grows downwards.
    const double tenSmlv = g.plot.bottom() - g.plot.height() * std::log(11) / std::log(1000);
    EXPECT_NEAR(g.rangeRects[0].left(), g.plot.left(), 1e-6);
    EXPECT_NEAR(g.rangeRects[0].right(), firstYear, 1e-6);
    EXPECT_NEAR(g.rangeRects[0].top(), tenSmlv, 1e-6);
    EXPECT_NEAR(g.rangeRects[1].left(), firstYear, 1e-6);
    EXPECT_NEAR(g.rangeRects[2].right(), g.plot.right(), 1e-6);
    EXPECT_NEAR(g.rangeRects[2].top(), g.plot.top(), 1e-6);
    ASSERT_EQ(g.gapRects.size(), 1);
    EXPECT_EQ(g.gapRects[0], QRectF(QPointF(g.plot.left(), g.plot.top()), QPointF(firstYear, tenSmlv)));
    EXPECT_TRUE(g.overlapRects.isEmpty());
    QStringList legend;
    for (const auto& e : g.legend)
        legend << e.text;
    // The legend lists the overlap entry although no overlap is drawn.
    EXPECT_EQ(legend, (QStringList{"1 Primer año, menos de 10 SMLV", "2 Años siguientes, menos de 10 SMLV",
                                   "3 Primer año, 10 SMLV o más", "Hueco: ningún rango lo cubre",
                                   "Traslape en una regla de fecha"}));

    // The first range typed up to 99 years covers the third's area in
    // another date rule (no overlap) and leaves the gap where it was.
    typeInto(f, "SUP_SMLV", "999");
    // The first range now runs from 0 to 999 SMLV, so its rectangle reaches the top of the plot
    // and fills what was the gap over the first year.
    const RangeChartGeometry& after = d->view()->geometry();
    EXPECT_NEAR(after.rangeRects[0].top(), after.plot.top(), 1e-6);
    EXPECT_TRUE(after.gapRects.isEmpty());

    // Exported as PNG through the report engine: the legend's swatches carry the types' colours.
    TestDir out;
    const vreport::PreparedReport report = rangeChartReport(d->view()->input());
    EXPECT_TRUE(report.pageText(0).contains("3 Primer año, 10 SMLV o más"));
    vreport::PngExportFilter().write(report, out.file("rangos.png"), {});
    QImage image(out.file("rangos.png"));
    ASSERT_FALSE(image.isNull());
    const RangeChartGeometry printed = layoutRangeChart(d->view()->input(), report.pages[0].size);
    // The layout is in points, 72 to the inch, and the picture has 150 pixels to the inch: a
    // centre at 72 points is looked up at pixel 150. The swatch's centre is read to stay clear of
    // its edges.
    const double scale = 150 / 72.0;
    for (int i = 0; i < 3; ++i) {
        const QPoint centre = (printed.legend[i].swatch.center() * scale).toPoint();
        EXPECT_EQ(image.pixelColor(centre), printed.legend[i].colour) << printed.legend[i].text.toStdString();
        EXPECT_EQ(printed.legend[i].colour, rangeTypeColour(i));
    }
}
