/*
 * Builds a fresh store for each test, starts a local application server on it and connects a form
 * to that server. SetUp goes from file to server to form and connection, then records the message
 * boxes and answers them with Ok; TearDown releases what uses the connection before the form that
 * owns it.
 */
#include "LookupServerFixture.h"
#include "AppServerCore.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "StoreAdmin.h"
#include <QWidget>

namespace {
const char* const kUser = "PRUEBA";
const char* const kPassword = "clave-de-prueba";
}   // namespace

void LookupServerFixture::SetUp()
{
    const QString file = dir_.file("vemora.db");
    {
        appserver::StoreAdmin admin(file);
        admin.upgrade();
        admin.addUser({kUser, "Usuario de prueba", "A", {1}}, kPassword, appserver::HashCost::Minimal);
        admin.runScript(
            "INSERT INTO NM_TINDE (COD_EMPR, NOM_TIND, COD_TIND) VALUES "
            "(1, 'INDEMNIZACION LEGAL', 1), (1, 'CONVENCIONAL', 2), (1, 'ESPECIAL', 3), (1, 'D''ANGELO', 4), "
            "(2, 'OTRA EMPRESA', 1);");
    }
    server_ = appserver::createLocalAppServer(file);
    form_ = std::make_unique<QWidget>();
    // Owned by the form: the pointer is valid until form_ is reset.
    formConnection_ = new SDCOMConnection(form_.get());
    formConnection_->setObjectName("DCOMCnction");
    connect(formConnection_);
    previousSink_ = setMessageSink([this](const MessageRequest& r) {
        messages_ << r;
        return MsgButton::Ok;
    });
}

void LookupServerFixture::TearDown()
{
    // The dataset reads through the form's connection, so it is deleted first. Deleting null is
    // harmless when no test asked for it.
    delete destination_;
    destination_ = nullptr;
    form_.reset();
    setMessageSink(previousSink_);
}

// server_ must already be set, as the connection takes it here.
void LookupServerFixture::connect(SDCOMConnection* c)
{
    c->setServerGUID("{14B17789-3B55-4642-B671-204E3665E5D5}");
    c->setServerName("VNmPinde.VNmPindeDMR");
    appserver::LoginRequest login;
    login.user = kUser;
    login.password = kPassword;
    c->setAppServer(server_, login);
}

// Opened on the first call and kept by the fixture, so callers must not delete it. The aliases
// rename the columns to those a lookup writes to.
SClientDataSet* LookupServerFixture::destination()
{
    if (!destination_) {
        destination_ = new SClientDataSet;
        destination_->setProviderName("DtsPTemporal");
        destination_->setRemoteServer(formConnection_);
        destination_->setCommandText("select cod_tind as COD_RANG, nom_tind as NOM_RANG from nm_tinde "
                                     "where cod_empr = 1 and cod_tind = 1");
        destination_->open();
    }
    return destination_;
}

QStringList LookupServerFixture::messages() const
{
    QStringList out;
    for (const auto& m : messages_)
        out << m.text;
    return out;
}

QList<MsgKind> LookupServerFixture::messageKinds() const
{
    QList<MsgKind> out;
    for (const auto& m : messages_)
        out << m.kind;
    return out;
}
