/*
 * Checks how a connection gets its server and user from the global login settings, and what the
 * user reads when those settings are wrong. SetUp creates a store with one user and points the
 * globals at it. A test then changes the globals it is about and only afterwards builds a
 * connection, which stays closed until its first use. Errors in the settings therefore show up at
 * that first use and not while the connection is being built.
 */
#include "AppServerConnector.h"
#include "Exceptions.h"
#include "FormaMaestro.h"
#include "SDCOMConnection.h"
#include "StoreAdmin.h"
#include "TempDir.h"
#include "Ugnnorma.h"
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace appserver;

namespace {

const char* const kPassword = "clave del conector";

class AppServerConnectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        file = dir.file("vemora.sqlite");
        StoreAdmin admin(file);
        admin.upgrade();
        admin.addUser({"CONEC", "Conector", "A", {1}}, kPassword, HashCost::Minimal);
        gStProtocolo = QString();
        gStParSrv = "localhost:50051";
        gStAliasCnx = file;
        // Typed in lower case on purpose: the user is stored as CONEC, and the session must report
        // that form.
        gStParUsu = "conec";
        gStParPas = kPassword;
        gStVersionCliente = "1.0.0";
    }
    // The globals outlive the fixture, so they are emptied to keep this store and login from
    // reaching other tests in the process.
    void TearDown() override
    {
        gStProtocolo = gStParSrv = gStAliasCnx = gStParUsu = gStParPas = gStVersionCliente = QString();
    }

    std::unique_ptr<SDCOMConnection> moduleConnection()
    {
        auto c = std::make_unique<SDCOMConnection>();
        c->setServerGUID("{14B17789-3B55-4642-B671-204E3665E5D5}");
        c->setServerName("VNmPinde.VNmPindeDMR");
        connectToLoginAppServer(*c);
        return c;
    }

    // The message of the error the connection's first use raises.
    std::string firstUseError()
    {
        auto c = moduleConnection();
        try {
            c->setConnected(true);
        } catch (const Exception& e) {
            // Checked for every error that passes through here: the message may reach the screen,
            // so it must not show the password.
            EXPECT_FALSE(e.message().contains(kPassword));
            return e.message().toStdString();
        }
        // Empty means the connection opened, so a case that expects an error fails on it.
        return "";
    }

    TestDir dir;
    QString file;
};

}   // namespace

TEST_F(AppServerConnectorTest, LocalOrEmptyProtocolRunsTheCoreOnTheAliasFile)
{
    for (const char* protocol : {"", "local", "LOCAL"}) {
        SCOPED_TRACE(protocol);
        gStProtocolo = protocol;
        auto c = moduleConnection();
        EXPECT_FALSE(c->Connected());   // nothing happens before the first use
        QVector<MethodArg> none;
        // The call opens the connection by itself; nobody sets Connected first.
        EXPECT_TRUE(c->callMethod("BuscarFechaServidor", none).isValid());
        EXPECT_TRUE(c->Connected());
        EXPECT_EQ(c->session().userCode, "CONEC");
    }
    // Every connection of the process shares the one core of a file.
    EXPECT_EQ(createAppServer({"local", "", file}), createAppServer({"", "", dir.path() + "/./vemora.sqlite"}));
}

// The embedded core guards a client's query text as the daemon does: the
// users' table is out of reach also where SQLite's authorizer is asked
// about no column.
TEST_F(AppServerConnectorTest, LocalProtocolGuardsTheClientsQueryText)
{
    gStProtocolo = "local";
    auto c = moduleConnection();
    // None of these names a column of the guarded table in its select list: the columns come in
    // through the star and the names shared by the join.
    const char* const hostile[] = {
        ("WITH x(COD_USUA, NOM_USUA, CLA_USUA, TIP_USUA, EST_USUA) AS (SELECT NULL, NULL, NULL, NULL, NULL) "
         "SELECT * FROM x NATURAL FULL JOIN main.GN_USUAR"),
        "WITH x(type) AS (SELECT NULL) SELECT * FROM x NATURAL FULL JOIN temp.sqlite_schema",
        "WITH x(COD_EMPR) AS (SELECT NULL) SELECT * FROM x FULL JOIN main.NM_PINDE USING (COD_EMPR)",
    };
    for (const char* text : hostile) {
        SCOPED_TRACE(text);
        try {
            c->fetch("DtsPTemporal", text, {});
            // Records the failure without leaving the loop, so the remaining texts are still
            // tried.
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().startsWith("Consulta rechazada: ")) << e.message().toStdString();
        }
    }
    // The refusals leave the connection usable. COUNT(*) gives one row however many companies
    // there are.
    EXPECT_EQ(c->fetch("DtsPTemporal", "SELECT COUNT(*) FROM GN_EMPRE", {}).rows.size(), 1);
}

TEST_F(AppServerConnectorTest, OtherLocationsGiveAClearErrorAtFirstUse)
{
    gStProtocolo = "grpc";
    gStParSrv = "servidor-sin-puerto";
    EXPECT_EQ(firstUseError(), "El servidor de aplicaciones 'servidor-sin-puerto' no tiene la forma HOST:PUERTO.");
    // The address is still the one without a port, yet the error must be about the protocol.
    gStProtocolo = "dcom";
    EXPECT_EQ(firstUseError(), "Protocolo de conexión desconocido: 'dcom'.");
    gStProtocolo = "local";
    gStAliasCnx = dir.file("no-existe.sqlite");
    EXPECT_EQ(firstUseError(), ("No existe la base de datos '" + gStAliasCnx + "'.").toStdString());
    // SQLite by default creates a file that is missing, so a mistyped path could otherwise leave
    // an empty database behind.
    EXPECT_FALSE(QFileInfo::exists(gStAliasCnx));
    // The good path goes back first, so that the password is the only thing wrong.
    gStAliasCnx = file;
    gStParPas = "otra clave";
    EXPECT_FALSE(firstUseError().empty());
}

TEST_F(AppServerConnectorTest, TheMasterFormsConnectionUsesTheLogin)
{
    // The test gives the form's connection only the module's identity; user, password and store
    // must come from the globals through the form itself.
    TfrmFormaMaestro form;
    form.DCOMCnction->setServerGUID("{14B17789-3B55-4642-B671-204E3665E5D5}");
    form.DCOMCnction->setServerName("VNmPinde.VNmPindeDMR");
    EXPECT_TRUE(form.DCOMCnction->AppServer().call("BuscarFechaServidor").isValid());
    EXPECT_EQ(form.DCOMCnction->session().userCode, "CONEC");
}
