/*
 * Builds what the dataset tests share: a migrated and seeded store in a new file, a local server
 * on it, and logged-in connections. freshStore makes these in that order, and the factory methods
 * then hand out closed datasets wired to the current connection, so a dataset belongs to the store
 * that was current when it was made. Tests open the datasets themselves, after adding any handlers
 * or controls they need.
 */
#include "DataSetFixture.h"
#include "StoreAdmin.h"
#include <QFile>

using namespace appserver;

namespace {

const char* const kGuid = "{14B17789-3B55-4642-B671-204E3665E5D5}";
const char* const kName = "VNmPinde.VNmPindeDMR";
// Used both to create the users and to log them in, so the two always agree.
const char* const kPassword = "clave de prueba";

// The server is shared, so several connections, each with its own user, can work on one store.
std::unique_ptr<SDCOMConnection> connectTo(std::shared_ptr<IAppServer> server, const QString& user)
{
    auto c = std::make_unique<SDCOMConnection>();
    c->setServerGUID(kGuid);
    c->setServerName(kName);
    LoginRequest login;
    login.user = user;
    login.password = kPassword;
    login.alias = "DBVemora";
    login.clientVersion = "1.0.0";
    // The last step, as it hands over the server and the login; the names it goes with are set
    // before.
    c->setAppServer(std::move(server), login);
    return c;
}

}   // namespace

// Fills each required field of a dataset from ranges(), which must already be in insert or edit.
// RAN_FECH stays as it was. The range is ten wide: from = 20 gives 20 to 30. Rows meant to be
// different need another from or code, as both are in the key.
void fillNewRange(SClientDataSet& ds, double from, int code)
{
    ds.FieldByName("ACT_USUA")->setAsString("PRUEBA");
    // A fixed moment, so runs can be compared: the quarter of a day is 06:00.
    ds.FieldByName("ACT_HORA")->setAsDateTime(TDateTime(45100.25));
    ds.FieldByName("ACT_ESTA")->setAsString("A");
    ds.FieldByName("COD_EMPR")->setAsInteger(1);
    ds.FieldByName("INF_ANOS")->setAsFloat(from);
    ds.FieldByName("SUP_ANOS")->setAsFloat(from + 10);
    ds.FieldByName("INF_SMLV")->setAsFloat(0);
    ds.FieldByName("SUP_SMLV")->setAsFloat(10);
    ds.FieldByName("COD_RANG")->setAsInteger(code);
}

// Kept apart from freshStore so that a test can call that again for a new store halfway through.
void DataSetTest::SetUp() { freshStore(); }

void DataSetTest::freshStore()
{
    // Dropped before the server it uses is replaced below.
    connection.reset();
    // A new name each time, since the former server is still alive and may hold its file.
    file = dir.file(QString("vemora%1.sqlite").arg(++stores));
    {
        // The tables must exist before the seed fills them. The block ends the admin before the
        // server opens the file.
        StoreAdmin admin(file);
        admin.upgrade();
        QFile seed(fixturePath("components_seed.sql"));
        // A missing seed ends freshStore here, before a new server or connection is made.
        ASSERT_TRUE(seed.open(QIODevice::ReadOnly)) << seed.fileName().toStdString();
        admin.runScript(QString::fromUtf8(seed.readAll()));
        // A hash at full cost would slow each test, as this runs before every one.
        admin.addUser({"PRUEBA", "Usuario de prueba", "A", {1, 2}}, kPassword, HashCost::Minimal);
        admin.addUser({"OTRO", "Otro usuario", "A", {1, 2}}, kPassword, HashCost::Minimal);
    }
    server = createLocalAppServer(file);
    connection = connectTo(server, "PRUEBA");
}

// A second user on the same server, so a test can change a record behind the first one's back.
std::unique_ptr<SDCOMConnection> DataSetTest::otherConnection() { return connectTo(server, "OTRO"); }

std::unique_ptr<SClientDataSet> DataSetTest::ranges(int company)
{
    auto ds = std::make_unique<SClientDataSet>();
    ds->setObjectName("QryNmPdind");
    ds->setProviderName("DtsPNmPdind");
    ds->setRemoteServer(connection.get());
    ds->addParam("P_COD_EMPR", FieldType::Int16)->setAsInteger(company);
    using FT = FieldType;
    for (const char* name : {"ACT_USUA", "ACT_ESTA"}) {
        // The fifth letter tells the two apart: 'U' in ACT_USUA gives size 8, 'E' in ACT_ESTA
        // gives 1.
        auto* f = new TField(ds.get(), name, FT::String, name[4] == 'U' ? 8 : 1);
        f->setRequired(true);
        f->setProviderRole(ProviderRole::WrittenOnly);
    }
    auto* hora = new TField(ds.get(), "ACT_HORA", FT::DateTime);
    hora->setRequired(true);
    hora->setProviderRole(ProviderRole::WrittenOnly);
    struct Key
    {
        const char* name;
        FT type;
        const char* label;
    };
    for (const Key& k :
         {Key{"COD_EMPR", FT::Int16, ""}, Key{"INF_ANOS", FT::Float, "Año Inicial"},
          Key{"SUP_ANOS", FT::Float, "Año Final"}, Key{"INF_SMLV", FT::Float, "SMLV Inicial"},
          Key{"SUP_SMLV", FT::Float, "SMLV Final"}, Key{"COD_RANG", FT::Int16, "Cod. Rango Indemnización"}}) {
        auto* f = new TField(ds.get(), k.name, k.type);
        f->setRequired(true);
        // All six fields together identify a row, so changing a limit such as SUP_ANOS changes its
        // key.
        f->setProviderRole(ProviderRole::Key);
        f->setDisplayLabel(k.label);
    }
    // Neither required nor in the key, so it may be null. The left alignment is not the usual one
    // for a number, and the tests of the controls rely on it.
    auto* fech = new TField(ds.get(), "RAN_FECH", FT::Int16);
    fech->setAlignment(TAlignment::Left);
    fech->setDisplayLabel("Rango Fecha");
    // Computed on the client, so controls show it read-only.
    auto* name = new TField(ds.get(), "DtfNmbRang", FT::String, 40, TFieldKind::Calculated);
    name->setDisplayLabel("Nombre Rango Indemnización");
    return ds;
}

