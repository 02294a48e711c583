// The parameter data module against the real in-process application server
// on an SQLite file: the shape of its datasets, the record rules, their
// error paths and the requests each change costs.
#include "Application.h"
#include "CountingAppServer.h"
#include "DateTime.h"
#include "Exceptions.h"
#include "ParameterSeed.h"
#include "StoreAdmin.h"
#include "TempDir.h"
#include "Ugnlibre.h"
#include "Ugnnorma.h"
#include "data/DNmPinde.h"
#include "editor/UNmPInde.h"
#include "plugin/ModuleLifecycle.h"
#include "AppServerConnector.h"
#include <QThread>
#include <gtest/gtest.h>

namespace {

using appserver::FieldType;

// The session's company, given to the login as empresa. The parameter query takes no company and
// opens on company 1's record, so until a test moves the cursor the record shown and the session's
// company differ. Many cases below rely on that gap to tell which of the two a rule uses.
constexpr int kCurrentCompany = 2;
const QString kUser = QStringLiteral("DEMO");

// Each test gets its own store, loaded module and recording server. The module is loaded first
// against the real login, then its connection is switched to the recorder, so what a test reads in
// server->requests comes from its own steps. The helpers clear that log after their own setup
// traffic; a test clears it again when it wants to count a later step alone.
class ParameterDataTest : public ::testing::Test
{
protected:
    // The module loaded as a host loads it (the framework logs in, sets the
    // user globals and Tag from the session and opens the parameters); then
    // its connection goes through the counting server and every dataset
    // starts closed, so each case opens what it needs.
    void SetUp() override
    {
        const QString store = dir.file("vemora.db");
        appserver::LoginRequest unused;
        // Seeding comes before the load because the load itself opens the parameters from this
        // file. The login request filled here is not needed: the session's login comes from the
        // LoadArguments below.
        makeSeededServer(store, unused);
        LoadArguments a;
        a.protocolo = QStringLiteral("local");
        a.alias = store;
        a.usuario = kUser;
        a.password = QStringLiteral("clave de pruebas");
        a.empresa = QString::number(kCurrentCompany);
        a.versionFecha = QStringLiteral("1.0;2026-12-23");
        // A fatal failure in SetUp skips the test body but still runs TearDown, which is why
        // TearDown checks dm before using it.
        ASSERT_NE(loadModule(a), WId(0));
        dm = DtmNmPInde;
        frm = FrmNmPInde;
        ASSERT_NE(dm, nullptr);
        ASSERT_NE(frm, nullptr);
        // The recorder wraps a second server built from the same login location, so it works on
        // the store that was just seeded. The fixture keeps its shared pointer to read requests
        // and to inject failures while the connection uses the same object.
        server = std::make_shared<CountingAppServer>(createAppServer(appServerLocationFromLogin()));
        frm->DCOMCnction->setAppServer(server, loginRequestFromLogin());
        for (SClientDataSet* ds : {dm->QryNmPInde, dm->QryNmPdind, dm->QryNmTProt, dm->QryNmTinde, dm->QryGnEmpre})
            ds->close();
        // Drops whatever the load's datasets asked for while they were being switched and closed,
        // so a test that opens nothing starts from an empty log.
        server->clear();
    }

    // The unload asks about pending edits as a user's close does; a case
    // that leaves one has nothing to save.
    void TearDown() override
    {
        // Still null when SetUp stopped before taking the module's globals. The ranges are
        // cancelled before the record because cancelling an inserted record runs the ranges query
        // again.
        if (dm) {
            dm->QryNmPdind->cancel();
            dm->QryNmPInde->cancel();
        }
        unloadModule();
    }

    // What the editor does before the parameter records show: the lookups of
    // the current company, then the parameter records (cursor on company 1).
    void openAsEditor()
    {
        // The prototypes open first because the record's DtfNmbProto is looked up in that list.
        // Opening the records then fetches the types and the ranges by itself, so these two calls
        // leave four datasets open.
        DtmGnLibre->ReConsultar(dm->QryNmTProt, {QVariant(qint32(kCurrentCompany))});
        dm->QryNmPInde->open();
        server->clear();
    }

    // Locate is a change of record, so it fetches types and ranges; the clear hides those two
    // requests from the caller. The ASSERT returns from this helper alone, and the calling test
    // carries on after it.
    void moveToCompany(int company)
    {
        ASSERT_TRUE(dm->QryNmPInde->Locate(QStringLiteral("COD_EMPR"), {company}));
        server->clear();
    }

    // The company's ranges as the server now holds them.
    appserver::DataPacket storedRanges(int company)
    {
        // Asks the provider directly, so neither the cursor nor the rows of QryNmPdind change. The
        // fetch still passes through the recording server, so a test that compares requests
        // afterwards has to clear the log first.
        QVector<appserver::Param> params{{QStringLiteral("P_COD_EMPR"), FieldType::Int16, company}};
        return frm->DCOMCnction->fetch(QStringLiteral("DtsPNmPdind"), QString(), params);
    }

    // Needs QryNmPdind to be in insert already. It fills what a user would type, for example 5
    // gives the years 5 to 6, and leaves COD_EMPR and the ACT_ fields unset, since filling those
    // is the job of the post.
    void fillNewRange(double infAnos, int codRang)
    {
        dm->QryNmPdindINF_ANOS->setAsFloat(infAnos);
        dm->QryNmPdindSUP_ANOS->setAsFloat(infAnos + 1);
        dm->QryNmPdindINF_SMLV->setAsFloat(0);
        dm->QryNmPdindSUP_SMLV->setAsFloat(10);
        dm->QryNmPdindCOD_RANG->setAsInteger(codRang);
        dm->QryNmPdindRAN_FECH->setAsInteger(1);
    }

