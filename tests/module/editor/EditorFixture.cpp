/*
 * Builds a seeded store in a directory of its own, loads the module on it and gives the tests
 * their means to drive the editor and its lookup dialog. SetUp makes the store and a later load
 * logs in with its path as the alias, so a test that wants another store calls makeStore before
 * loading. Recording needs a loaded editor, since it swaps the server behind that editor's
 * connection. TearDown unloads the module.
 */
#include "EditorFixture.h"
#include "AppServerConnector.h"
#include "ParameterSeed.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "StoreAdmin.h"
#include "TVsCmbCodigo.h"
#include "editor/UNmPInde.h"
#include "lookup/DLLUFORM.h"
#include "plugin/ModuleLifecycle.h"
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>

using namespace appserver;

QVariant PathRecordingServer::call(const QString& token, const QString& method, QVector<MethodArg>& args)
{
    if (method != QLatin1String("BuscarPathProgramaArreglo"))
        return CountingAppServer::call(token, method, args);
    // Copied before the call, because the by-reference arguments in the same vector may be written
    // to during it and below.
    sentPathArgs = args;
    QVariant v = CountingAppServer::call(token, method, args);
    if (!rewrittenUserCode.isEmpty())
        args[3].value = rewrittenUserCode;
    if (replacedPathAnswer.isValid())
        args[4].value = replacedPathAnswer;
    return v;
}

void EditorFixture::SetUp() { makeStore(QStringLiteral("vemora.db")); }

void EditorFixture::makeStore(const QString& fileName)
{
    store = dir.file(fileName);
    LoginRequest unused;
    // The seeding fills in a login request that is not needed here: the load does its own login
    // with the arguments built in loadAsHost.
    makeSeededServer(store, unused);
    StoreAdmin admin(store);
    admin.runScript(
        QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR) VALUES "
                       "(12, 'DOCE', 'Empresa Doce S.A.', NULL, 900000012, 169);"));
    admin.grantCompanies(QStringLiteral("DEMO"), {12});
    admin.addProgram(QStringLiteral("VNmTprot"), QStringLiteral("/opt/vemora/VNmTprot.so"));
    admin.grantProgram(QStringLiteral("DEMO"), QStringLiteral("VNmTprot"));
}

void EditorFixture::TearDown() { unloadModule(); }

TFrmNmPInde& EditorFixture::load(int company, const QString& user)
{
    TFrmNmPInde& f = loadAsHost(company, user);
    // The tests reach the record view's controls before it is first shown.
    f.ensureRecordControls();
    return f;
}

TFrmNmPInde& EditorFixture::loadAsHost(int company, const QString& user)
{
    LoadArguments a;
    a.protocolo = QStringLiteral("local");
    a.alias = store;
    a.usuario = user;
    a.password = QStringLiteral("clave de pruebas");
    a.empresa = QString::number(company);
    a.versionFecha = QStringLiteral("1.0;2026-12-23");
    const WId id = loadModule(a);
    EXPECT_NE(id, WId(0));
    // EXPECT_NE does not end the function, and ASSERT cannot be used in one that returns a value;
    // the throw keeps a null pointer from being dereferenced.
    if (!FrmNmPInde)
        throw std::runtime_error("the load made no editor");
    return *FrmNmPInde;
}

void EditorFixture::recordRequests()
{
    recorder = std::make_shared<PathRecordingServer>(createAppServer(appServerLocationFromLogin()));
    FrmNmPInde->DCOMCnction->setAppServer(recorder, loginRequestFromLogin());
}

void EditorFixture::chooseCompany(int company)
{
    TVsCmbCodigo* combo = FrmNmPInde->cmbEmpresa;
    const int i = combo->Codigos().indexOf(QString::number(company));
    ASSERT_GE(i, 0) << "company " << company << " is not offered";
    combo->setCurrentIndex(i);
    // Qt sends activated for a user's choice and not for setCurrentIndex, so the signal is emitted
    // by hand to start the change of company.
    emit combo->activated(i);
}

void EditorFixture::lookup(const std::function<void()>& press, const std::function<void()>& whileShown)
{
    bool shown = false;
    // Queued before the press, because `press` returns once the dialog is closed; the timer fires
    // in the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        shown = Captura->isVisible();
        whileShown();
    });
    // A test that fails to close the dialog must not hang the run.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        ADD_FAILURE() << "the lookup dialog was left open";
        if (Captura && Captura->isVisible())
            Captura->done(QDialog::Rejected);
    });
    watchdog.start(10000);
    press();
    EXPECT_TRUE(shown) << "the lookup dialog did not show";
}

void EditorFixture::cancelLookup() { Captura->BitBtn2->click(); }

void EditorFixture::acceptLookupCode(int code)
{
    SClientDataSet* rows = Captura->CdsTmp;
    ASSERT_TRUE(rows->Locate(rows->field(0)->FieldName(), {code}));
    Captura->BitBtnAceptar->click();
}
