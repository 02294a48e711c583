/*
 * Drives the code combo, lookup button, navigator, grid and query-by-example against the fixture's
 * in-process server. The widgets that need rows are bound either to source_ or straight to the
 * dataset that tindes() opens on its first call, so a widget bound to source_ sees no dataset
 * until a test calls tindes(). Key presses and clicks are simulated, and results are read back
 * from the widget, the dataset or a grabbed image. Modal dialogs are answered by a zero timer
 * queued before Click(), because Click() returns only after the dialog has closed.
 */
#include "LookupServerFixture.h"
#include "Exceptions.h"
#include "RecordedMessages.h"
#include "QbeCriteriaDialog.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "SDataSource.h"
#include "TVNavegador.h"
#include "TVPField.h"
#include "TVSDBQbe.h"
#include "TVemoraDBgrid.h"
#include "TVsCmbCodigo.h"
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Holds one dataset and one data source per test. tindes_ uses the connection owned by the
// fixture's form, so it has to be gone before the base TearDown destroys that form.
class LookupComponentsTest : public LookupServerFixture
{
protected:
    // Opens company 1's four types on the first call and hands back the same dataset afterwards,
    // so a test can call it repeatedly without losing the cursor or the filter. The source is
    // attached after the open, so bound widgets meet a dataset that already has its rows.
    SClientDataSet* tindes()
    {
        if (!tindes_) {
            tindes_ = std::make_unique<SClientDataSet>();
            tindes_->setProviderName("DtsPTemporal");
            tindes_->setRemoteServer(formConnection());
            // No ORDER BY: the query-by-example appends its clauses to the text.
            tindes_->setCommandText("select cod_tind, nom_tind from nm_tinde where cod_empr = 1");
            tindes_->open();
            source_.setDataSet(tindes_.get());
        }
        return tindes_.get();
    }
    void TearDown() override
    {
        // The order matters: the source lets go of the dataset before it is destroyed, and the
        // dataset goes before the base class destroys the connection it reads through.
        source_.setDataSet(nullptr);
        tindes_.reset();
        LookupServerFixture::TearDown();
    }
    std::unique_ptr<SClientDataSet> tindes_;
    SDataSource source_;
};

TEST_F(LookupComponentsTest, CodeComboKeepsCodesByPositionAndClicksOnlyForTheUser)
{
    TVsCmbCodigo combo;
    int clicks = 0;
    combo.OnClick = [&](TVsCmbCodigo&) { ++clicks; };
    combo.Codigos() << "COD_TIND"
                    << "NOM_TIND";
    combo.addItemText("Código");
    combo.addItemText("Nombre");
    // Selecting by code moves the index without running OnClick, so clicks is still 0 below. Texts
    // and codes are matched by position: index 1 is "Nombre" and gives "NOM_TIND".
    combo.setItemIndex(1);
    EXPECT_EQ(combo.codigoActual(), "NOM_TIND");
    EXPECT_EQ(combo.Items(), (QStringList{"Código", "Nombre"}));
    EXPECT_EQ(clicks, 0);
    combo.show();
    // Up moves from index 1 to 0. A move by key counts as the user's, so the handler runs once.
    QTest::keyClick(&combo, Qt::Key_Up);
    EXPECT_EQ(combo.ItemIndex(), 0);
    EXPECT_EQ(clicks, 1);
    combo.clearItems();
    // With no items the index is -1, and codigoActual() answers an empty text for it.
    EXPECT_EQ(combo.ItemIndex(), -1);
    EXPECT_EQ(combo.codigoActual(), "");
}

