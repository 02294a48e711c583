#include "DataSetFixture.h"
#include "DataSetModel.h"
#include "RecordedMessages.h"
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTableView>

class DataSetModelTest : public DataSetTest
{
protected:
    void SetUp() override
    {
        // The base must run first, because ranges() needs the connection it makes.
        DataSetTest::SetUp();
        ds = ranges();
        // Hiding two of the eleven fields leaves the nine columns the tests count on.
        ds->FieldByName("ACT_USUA")->setVisible(false);
        ds->FieldByName("ACT_HORA")->setVisible(false);
        // The chain is joined before the open, so the model learns of the rows through the
        // dataset's own notices.
        source.setDataSet(ds.get());
        model.setDataSource(&source);
        ds->open();
    }

    // Members are destroyed in reverse order, so the model goes before the source and the source
    // before the dataset.
    std::unique_ptr<SClientDataSet> ds;
    SDataSource source;
    DataSetModel model;
};

TEST_F(DataSetModelTest, ColumnsAreTheVisibleFieldsWithTheirLabelsAndAlignment)
{
    // In fatal mode the tester aborts the run when the model breaks the item model contract, also
    // on later changes.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.columnCount(), 9);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "ACT_ESTA");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Año Inicial");
    const int fech = model.columnOf(ds->FieldByName("RAN_FECH"));
    const int anos = model.columnOf(ds->FieldByName("INF_ANOS"));
    // The role can also carry vertical flags, so the mask keeps just the horizontal part for the
    // comparison.
    EXPECT_EQ(model.index(0, fech).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
    EXPECT_EQ(model.index(0, anos).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_EQ(model.index(1, anos).data().toString(), "1");

    model.setColumns({"COD_RANG", "DtfNmbRang", "ACT_USUA"});   // a grid's own list shows hidden fields too
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Nombre Rango Indemnización");
    // Column 2 is now ACT_USUA, hidden in SetUp, and its text comes from the seed.
    EXPECT_EQ(model.index(2, 2).data().toString(), "ADM");
    // Column 1 is the calculated name, which a user must not be able to edit.
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(DataSetModelTest, ReadingRowsLeavesTheCursorAndTheCurrentRowFollowsBothWays)
{
    QSignalSpy current(&model, &DataSetModel::currentRowChanged);
    int scrolls = 0;
    // The dataset is already open, so the scroll that opening causes is not counted.
    ds->AfterScroll = [&](SClientDataSet&) { ++scrolls; };
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            model.index(r, c).data();
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(ds->recNo(), 1);

    // This goes from record 1 to record 3, which is model row 2, and is the first of the two
    // scrolls counted below.
    ds->last();
    EXPECT_EQ(model.currentRow(), 2);
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current.at(0).at(0).toInt(), 2);
    model.setCurrentRow(0);
    EXPECT_EQ(ds->recNo(), 1);
    EXPECT_EQ(scrolls, 2);
    model.setCurrentRow(0);   // the same row is no scroll
    EXPECT_EQ(scrolls, 2);
}

TEST_F(DataSetModelTest, EditsGoThroughTheDataset)
{
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int fech = model.columnOf(ds->FieldByName("RAN_FECH"));
    int edits = 0;
    ds->AfterEdit = [&](SClientDataSet&) { ++edits; };
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(model.setData(model.index(1, fech), "3"));
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
    EXPECT_EQ(ds->recNo(), 2);
    EXPECT_EQ(model.index(1, fech).data().toString(), "3");
    EXPECT_GE(changed.count(), 1);
    {
        // A refused text is reported, naming the field, and answered false:
        // no error travels into the view that asked.
        RecordedMessages messages;
        EXPECT_FALSE(model.setData(model.index(1, fech), "x"));
        EXPECT_EQ(messages.shown, QStringList{"Rango Fecha: 'x' no es un valor entero válido."});
        EXPECT_EQ(model.index(1, fech).data().toString(), "3");
    }

    // Moving to another row posts the edit, as a grid does.
    model.setCurrentRow(0);
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(model.index(1, fech).data().toString(), "3");

    ds->insert();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.currentRow(), 0);
    EXPECT_EQ(model.index(0, fech).data().toString(), "");
    EXPECT_EQ(model.index(1, model.columnOf(ds->FieldByName("COD_RANG"))).data().toString(), "1");
    ds->cancel();
    EXPECT_EQ(model.rowCount(), 3);
    ds->deleteRecord();
    EXPECT_EQ(model.rowCount(), 2);
    ds->close();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(DataSetModelTest, AViewShowsTheRowsOffscreen)
{
    QTableView view;
    view.setModel(&model);
    view.resize(600, 200);
    view.show();
    EXPECT_EQ(view.model()->rowCount(), 3);
    // The resize and the event processing let the view lay itself out and read cells, which must
    // not move the dataset's cursor.
    view.resize(700, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(ds->recNo(), 1);
}

TEST_F(DataSetModelTest, CalculatedColumnsRepaintWhenTheListTheyReadChanges)
{
    auto names = types();
    names->open();
    // Locate moves the cursor of the list, not that of the ranges. The name is trimmed because the
    // field has fixed length, and a code that is not found leaves the name blank.
    ds->OnCalcFields = [&](SClientDataSet& d) {
        TField* cod = d.FieldByName("COD_RANG");
        if (!cod->IsNull() && names->Locate("cod_tind", {cod->AsInteger()}))
            d.FieldByName("DtfNmbRang")->setAsString(names->FieldByName("nom_tind")->AsString().trimmed());
    };
    const int col = model.columnOf(ds->FieldByName("DtfNmbRang"));
    ASSERT_GE(col, 0);
    // The dataset was opened before the handler existed, so the name cannot be left over from the
    // open.
    EXPECT_EQ(model.index(1, col).data().toString(), "Terminación anticipada");

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Company 2 has no types, so after the reopening no code can be found. Close and open together
    // must give a single change signal.
    names->close();
    names->ParamByName("P_COD_EMPR")->setAsInteger(2);
    names->open();
    ASSERT_EQ(changed.count(), 1);
    const QModelIndex from = changed.at(0).at(0).value<QModelIndex>();
    const QModelIndex to = changed.at(0).at(1).value<QModelIndex>();
    // The signal must span every row, since any of them may take its name from the list.
    EXPECT_EQ(from.row(), 0);
    EXPECT_EQ(to.row(), model.rowCount() - 1);
    EXPECT_TRUE(from.column() <= col && col <= to.column());
    EXPECT_EQ(model.index(1, col).data().toString(), "");
    EXPECT_EQ(model.index(0, col).data().toString(), "");
}

// Rows fetched a part at a time come in as a view scrolls, a move goes past
// them or the dataset goes to its last row, and are the rows a whole fetch
// gives, in the same order.
TEST_F(DataSetModelTest, RowsFetchedInPartsArriveAsTheyAreReached)
{
    // Fetched whole, the rows serve as the reference, each as a text of INF_ANOS and COD_RANG,
    // such as 1/2 for the second range.
    std::vector<QString> whole;
    for (int r = 0; r < model.rowCount(); ++r)
        whole.push_back(ds->textAt(r, ds->FieldByName("INF_ANOS")->Index()) + "/"
                        + ds->textAt(r, ds->FieldByName("COD_RANG")->Index()));
    ASSERT_EQ(whole.size(), 3u);
    // It reads by row number and covers only the rows fetched so far, without moving the cursor.
    const auto rowsNow = [&] {
        std::vector<QString> out;
        for (int r = 0; r < ds->rowCount(); ++r)
            out.push_back(ds->textAt(r, ds->FieldByName("INF_ANOS")->Index()) + "/"
                          + ds->textAt(r, ds->FieldByName("COD_RANG")->Index()));
        return out;
    };

    ds->close();
    // The packet size is set while closed, so the next open brings in one row.
    ds->setPacketRecords(1);
    ds->open();
    EXPECT_EQ(model.rowCount(), 1);
    ASSERT_TRUE(model.canFetchMore({}));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.fetchMore({});   // what a view does at its last row
    EXPECT_EQ(model.rowCount(), 2);
    ASSERT_EQ(inserted.count(), 1);
    // The second argument of rowsInserted is the first new row: 1, just after the row already
    // there.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 1);

    ds->last();   // the rest, at once
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(ds->recNo(), 3);
    EXPECT_TRUE(ds->eof());
    EXPECT_FALSE(model.canFetchMore({}));
    EXPECT_EQ(rowsNow(), whole);

    // A move past the rows in brings the next ones; Locate sees every row.
    ds->close();
    ds->open();
    EXPECT_EQ(ds->recordCount(), 1);
    // At the last fetched row, next() must fetch another one rather than report the end.
    ds->next();
    EXPECT_EQ(ds->recNo(), 2);
    EXPECT_FALSE(ds->eof());
    ds->close();
    ds->open();
    // The text before the slash is the INF_ANOS of the third row, which is not fetched yet, so
    // Locate has to bring in the rest to find it.
    ASSERT_TRUE(ds->Locate("INF_ANOS", {whole.back().section('/', 0, 0).toDouble()}));
    EXPECT_EQ(ds->recNo(), 3);
    EXPECT_EQ(rowsNow(), whole);
}

// A walk with the controls off: the dataset's events fire as always, the
// model and the data source hear nothing until the last of nested enables,
// then once, as a reset when the rows changed and as a move otherwise.
TEST_F(DataSetModelTest, ControlsOffHearNothingUntilTheLastEnableThenOnce)
{
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy current(&model, &DataSetModel::currentRowChanged);
    QList<TField*> told;   // what the data source relayed
    QObject::connect(&source, &SDataSource::dataChange, &model, [&](TField* f) { told << f; });
    int scrolls = 0, opens = 0;
    ds->AfterScroll = [&](SClientDataSet&) { ++scrolls; };
    ds->AfterOpen = [&](SClientDataSet&) { ++opens; };

    ds->disableControls();
    ds->disableControls();
    EXPECT_TRUE(ds->controlsDisabled());
    ds->last();
    ds->close();
    ds->openEmpty();   // the row set changes under the model
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(current.count(), 0);
    EXPECT_EQ(told.count(), 0);
    EXPECT_EQ(model.rowCount(), 3);   // what it last heard
    EXPECT_FALSE(model.index(1, 2).data().isValid());   // rows gone are read as empty
    ds->enableControls();
    EXPECT_TRUE(ds->controlsDisabled());
    EXPECT_EQ(resets.count(), 0);

    ds->enableControls();
    EXPECT_FALSE(ds->controlsDisabled());
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(told.count(), 1);
    ds->enableControls();   // one too many changes nothing
    EXPECT_EQ(resets.count(), 1);

    ds->close();
    ds->open();
    resets.clear();
    current.clear();
    told.clear();
    ds->disableControls();
    ds->next();
    ds->next();
    EXPECT_EQ(current.count(), 0);
    ds->enableControls();
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current.at(0).at(0).toInt(), 2);
    EXPECT_EQ(model.currentRow(), 2);
    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(told.at(0), nullptr);   // the whole record

    ds->disableControls();   // nothing missed, nothing told
    ds->enableControls();
    EXPECT_EQ(current.count(), 1);
    EXPECT_EQ(told.count(), 1);
}

// Fields made at open end with the close: a model showing them hears of it
// at once, even with the controls off, and reads no field that is gone.
TEST_F(DataSetModelTest, ControlsOffStillHearFieldsMadeAtOpenGo)
{
    auto tmp = temporary("SELECT COD_TIND, NOM_TIND FROM NM_TINDE WHERE COD_EMPR = 1 ORDER BY COD_TIND");
    SDataSource tmpSource;
    tmpSource.setDataSet(tmp.get());
    DataSetModel tmpModel;
    tmpModel.setDataSource(&tmpSource);
    tmp->open();
    ASSERT_EQ(tmpModel.columnCount(), 2);
    ASSERT_GT(tmpModel.rowCount(), 0);
    const QString first = tmpModel.index(0, 1).data().toString();

    tmp->disableControls();
    tmp->close();
    EXPECT_EQ(tmpModel.columnCount(), 0);
    EXPECT_EQ(tmpModel.rowCount(), 0);
    tmp->open();
    tmp->enableControls();
    ASSERT_EQ(tmpModel.columnCount(), 2);
    EXPECT_EQ(tmpModel.index(0, 1).data().toString(), first);
}
