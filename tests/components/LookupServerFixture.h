#pragma once
#include "Dialogs.h"
#include "TempDir.h"
#include <QList>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace appserver {
class IAppServer;
}
class SClientDataSet;
class SDCOMConnection;
class TfrmFormaMaestro;
class QWidget;

// A real in-process application server on an SQLite file with company 1's
// indemnity types (1 INDEMNIZACION LEGAL, 2 CONVENCIONAL, 3 ESPECIAL,
// 4 D'ANGELO), a connected owner form, and the message boxes recorded.
class LookupServerFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Points a connection at the module's application server with the
    // fixture's login.
    void connect(SDCOMConnection* connection);
    // A widget holding a "DCOMCnction" connection, as the editor does.
    QWidget* form() const { return form_.get(); }
    SDCOMConnection* formConnection() const { return formConnection_; }
    int tindeCount() const { return 4; }
    // An open dataset on company 1's type 1 with COD_RANG (int16) and
    // NOM_RANG (text) columns: a record to write lookups into.
    SClientDataSet* destination();

    QStringList messages() const;
    QList<MsgKind> messageKinds() const;
    void clearMessages() { messages_.clear(); }

    TestDir dir_;
    std::shared_ptr<appserver::IAppServer> server_;

private:
    std::unique_ptr<QWidget> form_;
    SDCOMConnection* formConnection_ = nullptr;
    SClientDataSet* destination_ = nullptr;
    QList<MessageRequest> messages_;
    MessageSink previousSink_;
};