TEST_F(LookupComponentsTest, CodeComboReportsAFailingHandlerAndStillTellsOfThePick)
{
    TVsCmbCodigo combo;
    combo.OnClick = [](TVsCmbCodigo&) { throw Exception("La empresa 5 no existe."); };
    combo.addItemText("1 - Uno");
    combo.addItemText("5 - Cinco");
    QSignalSpy clicked(&combo, &TVsCmbCodigo::clicked);
    // Has to exist before the key press, since the handler throws during it and the text is
    // reported at once.
    RecordedMessages messages;
    combo.show();
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(messages.shown, QStringList{"La empresa 5 no existe."});
    // The exception neither undoes the pick nor stops the signal: the index stays at 1 and clicked
    // is still emitted once.
    EXPECT_EQ(combo.ItemIndex(), 1);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(LookupComponentsTest, LookupButtonTakesItsFormsConnectionUnlessGivenOne)
{
    // The connection belongs to form(), two levels above the button, so the search has to go past
    // the direct parent.
    QWidget inner(form());
    TVPField nested(&inner);
    EXPECT_EQ(nested.Conexion(), formConnection());
    SDCOMConnection own;
    nested.setConexion(&own);
    EXPECT_EQ(nested.Conexion(), &own);
    // Without a parent there is no form to search, and the answer is null rather than an error.
    TVPField alone;
    EXPECT_EQ(alone.Conexion(), nullptr);

    // Hidden buttons still run their handler when clicked by code (the grid's ellipsis does).
    int clicks = 0;
    nested.OnClick = [&](TVPField&) { ++clicks; };
    nested.hide();
    nested.click();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(nested.autoRaise());
}

TEST_F(LookupComponentsTest, NavigatorEnablesEachButtonByStateAndPosition)
{
    TVNavegador nav;
    nav.setDataSource(&source_);
    // Writes one digit per button in enum order, '1' when enabled, so that a whole state compares
    // as a single string.
    auto enabled = [&] {
        QString s;
        for (int b = 0; b < TVNavegador::ButtonCount; ++b)
            s += nav.button(TVNavegador::Button(b))->isEnabled() ? '1' : '0';
        return s;
    };
    EXPECT_EQ(enabled(), "0000000000");   // no dataset open
    SClientDataSet* ds = tindes();
    //                    F P N L I D E P C R
    EXPECT_EQ(enabled(), "0011111001");
    // From row 1 of 4 to row 2: first and prior become enabled, and next and last stay so because
    // rows remain below.
    nav.BtnClick(TVNavegador::nbNext);
    EXPECT_EQ(ds->recNo(), 2);
    EXPECT_EQ(enabled(), "1111111001");
    // On row 4 of 4 next and last go off, while insert, delete and edit do not depend on the
    // position.
    nav.BtnClick(TVNavegador::nbLast);
    EXPECT_EQ(ds->recNo(), tindeCount());
    EXPECT_EQ(enabled(), "1100111001");
    // While editing, only post and cancel are enabled. Moving, deleting and refreshing wait until
    // one of them ends the edit.
    nav.BtnClick(TVNavegador::nbEdit);
    EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
    EXPECT_EQ(enabled(), "0000000110");
    nav.BtnClick(TVNavegador::nbCancel);
    EXPECT_EQ(enabled(), "1100111001");

    // Posting asks the controls for their pending text once.
    QSignalSpy asked(&source_, &SDataSource::updateData);
    // No field is changed between edit and post, yet the controls are still asked and the dataset
    // returns to browsing.
    nav.BtnClick(TVNavegador::nbEdit);
    nav.BtnClick(TVNavegador::nbPost);
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);

    // Deleting asks first; answering no keeps the row.
    setMessageSink([](const MessageRequest&) { return MsgButton::No; });
    nav.BtnClick(TVNavegador::nbDelete);
    EXPECT_EQ(ds->recordCount(), tindeCount());
}