    // Declared first so that it is destroyed last, after the fixture has let go of the server that
    // works on a file inside it.
    TestDir dir;
    std::shared_ptr<CountingAppServer> server;
    // Plain copies of the module's globals, which TearDown leaves to unloadModule. A test that
    // deletes the editor nulls its copy by hand.
    TDtmNmPinde* dm = nullptr;
    TFrmNmPInde* frm = nullptr;
};

// Keeps the index order and the exact case of the names, so comparing the result checks both. It
// works on a closed dataset as well, because the fields exist before any rows are fetched.
QStringList fieldNames(const SClientDataSet* ds)
{
    QStringList names;
    for (int i = 0; i < ds->fieldCount(); ++i)
        names << ds->field(i)->FieldName();
    return names;
}

// --- shape -------------------------------------------------------------------

TEST_F(ParameterDataTest, FieldsComeInTheirFixedOrder)
{
    // The datasets are closed at this point, so these lists describe the fields the module itself
    // creates and not columns taken from an answer of the server.
    EXPECT_EQ(fieldNames(dm->QryNmPInde),
              QStringList({"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "PRO_BASE", "LIM_SMLV", "POR_RETE",
                           "FEC_UNO1", "FEC_DOS2", "PRO_REBO", "CAS_CONT", "DtfNmbProto", "DES_DIAN"}));
    EXPECT_EQ(fieldNames(dm->QryNmPdind),
              QStringList({"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "INF_ANOS", "SUP_ANOS", "INF_SMLV",
                           "SUP_SMLV", "COD_RANG", "RAN_FECH", "DtfNmbRang"}));
    EXPECT_EQ(fieldNames(dm->QryNmTProt), QStringList({"cod_empr", "cod_prot", "nom_prot"}));
    EXPECT_EQ(fieldNames(dm->QryNmTinde), QStringList({"cod_empr", "nom_tind", "cod_tind"}));
    EXPECT_EQ(fieldNames(dm->QryGnEmpre),
              QStringList({"COD_EMPR", "INI_EMPR", "NOM_EMPR", "BMP_REPO", "NIT_EMPR", "PAI_EMPR"}));
}

TEST_F(ParameterDataTest, HiddenShownLabelsAndAlignment)
{
    EXPECT_FALSE(dm->QryNmPIndePRO_BASE->Visible());
    EXPECT_FALSE(dm->QryNmPIndePRO_REBO->Visible());
    EXPECT_FALSE(dm->QryNmPIndeDtfNmbProto->Visible());
    EXPECT_TRUE(dm->QryNmPdindDtfNmbRang->Visible());
    EXPECT_TRUE(dm->QryNmPIndeCAS_CONT->Visible());

    // The leading space belongs to the expected label, as the comparison is exact.
    EXPECT_EQ(dm->QryNmPIndePRO_REBO->DisplayLabel(), " Prototipo de base bonificacion");
    EXPECT_EQ(dm->QryNmPdindACT_USUA->DisplayLabel(), "ACT_USUA");
    EXPECT_EQ(dm->QryNmPIndeDES_DIAN->DisplayLabel(), "Descontar días No Trabajados que interrumpen Contrato");
    // RAN_FECH stores a number but shows a sentence, and is aligned left like text; INF_ANOS shows
    // its number and is not.
    EXPECT_EQ(dm->QryNmPdindRAN_FECH->Alignment(), TAlignment::Left);
    EXPECT_NE(dm->QryNmPdindINF_ANOS->Alignment(), TAlignment::Left);

    EXPECT_EQ(dm->QryNmPIndeDtfNmbProto->FieldKind(), TFieldKind::Calculated);
    EXPECT_EQ(dm->QryNmPdindDtfNmbRang->providerRole(), ProviderRole::NotSent);
    EXPECT_TRUE(dm->QryNmPIndePRO_REBO->Required());
    EXPECT_FALSE(dm->QryNmPIndeCOD_EMPR->Required());
    EXPECT_EQ(dm->QryNmPdindACT_USUA->providerRole(), ProviderRole::WrittenOnly);
    EXPECT_EQ(dm->QryNmPdindCOD_RANG->providerRole(), ProviderRole::Key);
}

TEST_F(ParameterDataTest, DatasetSettingsAndConnection)
{
    // The command text ends in a line break while SQL splits it into lines, so the same statement
    // appears here with the break and below as a single list entry without it.
    EXPECT_EQ(dm->QryNmPInde->CommandText(), " SELECT * FROM NM_PINDE \n");
    EXPECT_EQ(dm->QryNmPInde->SQL(), QStringList{" SELECT * FROM NM_PINDE "});
    EXPECT_EQ(dm->QryNmPInde->SMainTable(), "NM_PINDE");
    EXPECT_EQ(dm->QryNmPdind->SMainTable(), "NM_PDIND");
    EXPECT_TRUE(dm->QryNmTinde->SMainTable().isEmpty());
    EXPECT_FALSE(dm->QryGnEmpre->SAuditFields());
    EXPECT_TRUE(dm->QryNmTProt->SAuditFields());
    for (SClientDataSet* ds : {dm->QryNmPInde, dm->QryNmPdind, dm->QryNmTProt, dm->QryNmTinde, dm->QryGnEmpre}) {
        SCOPED_TRACE(ds->objectName().toStdString());
        EXPECT_FALSE(ds->active());
        EXPECT_EQ(ds->Company(), 0);
        EXPECT_EQ(ds->RemoteServer(), frm->DCOMCnction);
    }
    EXPECT_EQ(dm->QryGnEmpre->ParamByName("PSM_COD_EMPR")->DataType(), FieldType::Int16);
    EXPECT_EQ(dm->QryNmPdind->ParamByName("P_COD_EMPR")->DataType(), FieldType::Int16);
    // The parameter records are read for every company at once, so there is no parameter to set.
    // The ranges, by contrast, are fetched for one company through P_COD_EMPR.
    EXPECT_EQ(dm->QryNmPInde->paramCount(), 0);
    EXPECT_EQ(dm->DtsNmPdind->DataSet(), dm->QryNmPdind);

    EXPECT_EQ(frm->DCOMCnction->ServerGUID(), "{14B17789-3B55-4642-B671-204E3665E5D5}");
    EXPECT_EQ(frm->DCOMCnction->ServerName(), "VNmPinde.VNmPindeDMR");
    delete frm;
    frm = nullptr;
    EXPECT_EQ(dm->QryNmPdind->RemoteServer(), nullptr);   // no dangling link to the editor's connection
}

// Every data field matches the column the provider returns for it.
TEST_F(ParameterDataTest, FieldsMatchTheProvidersColumns)
{
    // Five providers have to answer before their columns can be compared: four through this helper
    // and the company's through the ReConsultar that follows. The recorded columns must outlast
    // the clear at the end of the helper, which empties the request log.
    openAsEditor();
    DtmGnLibre->ReConsultar(dm->QryGnEmpre, {QVariant(qint32(kCurrentCompany))});
    const QHash<QString, SClientDataSet*> byProvider{{"DtsPNmPInde", dm->QryNmPInde},
                                                     {"DtsPNmPdind", dm->QryNmPdind},
                                                     {"DtsPNmTProt", dm->QryNmTProt},
                                                     {"DtsPNmTinde", dm->QryNmTinde},
                                                     {"DtsGnEmpre", dm->QryGnEmpre}};
    for (auto it = byProvider.begin(); it != byProvider.end(); ++it) {
        const auto& columns = server->columns.value(it.key());
        // An empty list means the provider was not asked at all; stopping here gives one clear
        // failure instead of one for each field.
        ASSERT_FALSE(columns.isEmpty()) << it.key().toStdString();
        for (int i = 0; i < it.value()->fieldCount(); ++i) {
            const TField* f = it.value()->field(i);
            // Calculated fields, such as DtfNmbProto and DtfNmbRang, are worked out on the client
            // and have no column to compare with.
            if (f->FieldKind() == TFieldKind::Calculated)
                continue;
            SCOPED_TRACE((it.key() + "." + f->FieldName()).toStdString());
            auto col = std::find_if(columns.begin(), columns.end(), [f](const appserver::ColumnDef& c) {
                return c.name.compare(f->FieldName(), Qt::CaseInsensitive) == 0;
            });
            ASSERT_NE(col, columns.end());
            EXPECT_EQ(col->type, f->DataType());
            EXPECT_EQ(col->size, f->Size());
            EXPECT_EQ(col->fixedLength, f->FixedChar());
            // Checked in one direction: a required field needs a not-null column, but a not-null
            // column may stand behind a field that is not marked required.
            if (f->Required()) {
                EXPECT_TRUE(col->notNull);
            }
        }
    }
    // The provider's rows carry RMT_PDIN; the dataset never shows it.
    const auto& ranges = server->columns.value("DtsPNmPdind");
    // The loop above walks the fields, so it would not notice an extra column from the provider.
    // This one is therefore checked by name, first present in the answer and then absent from the
    // dataset.
    EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(), [](const auto& c) { return c.name == "RMT_PDIN"; }));
    EXPECT_EQ(dm->QryNmPdind->FindField("RMT_PDIN"), nullptr);
    EXPECT_FALSE(fieldNames(dm->QryNmPdind).contains("RMT_PDIN", Qt::CaseInsensitive));
}

