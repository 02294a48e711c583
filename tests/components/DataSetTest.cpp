/*
 * Exercises SClientDataSet against the fixture's in-process server: the order of its events, its
 * states and cursor, posts and refusals, fields, parameters, the data source's relays and the
 * connection itself. A test typically takes a dataset from ranges(), opens it, changes the current
 * record and compares what the dataset then shows. Posts and deletes go to the store at once, so a
 * second dataset opened afterwards shows what was really stored. The event table works through the
 * fixture's shared events list, which has to be emptied between cases.
 */
#include "DataSetFixture.h"
#include "SDataSource.h"
#include <QSignalSpy>
#include <functional>

using namespace appserver;

namespace {

// Puts one blank between names and none at the ends, so the result can be compared whole with a
// case's expected text. No events give an empty text, which is what the refused refresh expects.
std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& e : v)
        s += (s.empty() ? "" : " ") + e;
    return s;
}

}   // namespace

// One row of the event table. The callback gets a dataset whose recorders are already installed,
// and the expected text holds the names in firing order, so a missing, extra or swapped event
// fails the case.
struct EventCase
{
    const char* name;
    // When true, the dataset is opened before recording starts, which keeps the events of that
    // opening out of the expected text.
    bool openFirst;
    std::function<void(SClientDataSet&)> run;
    const char* events;
};

TEST_F(DataSetTest, OperationsFireTheirEventsInOrder)
{
    const EventCase cases[] = {
        {"open not empty", false, [](SClientDataSet& ds) { ds.open(); }, "BeforeOpen AfterOpen AfterScroll"},
        {"open empty", false,
         [](SClientDataSet& ds) {
             // Company 2 has no ranges, so there is no record to arrive at and AfterScroll is not
             // expected.
             ds.ParamByName("P_COD_EMPR")->setAsInteger(2);
             ds.open();
         },
         "BeforeOpen AfterOpen"},
        {"close", true, [](SClientDataSet& ds) { ds.close(); }, "BeforeClose AfterClose"},
        {"refresh", true, [](SClientDataSet& ds) { ds.refresh(); },
         "BeforeClose AfterClose BeforeOpen AfterOpen AfterScroll"},
        {"refresh refused by the server", true,
         [](SClientDataSet& ds) {
             // Not even BeforeClose is expected here: the refusal has to surface before the
             // dataset starts to close, or the rows shown would be lost.
             ds.ParamByName("P_COD_EMPR")->setAsInteger(77);
             EXPECT_THROW(ds.refresh(), Exception);
         },
         ""},
        {"insert", true, [](SClientDataSet& ds) { ds.insert(); },
         "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll"},
        {"append", true, [](SClientDataSet& ds) { ds.append(); },
         "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll"},
        {"edit", true, [](SClientDataSet& ds) { ds.edit(); }, "BeforeEdit AfterEdit"},
        {"post an edit", true,
         [](SClientDataSet& ds) {
             ds.edit();
             ds.FieldByName("RAN_FECH")->setAsInteger(3);
             ds.post();
         },
         "BeforeEdit AfterEdit BeforePost AfterPost"},
        {"post an insert", true,
         [](SClientDataSet& ds) {
             ds.insert();
             fillNewRange(ds);
             ds.post();
         },
         "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll BeforePost AfterPost"},
        {"cancel an insert", true,
         [](SClientDataSet& ds) {
             // Dropping the new row moves the cursor, so a scroll pair is interleaved with the
             // cancel pair. Cancelling an edit stays on its row and has none.
             ds.insert();
             ds.cancel();
         },
         "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll BeforeCancel BeforeScroll AfterCancel "
         "AfterScroll"},
        {"cancel an edit", true,
         [](SClientDataSet& ds) {
             ds.edit();
             ds.cancel();
         },
         "BeforeEdit AfterEdit BeforeCancel AfterCancel"},
        {"delete", true, [](SClientDataSet& ds) { ds.deleteRecord(); },
         "BeforeDelete BeforeScroll AfterDelete AfterScroll"},
        {"delete refused in before-delete", true,
         [](SClientDataSet& ds) {
             // The recorder is copied before it is replaced, because the new handler still has to
             // call it. Calling ds.BeforeDelete from inside would call the new handler again
             // without end. The throw stops the delete before any scroll or AfterDelete.
             auto logged = ds.BeforeDelete;
             ds.BeforeDelete = [logged](SClientDataSet& d) {
                 logged(d);
                 throw Exception("no se borra");
             };
             EXPECT_THROW(ds.deleteRecord(), Exception);
         },
         "BeforeDelete"},
        {"next", true, [](SClientDataSet& ds) { ds.next(); }, "BeforeScroll AfterScroll"},
        {"locate not found", true, [](SClientDataSet& ds) { EXPECT_FALSE(ds.Locate("COD_RANG", {77})); },
         "BeforeScroll"},
        {"moving posts a pending edit", true,
         [](SClientDataSet& ds) {
             // The pending edit is posted in full before the move begins, so AfterPost comes ahead
             // of BeforeScroll.
             ds.edit();
             ds.FieldByName("RAN_FECH")->setAsInteger(3);
             ds.next();
         },
         "BeforeEdit AfterEdit BeforePost AfterPost BeforeScroll AfterScroll"},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases post or delete, so each gets its own store, and the dataset is made after it
        // in order to read the new one.
        freshStore();
        auto ds = ranges();
        if (c.openFirst)
            ds->open();
        recordEvents(*ds);
        // The list is shared by the cases and still holds the names left by the previous one.
        events.clear();
        c.run(*ds);
        EXPECT_EQ(joined(events), c.events);
    }
}

