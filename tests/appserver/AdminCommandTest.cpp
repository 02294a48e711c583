/*
 * Runs the admin binary as a child process and checks its exit codes, its messages and the stores
 * it leaves. The cases go through admin(), which feeds standard input and collects the exit code
 * and both output channels. The first test then opens the stores in this process, so a login
 * judges what the command wrote. The second walks a table of bad command lines.
 */
#include "AppServerFixture.h"
#include <QFile>
#include <QProcess>
#include <sys/stat.h>

using namespace appserver;

namespace {
struct Outcome { int code; QString out, err; };

Outcome admin(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(VEMORA_APPSERVER_BIN, args);
    p.write(input);
    // Ends the input, so that a command reading to the end of it does not wait out the 30 seconds.
    p.closeWriteChannel();
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}
} // namespace

TEST(AdminCommand, InitAndAddUserMakeAStoreOneCanLogInto)
{
    TestDir dir;
    const QString store = "sqlite:" + dir.file("a.sqlite");
    EXPECT_EQ(admin({"init", "--store", store}).code, 0);
    EXPECT_EQ(admin({"init", "--store", store}).code, 0) << "upgrading a current store is a no-op";
    const Outcome added = admin({"add-user", "--store", store, "--user", "maria", "--name", "María Díaz", "--type", "A",
                             "--companies", "1,2"},
                            "secreto largo\n");
    EXPECT_EQ(added.code, 0) << added.err.toStdString();
    EXPECT_FALSE(added.out.contains("secreto")) ;
    auto s = createLocalAppServer(dir.file("a.sqlite"));
    // Added as "maria", found as "MARIA"; the line end sent after the password is not part of it.
    EXPECT_EQ(s->openSession(AppServerTest::request("MARIA", "secreto largo")).userName, "María Díaz");

    const Outcome demo = admin({"init", "--store", "sqlite:" + dir.file("d.sqlite"), "--demo"});
    EXPECT_EQ(demo.code, 0) << demo.err.toStdString();
    QFile pw(dir.file("d.sqlite.demo-password"));
    // Stops here without the file: an empty password would be "contained" in any output.
    ASSERT_TRUE(pw.open(QIODevice::ReadOnly));
    const QString password = QString::fromUtf8(pw.readAll()).trimmed();
    EXPECT_FALSE(demo.out.contains(password)) << "the password is only in its file";
    struct stat st {};
    ::stat(QFile::encodeName(pw.fileName()).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto d = createLocalAppServer(dir.file("d.sqlite"));
    EXPECT_NO_THROW(d->openSession(AppServerTest::request("DEMO", password)));
}

TEST(AdminCommand, BadUsageFailsWithAMessage)
{
    struct Case { QStringList args; int code; const char* text; };
    // Refused arguments end with 2; a well-formed command whose store cannot be opened ends with
    // 1.
    const Case cases[] = {
        {{}, 2, "Falta la orden."},
        {{"stop"}, 2, "Orden desconocida: stop"},
        {{"init"}, 2, "Falta la opción --store."},
        {{"init", "--store", "mysql://x"}, 2, "Almacén no admitido"},
        {{"add-user", "--store", "sqlite:/tmp/x.sqlite", "--user", "ABCDEFGHI", "--name", "N", "--type", "A",
          "--companies", "x"},
         2, "Código de empresa no válido: x"},
        {{"init", "--store", "sqlite:/nonexistent-dir/x.sqlite"}, 1, "No se pudo abrir la base de datos"},
        {{"init", "--store", "sqlite:/tmp/x.sqlite", "--password-file", "/tmp/x.password"}, 2, "solo vale con --demo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Outcome r = admin(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.err.contains(c.text)) << r.err.toStdString();
    }
}