TEST_F(LookupComponentsTest, NavigatorShowsTheChosenButtonsWithTheirHints)
{
    TVNavegador nav;
    nav.resize(268, 28);
    nav.setVisibleButtons({TVNavegador::nbFirst, TVNavegador::nbPrior, TVNavegador::nbNext, TVNavegador::nbLast});
    nav.setFlat(true);
    EXPECT_EQ(nav.VisibleButtons().size(), 4);
    // isHidden() tells whether the button itself was hidden. isVisible() would be false for every
    // button here, because the navigator is not shown.
    EXPECT_TRUE(nav.button(TVNavegador::nbInsert)->isHidden());
    // The visible buttons fill the whole width. QRect::right() is left + width - 1, so the last
    // pixel of a 268 wide bar is 267.
    EXPECT_EQ(nav.button(TVNavegador::nbLast)->geometry().right(), 267);
    EXPECT_TRUE(nav.button(TVNavegador::nbFirst)->autoRaise());
    EXPECT_EQ(nav.button(TVNavegador::nbFirst)->toolTip(), "Primer registro");
    // Hints go by button position. An empty entry keeps the default text, so button 0 still says
    // "Primer registro" while button 1 takes "Atrás".
    nav.setHints({"", "Atrás"});
    EXPECT_EQ(nav.button(TVNavegador::nbFirst)->toolTip(), "Primer registro");
    EXPECT_EQ(nav.button(TVNavegador::nbPrior)->toolTip(), "Atrás");
}

TEST_F(LookupComponentsTest, GridPaintsAlternatingRowsTheCurrentRowTintedAndItsCellInTheFocusColour)
{
    TVemoraDBgrid grid;
    grid.resize(400, 200);
    grid.setDataSource(&source_);
    tindes();
    grid.setColorFilaA(QColor(255, 255, 255));
    grid.setColorFilaB(QColor(255, 255, 200));
    grid.setColorFoco(QColor(0, 0, 160));
    grid.show();
    // Record numbers start at 1 and model rows at 0, so record 3 is row 2 in the checks below.
    tindes()->setRecNo(3);
    // Lets pending events, such as those following the move, be handled before the picture is
    // taken.
    QApplication::processEvents();
    const QImage shot = grid.viewport()->grab().toImage();
    // Reads one pixel of column 1, three in from its right edge at mid height. The edge is clamped
    // to the image because the column may be wider than the viewport: a cell ending at 450 in an
    // image 380 wide is read at 376.
    auto colourOfRow = [&](int row) {
        const QRect r = grid.visualRect(grid.model()->index(row, 1));
        return QColor(shot.pixel(qMin(r.right(), shot.width() - 1) - 3, r.center().y()));
    };
    // Even rows take colour A and odd rows colour B, counted from 0: row 0 is white, rows 1 and 3
    // are yellowish.
    EXPECT_EQ(colourOfRow(0), QColor(255, 255, 255));
    EXPECT_EQ(colourOfRow(1), QColor(255, 255, 200));
    EXPECT_EQ(colourOfRow(3), QColor(255, 255, 200));
    // The current row in a light shade of the focus colour, its current
    // cell in the focus colour itself.
    const QColor tint = colourOfRow(2);
    // Row 2 is even and would be white if it were not current. The exact shade is left open: it
    // must be lighter than the focus colour and more blue than red.
    EXPECT_NE(tint, QColor(255, 255, 255));
    EXPECT_GT(tint.lightness(), QColor(0, 0, 160).lightness());
    EXPECT_GT(tint.blue(), tint.red());
    const QRect cell = grid.visualRect(grid.currentIndex());
    ASSERT_EQ(grid.currentIndex().row(), 2);
    EXPECT_EQ(QColor(shot.pixel(cell.center().x(), cell.center().y() - 3)), QColor(0, 0, 160));

    // Columns are as wide as their field's text, as far as the grid allows.
    const int longest = grid.fontMetrics().horizontalAdvance("INDEMNIZACION LEGAL");
    EXPECT_GE(grid.columnWidth(1), longest);
    // The upper limit is the larger of the viewport's width and twice the heading's size, so a
    // long text cannot widen the column without end.
    EXPECT_LE(grid.columnWidth(1), qMax(grid.viewport()->width(), 2 * grid.horizontalHeader()->sectionSizeHint(1)));
    EXPECT_GE(grid.columnWidth(0), grid.horizontalHeader()->sectionSizeHint(0));
}