// A refresh the server cannot answer leaves the rows on screen where they
// were, open, and the next one reads them again.
TEST_F(DataSetTest, ARefusedRefreshKeepsTheRowsShown)
{
    auto ds = ranges();
    ds->open();
    // Leaves the first record, so that recNo 2 after the refusal tells a kept cursor from one put
    // back at the start.
    ds->next();
    ASSERT_EQ(ds->recordCount(), 3);
    ds->ParamByName("P_COD_EMPR")->setAsInteger(77);   // a company not granted
    EXPECT_THROW(ds->refresh(), Exception);
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_EQ(ds->recNo(), 2);

    ds->ParamByName("P_COD_EMPR")->setAsInteger(2);   // granted, no ranges
    ds->refresh();
    EXPECT_EQ(ds->recordCount(), 0);
}

TEST_F(DataSetTest, StatesAndNavigation)
{
    auto ds = ranges();
    EXPECT_EQ(ds->State(), TDataSetState::dsInactive);
    ds->open();
    EXPECT_EQ(int(ds->State()), 1);
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_TRUE(ds->bof());
    EXPECT_FALSE(ds->eof());
    EXPECT_EQ(ds->recNo(), 1);
    ds->next();
    ds->next();
    EXPECT_EQ(ds->recNo(), 3);
    EXPECT_FALSE(ds->eof());
    // Record 3 is already the last: this call cannot move, and that failed move is what turns eof
    // true.
    ds->next();
    EXPECT_TRUE(ds->eof());
    EXPECT_EQ(ds->recNo(), 3);
    // From record 3 there are two records to go back, so the move stops at record 1 and returns
    // the -2 it made, not the -5 asked for.
    EXPECT_EQ(ds->moveBy(-5), -2);
    EXPECT_TRUE(ds->bof());
    ds->last();
    EXPECT_EQ(ds->FieldByName("COD_RANG")->AsInteger(), 9);
    ds->edit();
    EXPECT_EQ(int(ds->State()), 2);
    ds->cancel();
    ds->insert();
    EXPECT_EQ(int(ds->State()), 3);
    // The row count includes the new row before it is posted. The current row counts from 0:
    // inserting at record 3 gives the new row index 2 and pushes the old one to index 3.
    EXPECT_EQ(ds->rowCount(), 4);
    EXPECT_EQ(ds->currentRow(), 2);   // a new record goes before the current one
    ds->cancel();
    EXPECT_EQ(ds->FieldByName("COD_RANG")->AsInteger(), 9);

    // Walking to the end in the usual loop visits every row once.
    int visited = 0;
    // Relies on eof staying false on the last record until next() fails to move. Were it true on
    // arrival, the body would run 2 times instead of 3.
    for (ds->first(); !ds->eof(); ds->next())
        ++visited;
    EXPECT_EQ(visited, 3);
}