// --- ReConsultar -------------------------------------------------------------

TEST_F(ParameterDataTest, ReConsultarReRunsWithTheValuesAsParameters)
{
    // The first call finds the dataset closed and opens it; the second finds it open and has to
    // replace both the parameter and the rows. The two companies' seeded counts tell which result
    // is loaded.
    DtmGnLibre->ReConsultar(dm->QryNmTProt, {QVariant(qint32(1))});
    EXPECT_TRUE(dm->QryNmTProt->active());
    EXPECT_EQ(dm->QryNmTProt->recordCount(), kPrototypesOfCompany1);
    DtmGnLibre->ReConsultar(dm->QryNmTProt, {QVariant(qint32(2))});
    EXPECT_EQ(dm->QryNmTProt->ParamByName("P_COD_EMPR")->AsInteger(), 2);
    EXPECT_EQ(dm->QryNmTProt->recordCount(), kPrototypesOfCompany2);
    for (dm->QryNmTProt->first(); !dm->QryNmTProt->eof(); dm->QryNmTProt->next())
        EXPECT_EQ(dm->QryNmTProtcod_empr->AsInteger(), 2);

    // More values than parameters: refused before the rows are dropped.
    EXPECT_THROW(DtmGnLibre->ReConsultar(dm->QryNmTProt, {1, 2}), EDatabaseError);
    EXPECT_TRUE(dm->QryNmTProt->active());
    EXPECT_EQ(dm->QryNmTProt->recordCount(), kPrototypesOfCompany2);
}

// --- rules 1 and 2: the parameter record ---------------------------------------

TEST_F(ParameterDataTest, NewParameterRecordTakesItsDefaultsAndTheLocalTimeOfTheInsert)
{
    openAsEditor();
    // The clock is read on both sides of the insert, and the stamp must fall between the two
    // readings. This proves it was taken during the insert without having to know its exact value.
    const TDateTime before = Now();
    dm->QryNmPInde->insert();
    const TDateTime after = Now();

    EXPECT_EQ(dm->QryNmPIndeACT_USUA->AsString().trimmed(), kUser);
    EXPECT_EQ(dm->QryNmPIndeACT_ESTA->AsString(), "A");
    EXPECT_EQ(dm->QryNmPIndeCOD_EMPR->AsInteger(), kCurrentCompany);
    EXPECT_EQ(dm->QryNmPIndePRO_REBO->AsInteger(), 0);
    // Zero must really be stored in the field; a null that merely reads as 0 would not do.
    EXPECT_FALSE(dm->QryNmPIndePRO_REBO->IsNull());
    const double stamped = dm->QryNmPIndeACT_HORA->AsDateTime();
    EXPECT_GE(stamped, before.value);
    EXPECT_LE(stamped, after.value);
    // The ranges follow the new record at once: those of the current company.
    EXPECT_TRUE(dm->QryNmPdind->active());
    EXPECT_EQ(dm->QryNmPdind->ParamByName("P_COD_EMPR")->AsInteger(), kCurrentCompany);
    EXPECT_EQ(dm->QryNmPdind->recordCount(), kRangesOfCompany2);
    // An insert counts as a change of record, so it costs the same two fetches as a move. The
    // ranges go from company 1's to company 2's.
    EXPECT_EQ(server->requests, QStringList({"fetch DtsPNmTinde", "fetch DtsPNmPdind"}));
}