std::unique_ptr<SClientDataSet> DataSetTest::types(int company)
{
    auto ds = std::make_unique<SClientDataSet>();
    ds->setObjectName("QryNmTinde");
    ds->setProviderName("DtsPNmTinde");
    ds->setRemoteServer(connection.get());
    ds->addParam("P_COD_EMPR", FieldType::Int16)->setAsInteger(company);
    // These names are in lower case, unlike the columns, so tests using them also cover names that
    // differ in case.
    new TField(ds.get(), "cod_empr", FieldType::Int16);
    (new TField(ds.get(), "nom_tind", FieldType::String, 40))->setFixedChar(true);
    new TField(ds.get(), "cod_tind", FieldType::Int16);
    return ds;
}

std::unique_ptr<SClientDataSet> DataSetTest::parameters()
{
    auto ds = std::make_unique<SClientDataSet>();
    ds->setObjectName("QryNmPInde");
    ds->setProviderName("DtsPNmPInde");
    ds->setRemoteServer(connection.get());
    // Takes no company parameter: the query reads the whole table, and COD_EMPR alone is the key.
    ds->setSQL({" SELECT * FROM NM_PINDE "});
    using FT = FieldType;
    (new TField(ds.get(), "ACT_USUA", FT::String, 8))->setFixedChar(true);
    new TField(ds.get(), "ACT_HORA", FT::DateTime);
    (new TField(ds.get(), "ACT_ESTA", FT::String, 1))->setFixedChar(true);
    (new TField(ds.get(), "COD_EMPR", FT::Int16))->setProviderRole(ProviderRole::Key);
    new TField(ds.get(), "PRO_BASE", FT::Int16);
    new TField(ds.get(), "LIM_SMLV", FT::Int16);
    new TField(ds.get(), "POR_RETE", FT::Float);
    new TField(ds.get(), "FEC_UNO1", FT::DateTime);
    new TField(ds.get(), "FEC_DOS2", FT::DateTime);
    auto* rebo = new TField(ds.get(), "PRO_REBO", FT::Int16);
    rebo->setRequired(true);
    rebo->setDisplayLabel(" Prototipo de base bonificacion");
    new TField(ds.get(), "CAS_CONT", FT::Int32);
    (new TField(ds.get(), "DES_DIAN", FT::String, 1))->setFixedChar(true);
    return ds;
}

std::unique_ptr<SClientDataSet> DataSetTest::temporary(const QString& query)
{
    auto ds = std::make_unique<SClientDataSet>();
    ds->setObjectName("CdsTmp");
    ds->setProviderName("DtsPTemporal");
    ds->setRemoteServer(connection.get());
    // No fields are declared here; the columns depend on the caller's query.
    ds->setCommandText(query);
    return ds;
}

void DataSetTest::recordEvents(SClientDataSet& ds)
{
    // log makes a handler that appends its event's name, so events holds the order in which they
    // fired. The handlers keep a pointer to the fixture, which must outlive the dataset. Assigning
    // them replaces any set before, so a test that needs its own sets it afterwards.
    const auto log = [this](const char* name) { return [this, name](SClientDataSet&) { events.push_back(name); }; };
    ds.BeforeOpen = log("BeforeOpen");
    ds.AfterOpen = log("AfterOpen");
    ds.BeforeClose = log("BeforeClose");
    ds.AfterClose = log("AfterClose");
    ds.BeforeInsert = log("BeforeInsert");
    ds.OnNewRecord = log("OnNewRecord");
    ds.AfterInsert = log("AfterInsert");
    ds.BeforeEdit = log("BeforeEdit");
    ds.AfterEdit = log("AfterEdit");
    ds.BeforePost = log("BeforePost");
    ds.AfterPost = log("AfterPost");
    ds.BeforeCancel = log("BeforeCancel");
    ds.AfterCancel = log("AfterCancel");
    ds.BeforeDelete = log("BeforeDelete");
    ds.AfterDelete = log("AfterDelete");
    ds.BeforeScroll = log("BeforeScroll");
    ds.AfterScroll = log("AfterScroll");
}