TEST_F(DataSetTest, PostedChangesReachTheProviderAtOnce)
{
    auto ds = ranges();
    ds->open();
    ds->append();
    fillNewRange(*ds);
    ds->post();
    EXPECT_EQ(ds->recNo(), 4);
    ds->first();
    ds->edit();
    ds->FieldByName("RAN_FECH")->setAsInteger(3);
    ds->post();
    ds->next();
    // Removes the second record, the one with code 2, which the second dataset must not find.
    // Three fetched, one appended and one deleted leave 3.
    ds->deleteRecord();
    EXPECT_EQ(ds->recordCount(), 3);

    auto again = ranges();
    again->open();
    ASSERT_EQ(again->recordCount(), 3);
    EXPECT_EQ(again->FieldByName("RAN_FECH")->AsInteger(), 3);
    // 20 is the default starting year of fillNewRange, so this finds the appended range.
    EXPECT_TRUE(again->Locate("INF_ANOS", {20.0}));
    EXPECT_EQ(again->FieldByName("ACT_USUA")->AsString(), "PRUEBA");
    EXPECT_FALSE(again->Locate("COD_RANG", {2}));
}

TEST_F(DataSetTest, RequiredFieldsAreCheckedAfterBeforePost)
{
    auto ds = ranges();
    ds->open();
    ds->insert();
    fillNewRange(*ds);
    ds->FieldByName("ACT_USUA")->Clear();
    // A before-post handler that fills a required field satisfies the check.
    ds->BeforePost = [](SClientDataSet& d) { d.FieldByName("ACT_USUA")->setAsString("REGLA"); };
    ds->post();
    EXPECT_EQ(ds->FieldByName("ACT_USUA")->AsString(), "PRUEBA");   // stored as the session's user

    bool beforePostRan = false;
    ds->BeforePost = [&](SClientDataSet&) { beforePostRan = true; };
    ds->insert();
    // Starts at 40 because the range from 20 was posted just above and its key is taken.
    fillNewRange(*ds, 40);
    ds->FieldByName("INF_SMLV")->setAsString("");   // an empty text clears the value
    EXPECT_THROW_TEXT(ds->post(), "El campo 'SMLV Inicial' debe tener un valor.");
    EXPECT_TRUE(beforePostRan);
    // The failed check leaves the insert open, so the same record can be corrected and posted
    // again.
    EXPECT_EQ(ds->State(), TDataSetState::dsInsert);
    ds->FieldByName("COD_EMPR")->Clear();   // no label: the name is shown
    // Filled again so that COD_EMPR is the required field left empty and the one the message
    // names.
    ds->FieldByName("INF_SMLV")->setAsFloat(1);
    EXPECT_THROW_TEXT(ds->post(), "El campo 'COD_EMPR' debe tener un valor.");
}

TEST_F(DataSetTest, ARefusedPostKeepsTheUsersValues)
{
    auto ds = ranges();
    ds->open();
    ds->insert();
    fillNewRange(*ds, 0);
    ds->FieldByName("SUP_ANOS")->setAsFloat(1);   // the key of the first range
    ds->FieldByName("RAN_FECH")->setAsInteger(2);
    // Caught by hand because just the beginning of the message is compared.
    try {
        ds->post();
        FAIL() << "a duplicate key was accepted";
    } catch (const AppServerError& e) {
        EXPECT_TRUE(e.message().startsWith("Ya existe un rango con ")) << e.message().toStdString();
    }
    EXPECT_EQ(ds->State(), TDataSetState::dsInsert);
    EXPECT_EQ(ds->FieldByName("RAN_FECH")->AsInteger(), 2);
    EXPECT_EQ(ds->FieldByName("ACT_USUA")->AsString(), "PRUEBA");
    // The record count leaves out the pending insert, unlike rowCount(), so it stays at 3 until
    // the post succeeds.
    EXPECT_EQ(ds->recordCount(), 3);
    // The key becomes 0 to 2 years, which no longer repeats the first range, and the same pending
    // record is accepted.
    ds->FieldByName("SUP_ANOS")->setAsFloat(2);
    ds->post();
    EXPECT_EQ(ds->recordCount(), 4);
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
}