TEST_F(LookupComponentsTest, GridColumnsGetTheirEllipsisOrPickListAndNoEditorWhenEditingIsOff)
{
    TVemoraDBgrid grid;
    grid.resize(400, 200);
    grid.setDataSource(&source_);
    tindes();
    // The first column has the ellipsis flag set and no list, the second has a pick list and no
    // ellipsis. The widths given here replace those measured from the text, as the check for 200
    // shows.
    grid.setColumns({{"cod_tind", 50, true, {}}, {"nom_tind", 200, false, {"A", "B"}}});
    grid.show();
    int ellipsis = 0;
    grid.OnEditButtonClick = [&](TVemoraDBgrid&) { ++ellipsis; };

    grid.setCurrentIndex(grid.model()->index(0, 0));
    grid.edit(grid.currentIndex());
    // The ellipsis exists once the cell is being edited, as a child of the viewport, so edit() has
    // to come before the search.
    auto* button = grid.viewport()->findChild<QToolButton*>("ellipsis");
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(ellipsis, 1);
    EXPECT_EQ(grid.columnWidth(1), 200);

    grid.setCurrentIndex(grid.model()->index(0, 1));
    grid.edit(grid.currentIndex());
    auto* pick = grid.viewport()->findChild<QComboBox*>();
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->count(), 2);

    TVemoraDBgrid readOnly;
    readOnly.setDataSource(&source_);
    readOnly.setEditing(false);
    readOnly.show();
    readOnly.setCurrentIndex(readOnly.model()->index(0, 0));
    // The editor is asked for explicitly, so this checks that setEditing(false) refuses it even
    // when code requests it.
    readOnly.edit(readOnly.currentIndex());
    EXPECT_EQ(readOnly.viewport()->findChild<QLineEdit*>(), nullptr);
}

TEST_F(LookupComponentsTest, QueryByExampleReplacesOrRefinesTheClause)
{
    SClientDataSet* ds = tindes();
    TVSDBQbe qbe;
    qbe.SetDataset(ds);
    // Tag 1 goes with a query that already has a WHERE, so clauses starting with AND can be
    // appended to it.
    qbe.setTag(1);
    qbe.setReemplazarFiltro(true);
    // Takes the dataset's present text as the base that later clauses are added to.
    qbe.Inicializar(false);
    const QString base = ds->CommandText();
    qbe.Vquery(" AND cod_tind > 2");
    EXPECT_EQ(ds->recordCount(), 2);
    // Replaces the previous clause: code 1 alone remains. Had both been kept, > 2 and < 2 together
    // would match nothing.
    qbe.Vquery(" AND cod_tind < 2");
    EXPECT_EQ(ds->recordCount(), 1);
    // An empty clause brings back the base text exactly, and with it the four rows.
    qbe.Vquery("");
    EXPECT_EQ(ds->recordCount(), tindeCount());
    EXPECT_EQ(ds->CommandText(), base);

    qbe.setReemplazarFiltro(false);
    qbe.Vquery(" AND cod_tind > 1");
    // Now the clauses add up: > 1 and < 4 leave codes 2 and 3. The second alone would leave three
    // rows.
    qbe.Vquery(" AND cod_tind < 4");
    EXPECT_EQ(ds->recordCount(), 2);
    EXPECT_TRUE(ds->active());
}