TEST_F(ParameterDataTest, NewParameterRecordKeepsTheInsertTimeWhenPosted)
{
    // New records take their company from Tag. Pointing it at a company that has no parameter
    // record lets the post add a row without meeting an existing one.
    Application().setTag(kCompanyWithoutParameters);
    openAsEditor();
    dm->QryNmPInde->insert();
    const double stamped = dm->QryNmPIndeACT_HORA->AsDateTime();
    dm->QryNmPIndeLIM_SMLV->setAsInteger(204);
    QThread::msleep(5);   // a post stamping anew would differ by now
    server->clear();
    dm->QryNmPInde->post();
    EXPECT_EQ(server->requests, QStringList{"apply DtsPNmPInde"});   // a post is no change of record

    EXPECT_DOUBLE_EQ(dm->QryNmPIndeACT_HORA->AsDateTime(), stamped);
    // Closing and opening reads the row back from the store, so the checks that follow are about
    // what was saved and not about the row still in memory.
    dm->QryNmPInde->close();
    dm->QryNmPInde->open();
    ASSERT_TRUE(dm->QryNmPInde->Locate("COD_EMPR", {kCompanyWithoutParameters}));
    // Dates are counted in days and a day has 86,400,000 milliseconds, so the saved stamp may
    // differ from the one in memory by one millisecond.
    EXPECT_NEAR(dm->QryNmPIndeACT_HORA->AsDateTime(), stamped, 1.0 / 86400000.0);
    EXPECT_EQ(dm->QryNmPIndeACT_ESTA->AsString(), "A");
    EXPECT_EQ(dm->QryNmPIndePRO_REBO->AsInteger(), 0);
}

// The letter of an edited parameter record is "A", and the user is the one
// copied when the editor was created, not the host's current one.
TEST_F(ParameterDataTest, EditedParameterRecordIsStampedA)
{
    openAsEditor();
    moveToCompany(kCurrentCompany);
    ASSERT_EQ(dm->QryNmPIndeACT_ESTA->AsString(), "M");   // as seeded
    gStCodiUsua = QStringLiteral("OTRO2");   // the server rewrote it meanwhile
    const TDateTime before = Now();
    dm->QryNmPInde->edit();
    const TDateTime after = Now();

    EXPECT_EQ(dm->QryNmPIndeACT_ESTA->AsString(), "A");
    EXPECT_EQ(dm->QryNmPIndeACT_USUA->AsString().trimmed(), kUser);
    EXPECT_GE(dm->QryNmPIndeACT_HORA->AsDateTime(), before.value);
    EXPECT_LE(dm->QryNmPIndeACT_HORA->AsDateTime(), after.value);
    // Two getters with similar names: CodiUsua follows the global just changed, while CodUsua
    // still returns the copy made when the editor was created, and that copy is what the stamps
    // use.
    EXPECT_EQ(frm->CodiUsua(), "OTRO2");
    EXPECT_EQ(frm->CodUsua(), kUser);

    dm->QryNmPIndeLIM_SMLV->setAsInteger(300);
    dm->QryNmPInde->post();
    EXPECT_TRUE(server->requests.contains("apply DtsPNmPInde"));
    EXPECT_FALSE(server->requests.contains("call BuscarFechaServidor"));   // the workstation's clock
}

// --- rule 3: the ranges follow the record, the types the company ----------------

TEST_F(ParameterDataTest, EachMoveReRunsTheTypesThenTheRangesOfTheRecordsCompany)
{
    openAsEditor();
    EXPECT_EQ(dm->QryNmPdind->ParamByName("P_COD_EMPR")->AsInteger(), 1);
    EXPECT_EQ(dm->QryNmPdind->recordCount(), kRangesOfCompany1);
    EXPECT_EQ(dm->QryNmTinde->ParamByName("P_COD_EMPR")->AsInteger(), kCurrentCompany);

    dm->QryNmPInde->next();
    // The types are fetched first because the name of each range, DtfNmbRang, is looked up in
    // them. They are asked for the session's company, while the ranges are asked for the company
    // of the record.
    EXPECT_EQ(server->requests, QStringList({"fetch DtsPNmTinde", "fetch DtsPNmPdind"}));
    EXPECT_EQ(dm->QryNmPdind->ParamByName("P_COD_EMPR")->AsInteger(), 2);
    EXPECT_EQ(dm->QryNmPdind->recordCount(), kRangesOfCompany2);
    for (dm->QryNmPdind->first(); !dm->QryNmPdind->eof(); dm->QryNmPdind->next())
        EXPECT_EQ(dm->QryNmPdindCOD_EMPR->AsInteger(), 2);

    server->clear();
    // The third record has no ranges, yet the fetch is still made: the client learns that there
    // are none from the answer. The types are queried again even though their company has not
    // changed.
    dm->QryNmPInde->next();
    EXPECT_EQ(server->requests.size(), 2);   // two requests per change of record, whatever the row
    EXPECT_EQ(dm->QryNmPdind->recordCount(), 0);
    EXPECT_EQ(dm->QryNmTinde->ParamByName("P_COD_EMPR")->AsInteger(), kCurrentCompany);
}