TEST_F(DataSetTest, ARefusedDeleteOrEditLeavesTheRecord)
{
    auto mine = ranges();
    mine->open();
    // Someone else changes the first range meanwhile.
    auto otherConn = otherConnection();
    auto theirs = ranges();
    // Set before opening so that the changes come from the other user's session. The connection is
    // declared before the dataset, so it is destroyed after it.
    theirs->setRemoteServer(otherConn.get());
    theirs->open();
    theirs->edit();
    theirs->FieldByName("RAN_FECH")->setAsInteger(3);
    theirs->FieldByName("ACT_USUA")->setAsString("OTRO");
    theirs->post();
    theirs->next();
    theirs->deleteRecord();

    // The rows here were fetched before the other user's changes, so record 2 is still shown
    // although the store no longer has it.
    mine->next();
    EXPECT_THROW_TEXT(mine->deleteRecord(), "El registro fue modificado o eliminado por otro usuario.");
    EXPECT_EQ(mine->recordCount(), 3);
    EXPECT_EQ(mine->recNo(), 2);
    EXPECT_EQ(mine->FieldByName("COD_RANG")->AsInteger(), 2);

    // An edit of the row the other user changed: refused, the edit stays open.
    mine->first();
    mine->edit();
    mine->FieldByName("RAN_FECH")->setAsInteger(2);
    EXPECT_THROW_TEXT(mine->post(), "El registro fue modificado o eliminado por otro usuario.");
    EXPECT_EQ(mine->State(), TDataSetState::dsEdit);
    EXPECT_EQ(mine->FieldByName("RAN_FECH")->AsInteger(), 2);
    mine->cancel();
    // Cancelling restores the value this dataset fetched, 1, and does not read the 3 the other
    // user stored.
    EXPECT_EQ(mine->FieldByName("RAN_FECH")->AsInteger(), 1);   // as fetched
}

TEST_F(DataSetTest, ColumnsWithoutFieldsAreCarriedButNotExposed)
{
    auto ds = ranges();
    ds->open();
    // The calculated type name counts among the 11, while RMT_PDIN does not.
    EXPECT_EQ(ds->fieldCount(), 11);
    EXPECT_EQ(ds->FindField("RMT_PDIN"), nullptr);
    // Names are matched without regard to case. The error repeats the name as asked, while a field
    // found reports its own spelling.
    EXPECT_THROW_TEXT(ds->FieldByName("rmt_pdin"), "Campo 'rmt_pdin' no encontrado");
    EXPECT_EQ(ds->FieldByName("cod_rang")->FieldName(), "COD_RANG");
    ds->edit();
    ds->FieldByName("RAN_FECH")->setAsInteger(3);
    ds->post();
    // The update kept the hidden column, and a new row gets the server's number.
    auto tmp = temporary("SELECT RMT_PDIN FROM NM_PDIND WHERE COD_EMPR = 1 ORDER BY RMT_PDIN");
    tmp->open();
    EXPECT_EQ(tmp->FieldByName("RMT_PDIN")->AsInteger(), 501);
}

TEST_F(DataSetTest, APersistentFieldTheProviderLacksFailsTheOpen)
{
    auto ds = ranges();
    // The constructor attaches the field to the dataset, which makes it one of the persistent
    // fields that opening must match with a column.
    new TField(ds.get(), "NO_EXISTE", FieldType::Int16);
    try {
        ds->open();
        FAIL() << "opened without the field's column";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains("NO_EXISTE")) << e.message().toStdString();
    }
    EXPECT_FALSE(ds->active());
}

TEST_F(DataSetTest, DatasetsWithoutPersistentFieldsTakeTheProvidersColumnsOnEachOpen)
{
    auto ds = temporary("SELECT COD_TIND, NOM_TIND FROM NM_TINDE WHERE COD_EMPR = 1 ORDER BY COD_TIND");
    EXPECT_EQ(ds->fieldCount(), 0);
    ds->open();
    ASSERT_EQ(ds->fieldCount(), 2);
    EXPECT_EQ(ds->field(0)->FieldName(), "COD_TIND");
    EXPECT_EQ(ds->field(1)->AsString(), QString("Despido sin justa causa").leftJustified(40));
    // The label belongs to a field made by this opening and goes with it at the close, so the next
    // opening's NOM_TIND shows its plain name again.
    ds->field(1)->setDisplayLabel("Nombre");
    ds->close();
    EXPECT_EQ(ds->fieldCount(), 0);
    ds->setCommandText("SELECT NOM_TIND FROM NM_TINDE WHERE COD_EMPR = 1");
    ds->open();
    ASSERT_EQ(ds->fieldCount(), 1);
    EXPECT_EQ(ds->field(0)->DisplayLabel(), "NOM_TIND");
}

TEST_F(DataSetTest, CommandTextAndSqlLinesHoldTheSameText)
{
    SClientDataSet ds;
    ds.setSQL({" SELECT * FROM NM_PINDE "});
    // Each line is kept with its blanks and ended by a line break, the last one too. Splitting
    // drops that final break, so two ended lines give two entries and no empty third.
    EXPECT_EQ(ds.CommandText(), " SELECT * FROM NM_PINDE \n");
    ds.setCommandText("SELECT 1\nFROM X\n");
    EXPECT_EQ(ds.SQL(), QStringList({"SELECT 1", "FROM X"}));
}