TEST_F(LookupComponentsTest, CriteriaDialogOffersTheFieldsLessTheExcludedAndCancelRunsNothing)
{
    SClientDataSet* ds = tindes();
    TVSDBQbe qbe;
    qbe.SetDataset(ds);
    qbe.ExcluirCampos() << "NOM_TIND";
    qbe.setTag(1);
    qbe.setReemplazarFiltro(true);
    qbe.Inicializar(false);
    QStringList offered;
    QString focused;
    int opens = 0;
    ds->AfterOpen = [&](SClientDataSet&) { ++opens; };
    // Fires inside the dialog's own event loop, while Click() is waiting. Queued after Click(), it
    // would come too late to close the dialog.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QbeCriteriaDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        offered = dlg->fieldNames();
        // The first value box takes the typing.
        focused = dlg->focusWidget() ? dlg->focusWidget()->objectName() : QString();
        dlg->reject();
    });
    qbe.Click();
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered.first().toUpper(), "COD_TIND");
    EXPECT_EQ(focused.toUpper(), "VALOR_COD_TIND");
    EXPECT_EQ(opens, 0);

    // Accepted criteria are kept for the next entry.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QbeCriteriaDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->setCriterion("COD_TIND", QbeOperator::MayorIgual, "3");
        dlg->accept();
    });
    // Accepting reopens the dataset once, with codes 3 and 4 left by the criterion >= 3.
    qbe.Click();
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(ds->recordCount(), 2);
    ASSERT_EQ(qbe.criterios().size(), 1);
    EXPECT_EQ(qbe.criterios().first().value, "3");
    // The dataset lives until TearDown, but the handler refers to the local counter opens, so it
    // is removed before that goes out of scope.
    ds->AfterOpen = nullptr;
}

TEST_F(LookupComponentsTest, RefiningCriteriaOfAnUnfilteredQueryWriteOneWhere)
{
    SClientDataSet ds;
    ds.setProviderName("DtsPTemporal");
    ds.setRemoteServer(formConnection());
    ds.setCommandText("select cod_tind, nom_tind from nm_tinde");
    ds.open();
    TVSDBQbe qbe;   // Tag 0: the query has no WHERE; each entry refines the last
    qbe.SetDataset(&ds);
    // Enters one criterion as a user would. The answer is queued first and Click() then runs the
    // dialog until it is accepted, so the new rows are there when enter() returns.
    const auto enter = [&](QbeOperator op, const QString& value) {
        QTimer::singleShot(0, [&, op, value] {
            auto* dlg = qobject_cast<QbeCriteriaDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            dlg->setCriterion("COD_TIND", op, value);
            dlg->accept();
        });
        qbe.Click();
    };
    // Codes 2, 3 and 4 remain. Company 2's single row has code 1, so it drops out here too.
    enter(QbeOperator::MayorIgual, "2");
    EXPECT_EQ(ds.recordCount(), 3);
    // Refines to codes 2 and 3. The first entry had to write the WHERE itself, and this one has to
    // join it.
    enter(QbeOperator::MenorIgual, "3");
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.CommandText().count("WHERE", Qt::CaseInsensitive), 1);

    // Taking the text as a new base keeps knowing that it filters.
    qbe.Inicializar(false);
    // Tag is still 0 although the base text now has a WHERE. Relying on Tag alone would write a
    // second one; instead code 3 is left, under a single WHERE.
    enter(QbeOperator::Distinto, "2");
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.CommandText().count("WHERE", Qt::CaseInsensitive), 1);
}

TEST_F(LookupComponentsTest, CriteriaDialogLeavesOutCalculatedFields)
{
    SClientDataSet ds;
    ds.setProviderName("DtsPTemporal");
    ds.setRemoteServer(formConnection());
    ds.setCommandText("select cod_tind, nom_tind from nm_tinde where cod_empr = 1");
    new TField(&ds, "COD_TIND", FieldType::Int32);
    new TField(&ds, "NOM_TIND", FieldType::String, 40);
    // Filled by OnCalcFields with the first ten characters of the name, "INDEMNIZAC" for code 1.
    // It is no column of the server's query, so a criterion on it could not be put in the SQL.
    new TField(&ds, "NOM_CORTO", FieldType::String, 10, TFieldKind::Calculated);
    ds.OnCalcFields = [](SClientDataSet& d) {
        d.FieldByName("NOM_CORTO")->setAsString(d.FieldByName("NOM_TIND")->AsString().left(10));
    };
    ds.open();
    // The dialog is built but not run; its list of fields is ready after construction.
    const QbeCriteriaDialog dialog(&ds, {}, {});
    EXPECT_EQ(dialog.fieldNames(), (QStringList{"COD_TIND", "NOM_TIND"}));
}

}   // namespace