TEST_F(ParameterDataTest, CancelledInsertReopensTheRangesOfTheRecordBack)
{
    openAsEditor();
    dm->QryNmPInde->insert();
    ASSERT_EQ(dm->QryNmPdind->ParamByName("P_COD_EMPR")->AsInteger(), kCurrentCompany);
    server->clear();
    // The insert had switched the ranges to company 2. Going back to company 1's record is again a
    // change of record, with the usual two requests.
    dm->QryNmPInde->cancel();
    EXPECT_EQ(server->requests, QStringList({"fetch DtsPNmTinde", "fetch DtsPNmPdind"}));
    EXPECT_EQ(dm->QryNmPdind->ParamByName("P_COD_EMPR")->AsInteger(), 1);
    EXPECT_EQ(dm->QryNmPdind->recordCount(), kRangesOfCompany1);
}

TEST_F(ParameterDataTest, RangesOpenOnlyWithParameterRecordsAndCloseWithThem)
{
    openAsEditor();
    ASSERT_TRUE(dm->QryNmPdind->active());
    dm->QryNmPInde->close();
    EXPECT_FALSE(dm->QryNmPdind->active());

    // A condition that is never true gives a dataset that is open but has no rows. Here the ranges
    // stay closed and neither they nor the types are requested, unlike after deleting the last
    // record, where they are open and empty.
    dm->QryNmPInde->setCommandText(" SELECT * FROM NM_PINDE WHERE 1=0");
    server->clear();
    dm->QryNmPInde->open();
    EXPECT_TRUE(dm->QryNmPInde->isEmpty());
    EXPECT_FALSE(dm->QryNmPdind->active());
    EXPECT_EQ(server->requests, QStringList{"fetch DtsPNmPInde"});
}

TEST_F(ParameterDataTest, FailingTypesLeaveTheRangesAsTheyWere)
{
    openAsEditor();
    // Entries use the same wording as the request log, a verb and then a name. A request that
    // fails is still logged, as the last check of this test shows.
    server->failing = {"fetch DtsPNmTinde"};
    EXPECT_THROW(dm->QryNmPInde->next(), appserver::AppServerError);
    EXPECT_TRUE(dm->QryNmPdind->active());
    // The types are queried before the ranges are touched, so their failure leaves company 1's
    // ranges loaded even though the cursor has already moved on to the next record.
    EXPECT_EQ(dm->QryNmPdind->ParamByName("P_COD_EMPR")->AsInteger(), 1);
    EXPECT_EQ(dm->QryNmPdind->recordCount(), kRangesOfCompany1);
    EXPECT_EQ(server->requests, QStringList{"fetch DtsPNmTinde"});
}

TEST_F(ParameterDataTest, FailingRangesStayClosed)
{
    openAsEditor();
    server->failing = {"fetch DtsPNmPdind"};
    EXPECT_THROW(dm->QryNmPInde->next(), appserver::AppServerError);
    // The types succeeded and the ranges query had begun, so the old rows are gone. Closed ranges
    // tell the other rules that nothing is known about this record's details.
    EXPECT_FALSE(dm->QryNmPdind->active());
}

// Rules that need the editor or the shared data module refuse with an error
// the host can show when either is gone, instead of reaching freed memory.
TEST_F(ParameterDataTest, RulesWithoutTheEditorOrTheSharedModuleRaiseAnError)
{
    openAsEditor();
    delete DtmGnLibre;
    DtmGnLibre = nullptr;
    EXPECT_THROW(dm->QryNmPInde->next(), Exception);
    // Made as the load makes it, so that the unload releases it.
    DtmGnLibre = Application().createComponent<TDtmGnLibre>();

    // The shared module is back in place by now, so the error expected from the edit can come from
    // the missing editor alone, which holds the user name for the stamp.
    delete frm;
    frm = nullptr;
    EXPECT_THROW(dm->QryNmPInde->edit(), Exception);
}

// --- rule 4: delete ------------------------------------------------------------

TEST_F(ParameterDataTest, RecordWithRangesCannotBeDeleted)
{
    openAsEditor();
    moveToCompany(kCurrentCompany);
    const int records = dm->QryNmPInde->recordCount();
    // Caught by hand because the text shown to the user is checked too. FAIL records the failure
    // and returns from the test, so the handler does not swallow it.
    try {
        dm->QryNmPInde->deleteRecord();
        FAIL() << "the delete went ahead";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Existen detalles para el parámetro seleccionado...");
    }
    EXPECT_EQ(dm->QryNmPInde->recordCount(), records);
    EXPECT_EQ(dm->QryNmPIndeCOD_EMPR->AsInteger(), kCurrentCompany);
    EXPECT_EQ(dm->QryNmPdind->recordCount(), kRangesOfCompany2);
    EXPECT_FALSE(server->requests.contains("apply DtsPNmPInde"));
}

TEST_F(ParameterDataTest, RecordWithoutRangesIsDeletedAndTheNextOnesRangesOpen)
{
    openAsEditor();
    moveToCompany(kCompanyWithoutRanges);
    const int records = dm->QryNmPInde->recordCount();
    dm->QryNmPInde->deleteRecord();

    // The delete is applied at once, without a separate post. The record that takes the deleted
    // one's place then counts as a change of record and brings the two fetches.
    EXPECT_EQ(server->requests, QStringList({"apply DtsPNmPInde", "fetch DtsPNmTinde", "fetch DtsPNmPdind"}));
    EXPECT_EQ(dm->QryNmPInde->recordCount(), records - 1);
    EXPECT_FALSE(dm->QryNmPInde->Locate("COD_EMPR", {kCompanyWithoutRanges}));
    // Which neighbour becomes current is left open; what matters is that the ranges were asked for
    // that same company.
    const int current = dm->QryNmPIndeCOD_EMPR->AsInteger();
    EXPECT_NE(current, kCompanyWithoutRanges);
    EXPECT_EQ(dm->QryNmPdind->ParamByName("P_COD_EMPR")->AsInteger(), current);
    EXPECT_TRUE(dm->QryNmPdind->active());
    EXPECT_GT(dm->QryNmPdind->recordCount(), 0);
}

