#pragma once
#include "CountingAppServer.h"
#include "TempDir.h"
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class TFrmNmPInde;

// Passes requests to the real server and records them, as the counting
// server does; "BuscarPathProgramaArreglo" also keeps its arguments as they
// went, and can have its by-reference user code and its answer replaced, as
// a server may rewrite them.
class PathRecordingServer : public CountingAppServer
{
public:
    using CountingAppServer::CountingAppServer;

    QVector<appserver::MethodArg> sentPathArgs;   // as the client sent them
    QString rewrittenUserCode;   // empty: the server's own
    QVariant replacedPathAnswer;   // invalid: the server's own

    QVariant call(const QString& token, const QString& method, QVector<appserver::MethodArg>& args) override;
};

// The module loaded as a host loads it, on a real SQLite store: the seeded
// parameter data (companies 1 to 4), plus company 12 with no data of its
// own, the user DEMO granted all five and the program VNmTprot.
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    // A store of its own for the next load, seeded as SetUp seeds its own.
    void makeStore(const QString& fileName);
    void TearDown() override;

    // Loads the module for the company, logged in as the user (as typed).
    TFrmNmPInde& load(int company, const QString& user = QStringLiteral("DEMO"));
    // As a host loads it: the record view's controls are made when it is
    // first shown (load makes them at once, for the tests that reach them).
    TFrmNmPInde& loadAsHost(int company, const QString& user = QStringLiteral("DEMO"));
    // From now on the editor's connection goes through `recorder`.
    void recordRequests();
    // Chooses the company in the selector as a user does.
    void chooseCompany(int company);

    // Runs `press`, which opens the lookup dialog; `whileShown` acts on the
    // dialog once it is up and must close it.
    static void lookup(const std::function<void()>& press, const std::function<void()>& whileShown);
    static void cancelLookup();
    // Accepts the row of the lookup whose first column holds `code`.
    static void acceptLookupCode(int code);

    TestDir dir;
    QString store;
    std::shared_ptr<PathRecordingServer> recorder;
};
