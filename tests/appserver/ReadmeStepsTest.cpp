// The README's steps for a store of one's own, read from the README itself
// and run as a shell runs them, on SQLite and on PostgreSQL: the store, a
// company with its logo, types, a user, then the report printed by the host.
#include "AppServerDaemon.h"
#include "AppServerFixture.h"
#include "PgDatabase.h"
#include "PgTestDatabase.h"
#include "ToolRun.h"
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <memory>

using namespace appserver;

namespace {

const char* const kPassword = "clave de ADMIN";

// The fenced block under the README's marker "run by ...: name".
QString readmeBlock(const QString& name)
{
    QFile f(QStringLiteral(VEMORA_README));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    const QRegularExpression block(
        QStringLiteral("<!-- run by tests/appserver/ReadmeStepsTest.cpp: %1 -->\\n```sh\\n(.*?)```")
            .arg(QRegularExpression::escape(name)),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = block.match(text);
    EXPECT_TRUE(m.hasMatch()) << name.toStdString();
    return m.captured(1);
}

struct ScriptRun
{
    int code = -1;
    QString out;
};

ScriptRun runScript(const QString& dir, const QString& script, const QByteArray& input)
{
    QFile f(dir + QStringLiteral("/pasos.sh"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(script.toUtf8());
    f.close();
    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "VEMORA_PASSWORD"})
        env.remove(name);
    env.insert("HOME", dir);
    sh.setProcessEnvironment(env);
    sh.setWorkingDirectory(dir);
    sh.setProcessChannelMode(QProcess::MergedChannels);
    sh.start(QStringLiteral("bash"), {QStringLiteral("-e"), f.fileName()});
    sh.write(input);
    sh.closeWriteChannel();
    ScriptRun r;
    if (!sh.waitForFinished(120000)) {
        sh.kill();
        sh.waitForFinished();
    }
    r.code = sh.exitStatus() == QProcess::NormalExit ? sh.exitCode() : -1;
    r.out = QString::fromUtf8(sh.readAll());
    return r;
}

class ReadmeSteps : public ::testing::TestWithParam<const char*>
{
protected:
    bool postgres() const { return QString(GetParam()) == "Postgres"; }

    void SetUp() override
    {
        if (postgres()) {
            SKIP_WITHOUT_PG_CLUSTER();
            pg = std::make_unique<PgTestDatabase>(PgTestDatabase::Schema::None);
        }
        // As the README's reader stands: in the source tree, with the build
        // in build/ and a logo of the company's at hand.
        ASSERT_TRUE(QFile::link(QStringLiteral(VEMORA_BUILD_DIR), dir.file("build")));
        QImage logo(120, 40, QImage::Format_RGB32);
        logo.fill(Qt::darkGreen);
        ASSERT_TRUE(logo.save(dir.file("logo.png"), "PNG"));
    }

    // The store line names the test's own store on PostgreSQL; the daemon
    // listens on a port free now, and the shell waits for it to say so, as
    // a reader does, and stops it at the end.
    QString script(const QString& steps)
    {
        QString s = QStringLiteral("trap 'kill $(jobs -p) 2>/dev/null || true' EXIT\n") + steps;
        if (postgres())
            s.replace(QRegularExpression(QStringLiteral("^STORE=[^\\n]*"), QRegularExpression::MultilineOption),
                      QStringLiteral("STORE='%1'").arg(pg->uri()));
        const QString port = QString::number(unusedLoopbackPort());
        s.replace(QStringLiteral("127.0.0.1:50051"), QStringLiteral("127.0.0.1:") + port);
        s.replace(
            QRegularExpression(QStringLiteral("^(build/bin/vemora-appserver serve [^\\n]*) &$"),
                               QRegularExpression::MultilineOption),
            QStringLiteral("\\1 > serve.log 2>&1 &\n"
                           "for i in $(seq 300); do grep -q 'escuchando en' serve.log && break; sleep 0.1; done\n"));
        return s;
    }

    // The report of a login, through the path the steps took.
    ScriptRun report(const QString& user, const QString& password, int company)
    {
        const QString login = postgres() ? QStringLiteral("--protocol grpc --server 127.0.0.1:50051")
                                         : QStringLiteral("--protocol local --alias datos.db");
        const QString serve = postgres() ? QStringLiteral("build/bin/vemora-appserver serve --store \"$STORE\" "
                                                          "--listen 127.0.0.1:50051 &\n")
                                         : QString();
        return runScript(
            dir.path(),
            script(QStringLiteral("STORE=x\n") + serve
                   + QStringLiteral("VEMORA_PASSWORD='%1' build/bin/vemora report %2 --user %3 --company %4 "
                                    "--format pdf --out otro.pdf\n")
                         .arg(password, login, user)
                         .arg(company)),
            {});
    }

    TestDir dir;
    std::unique_ptr<PgTestDatabase> pg;
};

}   // namespace

TEST_P(ReadmeSteps, MakeAStoreOfOnesOwnAndPrintItsReport)
{
    const QString steps =
        readmeBlock("own-store") + readmeBlock(postgres() ? "own-store-postgresql" : "own-store-sqlite");
    const ScriptRun r = runScript(dir.path(), script(steps), QByteArray(kPassword) + '\n');
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(kPassword));
    const QString text = toolOutput("pdftotext", {"-layout", dir.file("parametros.pdf"), "-"});
    EXPECT_TRUE(text.contains("Industrias Andinas S.A.S.")) << text.toStdString();
    EXPECT_TRUE(text.contains("NIT: 900123456")) << text.toStdString();
    // The company's logo heads the page, at its own size in pixels.
    const QString images = toolOutput("pdfimages", {"-list", dir.file("parametros.pdf")});
    EXPECT_TRUE(images.contains(QRegularExpression("image +120 +40 "))) << images.toStdString();

    // The coverage check of the new company's table: no range yet, so no fault.
    const ScriptRun check = runScript(
        dir.path(), script(readmeBlock("own-store").section('\n', 0, 0) + '\n' + readmeBlock("check-ranges")), {});
    EXPECT_EQ(check.code, 0) << check.out.toStdString();
    EXPECT_TRUE(check.out.contains("Sin huecos ni traslapes en los 0 rangos de la empresa 1"))
        << check.out.toStdString();

    // A login the store refuses says why, and the host ends with status 1.
    StoreAdmin admin =
        postgres() ? StoreAdmin(std::make_unique<store::pg::PgDatabase>(pg->uri())) : StoreAdmin(dir.file("datos.db"));
    admin.addCompany({2, "CCA", "Comercializadora del Caribe", 800654321, 57, {}});
    admin.addUser({"NADIE", "Sin empresas", "A", {}}, "otra clave", HashCost::Minimal);
    const struct
    {
        QString user, password;
        int company;
        QString message;
    } refused[] = {
        {"ADMIN", kPassword, 5, "La empresa 5 no existe."},
        {"ADMIN", kPassword, 2, "El usuario ADMIN no tiene acceso a la empresa 2."},
        {"NADIE", "otra clave", 1, "El usuario NADIE no tiene acceso a ninguna empresa."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message.toStdString());
        const ScriptRun login = report(c.user, c.password, c.company);
        EXPECT_EQ(login.code, 1);
        EXPECT_TRUE(login.out.contains(c.message)) << login.out.toStdString();
        EXPECT_FALSE(QFile::exists(dir.file("otro.pdf")));
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, ReadmeSteps, ::testing::Values("Sqlite", "Postgres"),
                         [](const auto& info) { return std::string(info.param); });