// With no parameter record left there is no company to ask the server
// for: the ranges open empty, and a new record opens its company's again.
TEST_F(ParameterDataTest, DeletingTheLastRecordLeavesTheRangesOpenAndEmpty)
{
    // Narrows the query to a single record, one without ranges so that its deletion is allowed,
    // and so the delete empties the dataset.
    dm->QryNmPInde->setCommandText(
        QStringLiteral(" SELECT * FROM NM_PINDE WHERE COD_EMPR = %1").arg(kCompanyWithoutRanges));
    openAsEditor();
    ASSERT_EQ(dm->QryNmPInde->recordCount(), 1);
    dm->QryNmPInde->deleteRecord();

    EXPECT_EQ(server->requests, QStringList({"apply DtsPNmPInde", "fetch DtsPNmTinde"}));
    EXPECT_TRUE(dm->QryNmPInde->isEmpty());
    EXPECT_TRUE(dm->QryNmPdind->active());
    EXPECT_EQ(dm->QryNmPdind->recordCount(), 0);
    // Open and empty still means the full set of fields: the eleven listed in the test of the
    // fixed order.
    EXPECT_EQ(dm->QryNmPdind->fieldCount(), 11);

    dm->QryNmPInde->insert();
    EXPECT_EQ(dm->QryNmPdind->ParamByName("P_COD_EMPR")->AsInteger(), kCurrentCompany);
    EXPECT_EQ(dm->QryNmPdind->recordCount(), kRangesOfCompany2);
    server->clear();
    dm->QryNmPInde->cancel();
    // Cancelling returns to the empty dataset, so the outcome is the same as after the delete:
    // types fetched, no request for ranges, ranges open with no rows.
    EXPECT_EQ(server->requests, QStringList{"fetch DtsPNmTinde"});
    EXPECT_TRUE(dm->QryNmPdind->active());
    EXPECT_EQ(dm->QryNmPdind->recordCount(), 0);
}

// Ranges that failed to load are no proof that a record has none: after a
// failed move the record on screen, which has ranges, is not deleted.
TEST_F(ParameterDataTest, RecordWhoseRangesAreNotLoadedIsNotDeleted)
{
    struct Case
    {
        const char* name;
        int from;
        QString failing;
    };
    // In the first case the ranges fetch fails, so they end up closed. In the second the types
    // fail first, so the ranges still loaded are those of the record left behind: open with zero
    // rows. A rule that merely counted rows would take that zero for the new record's and delete
    // it.
    const Case cases[] = {
        {"ranges closed", 1, "fetch DtsPNmPdind"},
        {"ranges of the record left", kCompanyWithoutRanges, "fetch DtsPNmTinde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be cleared before reopening, or the failure set by the previous case would already
        // strike inside openAsEditor.
        server->failing.clear();
        openAsEditor();
        moveToCompany(c.from);
        server->failing = {c.failing};
        EXPECT_THROW(dm->QryNmPInde->Locate("COD_EMPR", {kCurrentCompany}), appserver::AppServerError);
        // The cursor has moved although Locate threw; without this check the delete below might be
        // tried on a different record.
        ASSERT_EQ(dm->QryNmPIndeCOD_EMPR->AsInteger(), kCurrentCompany);
        server->clear();

        EXPECT_THROW(dm->QryNmPInde->deleteRecord(), Exception);
        EXPECT_EQ(dm->QryNmPIndeCOD_EMPR->AsInteger(), kCurrentCompany);
        EXPECT_FALSE(server->requests.contains("apply DtsPNmPInde"));
        dm->QryNmPInde->close();
    }
    server->failing.clear();
    // Read from the provider with the failures lifted, to show that the server still holds company
    // 2's ranges and that no refused delete reached them.
    EXPECT_EQ(storedRanges(kCurrentCompany).rows.size(), kRangesOfCompany2);
    dm->QryNmPInde->open();
    EXPECT_TRUE(dm->QryNmPInde->Locate("COD_EMPR", {kCurrentCompany}));
}

// --- rule 7: posting a range -----------------------------------------------------

TEST_F(ParameterDataTest, EditedRangeIsStampedMWithTheServersTime)
{
    openAsEditor();
    moveToCompany(kCurrentCompany);
    // The letters run the opposite way to the parameter record's: an edited range goes from A to
    // M, while an edited parameter record goes from M to A.
    ASSERT_EQ(dm->QryNmPdindACT_ESTA->AsString(), "A");   // as seeded
    gStCodiUsua = QStringLiteral("OTRO2");
    dm->QryNmPdind->edit();
    dm->QryNmPdindRAN_FECH->setAsInteger(2);
    dm->QryNmPdind->post();

    // The server's clock is asked before the row is sent, because the stamp has to be in the row
    // when it is applied. Parameter records use the local clock and make no such call.
    EXPECT_EQ(server->requests, QStringList({"call BuscarFechaServidor", "apply DtsPNmPdind"}));
    EXPECT_EQ(dm->QryNmPdindACT_ESTA->AsString(), "M");
    EXPECT_EQ(dm->QryNmPdindACT_USUA->AsString(), kUser);
    // Compared with the answer the recorder kept, so the value is known exactly and needs no
    // before and after readings.
    EXPECT_DOUBLE_EQ(dm->QryNmPdindACT_HORA->AsDateTime(), server->answers.value("BuscarFechaServidor").toDouble());
    EXPECT_EQ(dm->QryNmPdindCOD_EMPR->AsInteger(), kCurrentCompany);
}

// A new range belongs to the current company, even under another company's
// parameter record.
// A new range is stored under the current company; on the record of
// another company it would vanish at the next refresh, so it is refused
// there, naming the company to switch to.
TEST_F(ParameterDataTest, NewRangeTakesTheCurrentCompanyAndIsRefusedOnAnotherCompanysRecord)
{
    openAsEditor();   // on company 1's record
    ASSERT_EQ(dm->QryNmPIndeCOD_EMPR->AsInteger(), 1);
    server->clear();
    try {
        dm->QryNmPdind->insert();
        ADD_FAILURE() << "the insert was not refused";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), "El registro mostrado es de la empresa 1; cambie la empresa a 1 para agregarle rangos.");
    }
    EXPECT_EQ(dm->QryNmPdind->State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(server->requests.isEmpty());

    moveToCompany(kCurrentCompany);
    // Counted before the insert, and the log cleared afterwards, because this count is itself a
    // fetch through the recording server.
    const int before = storedRanges(kCurrentCompany).rows.size();
    server->clear();
    dm->QryNmPdind->insert();
    fillNewRange(5, 1);
    dm->QryNmPdind->post();

    EXPECT_EQ(server->requests, QStringList({"call BuscarFechaServidor", "apply DtsPNmPdind"}));
    EXPECT_EQ(dm->QryNmPdindCOD_EMPR->AsInteger(), kCurrentCompany);
    EXPECT_EQ(dm->QryNmPdindACT_ESTA->AsString(), "A");
    EXPECT_EQ(dm->QryNmPdindACT_USUA->AsString(), kUser);
    EXPECT_DOUBLE_EQ(dm->QryNmPdindACT_HORA->AsDateTime(), server->answers.value("BuscarFechaServidor").toDouble());
    EXPECT_EQ(storedRanges(kCurrentCompany).rows.size(), before + 1);
    // Company 1's stored ranges are unchanged, so the refused insert left nothing behind and the
    // accepted one went to company 2 alone.
    EXPECT_EQ(storedRanges(1).rows.size(), kRangesOfCompany1);
}