TEST_F(DataSetTest, ParametersAreTypedAndFoundByName)
{
    auto ds = ranges();
    EXPECT_THROW_TEXT(ds->ParamByName("P_NADA"), "Parámetro 'P_NADA' no encontrado");
    TParam* p = ds->ParamByName("p_cod_empr");
    // An out-of-range value is refused when it is assigned, before any opening.
    EXPECT_THROW(p->setAsInteger(70000), EDatabaseError);
    // The text is converted to the parameter's own type, so the stored value is an integer and not
    // the string "2".
    p->setAsString("2");
    EXPECT_EQ(p->Value().typeId(), QMetaType::Int);
    ds->open();
    EXPECT_TRUE(ds->isEmpty());
    ds->close();
    p->setValue(QVariant(qint64(1)));
    ds->open();
    EXPECT_EQ(ds->recordCount(), 3);
}

TEST_F(DataSetTest, TheDataSourceRelaysChangesToEveryObserver)
{
    auto ds = ranges();
    SDataSource src;
    src.setDataSet(ds.get());
    QSignalSpy changes(&src, &SDataSource::dataChange);
    QSignalSpy states(&src, &SDataSource::stateChange);
    QSignalSpy updates(&src, &SDataSource::updateData);
    int handled = 0;
    src.OnDataChange = [&](SDataSource&, TField*) { ++handled; };
    ds->open();
    EXPECT_GE(changes.count(), 1);
    ds->edit();
    // Forgets what open and edit relayed, so the counts below belong to the single field
    // assignment.
    changes.clear();
    handled = 0;
    ds->FieldByName("RAN_FECH")->setAsInteger(2);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<TField*>(), ds->FieldByName("RAN_FECH"));
    EXPECT_EQ(handled, 1);
    ds->post();
    EXPECT_EQ(updates.count(), 1);
    EXPECT_EQ(states.count(), 3);   // browse, edit, browse
}

TEST_F(DataSetTest, ASessionTheServerDroppedIsOpenedAgain)
{
    qint64 now = 0;
    ServerOptions options;
    options.idleTimeoutSeconds = 60;
    // The server reads the time through a reference to now, so adding to it moves the server's
    // clock without waiting.
    options.clock = [&now] { return now; };
    connection->setAppServer(createLocalAppServer(file, options), [] {
        LoginRequest login;
        login.user = "PRUEBA";
        login.password = "clave de prueba";
        return login;
    }());
    auto ds = ranges();
    ds->open();
    const QString first = connection->session().token;
    ds->close();
    // The clock counts milliseconds and the limit seconds: 61 * 1000 is 61 seconds against a limit
    // of 60.
    now += 61 * 1000;   // idle past the server's limit
    ds->open();
    EXPECT_EQ(ds->recordCount(), 3);
    // A different token shows that the open logged in again by itself instead of failing on the
    // dropped session.
    EXPECT_NE(connection->session().token, first);
}

TEST_F(DataSetTest, LateBoundCallsWriteBackByReferenceArguments)
{
    connection->setObjectName("DCOMCnction");
    EXPECT_EQ(connection->ServerGUID(), "{14B17789-3B55-4642-B671-204E3665E5D5}");
    EXPECT_EQ(connection->ServerName(), "VNmPinde.VNmPindeDMR");
    EXPECT_FALSE(connection->Connected());
    // Each argument pairs a value with whether it goes by reference. Results are written back into
    // this same vector, so an output needs a place here even when it starts empty.
    QVector<MethodArg> args = {{QString("UNPROGRAMA"), true},
                               {QString("PRUEBA clave de prueba 1A"), false},
                               {QVariant(), true},
                               {QVariant(), true},
                               {QVariant(), true}};
    connection->AppServer().call("BuscarPathProgramaArreglo", args);
    // The call itself made the connection, which was still closed just above.
    EXPECT_TRUE(connection->Connected());
    EXPECT_EQ(args[2].value.toString(), "A");
    EXPECT_EQ(args[3].value.toString(), "PRUEBA");
    EXPECT_EQ(args[1].value.toString(), "PRUEBA clave de prueba 1A");   // by value: untouched
    EXPECT_TRUE(connection->AppServer().call("buscarfechaservidor").canConvert<double>());

    // Index 2 in the vector is argument 3 in the message, which counts from 1.
    args[2].byRef = false;
    EXPECT_THROW_TEXT(connection->AppServer().call("BuscarPathProgramaArreglo", args),
                      "El argumento 3 de BuscarPathProgramaArreglo va por referencia.");
    connection->setConnected(false);
    EXPECT_FALSE(connection->Connected());
}