// Without the server's time the post ends with only the user written.
TEST_F(ParameterDataTest, FailingServerTimeLeavesTheRangeUnposted)
{
    openAsEditor();
    moveToCompany(kCurrentCompany);
    server->failing = {"call BuscarFechaServidor"};

    dm->QryNmPdind->edit();
    // Taken before the post so that the old stamp can be shown to survive. The post writes the
    // user first and then asks for the time; the time, the letter and the company come after the
    // answer, so a failure there leaves them untouched.
    const QVariant oldHora = dm->QryNmPdindACT_HORA->Value();
    EXPECT_THROW(dm->QryNmPdind->post(), appserver::AppServerError);
    EXPECT_EQ(dm->QryNmPdind->State(), TDataSetState::dsEdit);
    EXPECT_EQ(dm->QryNmPdindACT_USUA->AsString(), kUser);
    EXPECT_EQ(dm->QryNmPdindACT_HORA->Value(), oldHora);
    EXPECT_EQ(dm->QryNmPdindACT_ESTA->AsString(), "A");
    dm->QryNmPdind->cancel();

    // The same failure on a new row, where the fields not yet written are null instead of keeping
    // seeded values. This shows that COD_EMPR, too, is filled after the time.
    dm->QryNmPdind->insert();
    fillNewRange(7, 1);
    EXPECT_THROW(dm->QryNmPdind->post(), appserver::AppServerError);
    EXPECT_EQ(dm->QryNmPdind->State(), TDataSetState::dsInsert);
    EXPECT_EQ(dm->QryNmPdindACT_USUA->AsString(), kUser);
    EXPECT_TRUE(dm->QryNmPdindACT_HORA->IsNull());
    EXPECT_TRUE(dm->QryNmPdindACT_ESTA->IsNull());
    EXPECT_TRUE(dm->QryNmPdindCOD_EMPR->IsNull());
    EXPECT_FALSE(server->requests.contains("apply DtsPNmPdind"));
}

TEST_F(ParameterDataTest, ServerTimeThatIsNoDateTimeLeavesTheRangeUnposted)
{
    openAsEditor();
    moveToCompany(kCurrentCompany);
    // Here the call itself succeeds and the answer is the trouble: a text that cannot be turned
    // into a date. The error is therefore a conversion error and not one from the server, but the
    // row stops at the same point, with the user written and the letter still A.
    server->replacedAnswers.insert("BuscarFechaServidor", QStringLiteral("mañana"));
    dm->QryNmPdind->edit();
    EXPECT_THROW(dm->QryNmPdind->post(), EVariantTypeCastError);
    EXPECT_EQ(dm->QryNmPdind->State(), TDataSetState::dsEdit);
    EXPECT_EQ(dm->QryNmPdindACT_USUA->AsString(), kUser);
    EXPECT_EQ(dm->QryNmPdindACT_ESTA->AsString(), "A");
    EXPECT_FALSE(server->requests.contains("apply DtsPNmPdind"));
}

// --- rules 5 and 8: calculated names ----------------------------------------------

TEST_F(ParameterDataTest, PrototypeNameAndTheLookupsCursor)
{
    openAsEditor();
    moveToCompany(kCurrentCompany);   // PRO_BASE as seeded
    EXPECT_EQ(dm->QryNmPIndeDtfNmbProto->AsString().trimmed(), kBasePrototypeName);
    // Working out the name moves the cursor of the prototype list to the row found, a side effect
    // that code reading that list depends on.
    EXPECT_EQ(dm->QryNmTProtcod_prot->AsInteger(), kBasePrototypeOfCompany2);

    dm->QryNmPInde->edit();
    struct Case
    {
        QVariant proBase;
        QString name;
        int cursorOn;
    };
    // The order matters, as each case starts from the cursor the previous one left. After the
    // first, the cursor is on the other prototype; 999 and null find nothing and leave it there;
    // the last moves it back.
    const Case cases[] = {
        {kOtherPrototypeOfCompany2, kOtherPrototypeName, kOtherPrototypeOfCompany2},
        {999, QString(), kOtherPrototypeOfCompany2},   // not found: the cursor stays
        {QVariant(), QString(), kOtherPrototypeOfCompany2},
        {kBasePrototypeOfCompany2, kBasePrototypeName, kBasePrototypeOfCompany2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proBase.toString().toStdString());
        // Setting the field recalculates the name at once, before any post. The edit stays pending
        // and TearDown cancels it.
        dm->QryNmPIndePRO_BASE->setValue(c.proBase);
        EXPECT_EQ(dm->QryNmPIndeDtfNmbProto->AsString().trimmed(), c.name);
        EXPECT_EQ(dm->QryNmTProtcod_prot->AsInteger(), c.cursorOn);
    }
    EXPECT_TRUE(server->requests.isEmpty());   // a name is a search of the list, never a request
}

TEST_F(ParameterDataTest, TypeNameAndTheLookupsCursor)
{
    openAsEditor();
    moveToCompany(kCurrentCompany);
    dm->QryNmPdind->insert();
    struct Case
    {
        QVariant codRang;
        QVariant name;
        int cursorOn;
    };
    // Again each case builds on the one before. A code that is not found gives a null name here,
    // where the prototype name is an empty text, so the two outcomes are checked in different
    // ways.
    const Case cases[] = {
        {kType2, kType2Name, kType2},
        {99, QVariant(), kType2},   // no such type: null, cursor stays
        {kType1, kType1Name, kType1},
        {QVariant(), QVariant(), kType1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codRang.toString().toStdString());
        dm->QryNmPdindCOD_RANG->setValue(c.codRang);
        if (c.name.isNull())
            EXPECT_TRUE(dm->QryNmPdindDtfNmbRang->IsNull());
        else
            EXPECT_EQ(dm->QryNmPdindDtfNmbRang->AsString().trimmed(), c.name.toString());
        EXPECT_EQ(dm->QryNmTindecod_tind->AsInteger(), c.cursorOn);
    }
    dm->QryNmPdind->cancel();
    EXPECT_TRUE(server->requests.isEmpty());
}

// The names of the ranges as the grid reads them, row by row, without moving.
QStringList shownTypeNames(TDtmNmPinde* dm)
{
    QStringList names;
    // textAt takes a field's position and not its name, so the position is looked up once before
    // the rows are walked.
    const int name = dm->QryNmPdindDtfNmbRang->Index();
    for (int r = 0; r < dm->QryNmPdind->rowCount(); ++r)
        names << dm->QryNmPdind->textAt(r, name).trimmed();
    return names;
}

TEST_F(ParameterDataTest, RangeNamesFollowAnEditedTypeAtOnce)
{
    const QString type3Name = QStringLiteral("Primer año, 10 SMLV o más");
    openAsEditor();
    moveToCompany(kCurrentCompany);
    EXPECT_EQ(shownTypeNames(dm), QStringList({kType1Name, kType2Name, type3Name}));

    // The second range takes type 3: its name changes as the code is typed
    // and stays after the post; the other rows keep theirs.
    dm->QryNmPdind->setRecNo(2);
    dm->QryNmPdind->edit();
    dm->QryNmPdindCOD_RANG->setAsInteger(3);
    // Read while the edit is still pending: the second row already shows type 3's name, so rows 2
    // and 3 now read alike.
    EXPECT_EQ(shownTypeNames(dm), QStringList({kType1Name, type3Name, type3Name}));
    dm->QryNmPdind->post();
    EXPECT_EQ(shownTypeNames(dm), QStringList({kType1Name, type3Name, type3Name}));

    // A type renamed and another removed on the server: shown as soon as the
    // types are queried again.
    {
        // Changes the store behind the module's back through a separate connection to the same
        // file. The block ends that connection's life before the types are queried again.
        appserver::StoreAdmin admin(dir.file("vemora.db"));
        admin.runScript(
            QStringLiteral("UPDATE NM_TINDE SET NOM_TIND = 'Renombrado' WHERE COD_EMPR = 2 AND COD_TIND = 3;"
                           "DELETE FROM NM_TINDE WHERE COD_EMPR = 2 AND COD_TIND = 1;"));
    }
    DtmGnLibre->ReConsultar(dm->QryNmTinde, {QVariant(qint32(kCurrentCompany))});
    // The ranges themselves were not fetched again. Row 1 still has code 1, whose type is gone, so
    // its name is empty; rows 2 and 3 both have code 3 and show the new name.
    EXPECT_EQ(shownTypeNames(dm), QStringList({QString(), "Renombrado", "Renombrado"}));
}

// --- rule 9: the text of RAN_FECH --------------------------------------------------

TEST_F(ParameterDataTest, RangeDateTextInDisplayAndEdit)
{
    openAsEditor();
    moveToCompany(kCurrentCompany);
    dm->QryNmPdind->edit();
    // The three known codes have a sentence; the values just outside them, 0 and 4, as well as a
    // negative and a null, must give an empty text and not the bare number.
    const std::pair<QVariant, QString> cases[] = {
        {1, "Valide con Fecha Rango 1 del encabezado"},
        {2, "Valide con Fecha Rango 2 del encabezado"},
        {3, "Valide con Fecha Liquidación en proceso Liquidación Definitiva"},
        {0, ""},
        {4, ""},
        {-1, ""},
        {QVariant(), ""},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(value.toString().toStdString());
        dm->QryNmPdindRAN_FECH->setValue(value);
        // The display text and the editing text are checked separately, since a field may format
        // them differently; here they must agree.
        EXPECT_EQ(dm->QryNmPdindRAN_FECH->DisplayText(), text);
        EXPECT_EQ(dm->QryNmPdindRAN_FECH->Text(), text);
    }
    // The last case left a null in the edited row. Cancelling restores its seeded code, which the
    // row by row reading below expects.
    dm->QryNmPdind->cancel();
    // The grid reads the rows without moving: the seeded 1, 2 and 3.
    QStringList shown;
    for (int row = 0; row < dm->QryNmPdind->recordCount(); ++row)
        shown << dm->QryNmPdindRAN_FECH->displayTextAt(row);
    EXPECT_EQ(shown, QStringList({"Valide con Fecha Rango 1 del encabezado", "Valide con Fecha Rango 2 del encabezado",
                                  "Valide con Fecha Liquidación en proceso Liquidación Definitiva"}));
}

}   // namespace
