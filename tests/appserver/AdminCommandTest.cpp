/*
 * Runs the admin program as a child process and checks its exit status, its two streams and the
 * store it leaves behind. The parameterised suite repeats its cases on an SQLite file and on a
 * PostgreSQL database, each prepared by init in SetUp. Within a test the commands build on each
 * other, so their order matters. The copy and backup tests fill one demo store, keep its rows as
 * the reference and compare them after each transfer. Logins and row dumps open the stores in this
 * process, beside the commands.
 */
#include "AdminCommand.h"
#include "AppServerFixture.h"
#include "PgDatabase.h"
#include "PgTestDatabase.h"
#include "SqliteDb.h"
#include "StoreCopy.h"
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <memory>
#include <sys/stat.h>

using namespace appserver;

TEST(AdminCommand, InitAndAddUserMakeAStoreOneCanLogInto)
{
    TestDir dir;
    const QString store = "sqlite:" + dir.file("a.sqlite");
    EXPECT_EQ(admin({"init", "--store", store}).code, 0);
    EXPECT_EQ(admin({"init", "--store", store}).code, 0) << "upgrading a current store is a no-op";
    // Both companies have to exist before add-user below names them in --companies.
    for (const char* code : {"1", "2"})
        ASSERT_EQ(admin({"company", "add", "--store", store, "--code", code, "--initials", "E", "--name", "Empresa",
                         "--nit", "900"})
                      .code,
                  0);
    // The password goes in on standard input with its line end. The login below leaves the "\n"
    // out and gives the user code in capitals, so this one case also covers the stripped line end
    // and the upper-cased code.
    const Outcome added = admin(
        {"add-user", "--store", store, "--user", "maria", "--name", "María Díaz", "--type", "A", "--companies", "1,2"},
        "secreto largo\n");
    EXPECT_EQ(added.code, 0) << added.err.toStdString();
    EXPECT_FALSE(added.out.contains("secreto"));
    auto s = createLocalAppServer(dir.file("a.sqlite"));
    EXPECT_EQ(s->openSession(AppServerTest::request("MARIA", "secreto largo")).userName, "María Díaz");

    const Outcome demo = admin({"init", "--store", "sqlite:" + dir.file("d.sqlite"), "--demo"});
    EXPECT_EQ(demo.code, 0) << demo.err.toStdString();
    // With no --password-file given, the password is looked for beside the store, under the
    // store's own name plus ".demo-password".
    QFile pw(dir.file("d.sqlite.demo-password"));
    ASSERT_TRUE(pw.open(QIODevice::ReadOnly));
    // An empty file would not slip through: a string always contains the empty string, so the
    // check below would fail.
    const QString password = QString::fromUtf8(pw.readAll()).trimmed();
    EXPECT_FALSE(demo.out.contains(password)) << "the password is only in its file";
    // Zeroed first, so that a failed stat leaves mode 0 and the comparison with 0600 fails instead
    // of reading stray memory.
    struct stat st
    {};
    ::stat(QFile::encodeName(pw.fileName()).constData(), &st);
    // The mask drops the file type bits and keeps the permissions: reading and writing for the
    // owner, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto d = createLocalAppServer(dir.file("d.sqlite"));
    EXPECT_NO_THROW(d->openSession(AppServerTest::request("DEMO", password)));
}

// Asking for help is no error: the usage on the standard output, status 0.
TEST(AdminCommand, HelpPrintsTheUsageAndSucceeds)
{
    // "serve --help" has to print and exit like the others. If it started serving instead, admin()
    // would wait out its 30 seconds and report the failure.
    for (const QStringList& args : {QStringList{"--help"}, QStringList{"-h"}, QStringList{"serve", "--help"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome r = admin(args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("Uso:")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("vemora-appserver serve")) << r.out.toStdString();
        EXPECT_EQ(r.err, "");
    }
}

// Runs each bad command line once. In this table status 2 goes with a command line that is refused
// and status 1 with a store that cannot be opened.
TEST(AdminCommand, BadUsageFailsWithAMessage)
{
    struct Case
    {
        QStringList args;
        int code;
        // A fragment looked for in standard error, so the rest of the message may change freely.
        const char* text;
    };
    // The first row passes no arguments at all. The user code ABCDEFGHI has nine characters, one
    // more than allowed, yet that row expects the complaint about the company code: the list of
    // companies is judged first.
    const Case cases[] = {
        {{}, 2, "Falta la orden."},
        {{"stop"}, 2, "Orden desconocida: stop"},
        {{"init"}, 2, "Falta la opción --store."},
        {{"init", "--store", "mysql://x"}, 2, "Almacén no admitido"},
        // The store's URI is named without its password.
        {{"init", "--store", "mysql://ana:secreto@h/db?password=secreto"},
         2,
         "Almacén no admitido: mysql://ana@h/db ("},
        {{"add-user", "--store", "sqlite:/tmp/x.sqlite", "--user", "ABCDEFGHI", "--name", "N", "--type", "A",
          "--companies", "x"},
         2,
         "Código de empresa no válido: x"},
        {{"init", "--store", "sqlite:/nonexistent-dir/x.sqlite"}, 1, "No se pudo abrir la base de datos"},
        {{"init", "--store", "sqlite:/tmp/x.sqlite", "--password-file", "/tmp/x.password"}, 2, "solo vale con --demo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Outcome r = admin(c.args);
        // EXPECT rather than ASSERT here, so that one failing row does not hide the results of the
        // rows after it.
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.err.contains(c.text)) << r.err.toStdString();
        // Only the row with a password in its URI can break this; it is checked in both places a
        // password may stand, before the host and in the query.
        EXPECT_FALSE(r.err.contains("secreto")) << r.err.toStdString();
    }
}

namespace {

// Encodes a plain one-colour image in memory. `format` is the name QImage's writers know, and the
// size can be set so that a test can exceed the limit on pixels.
QByteArray picture(const char* format, int w = 60, int h = 30)
{
    QImage img(w, h, QImage::Format_RGB32);
    // A new QImage of a given size holds uninitialised pixels; without the fill the encoded bytes
    // and their number could differ from run to run.
    img.fill(Qt::darkBlue);
    QByteArray bytes;
    // The buffer writes straight into `bytes`, so the array must be declared before it and is
    // complete at the return, though the buffer is still open.
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return bytes;
}

// Returns the full path, ready for an option such as --logo. The file is flushed and closed when
// `f` goes out of scope, before the caller can hand the path to a command.
QString writeFile(const TestDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile f(dir.file(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

// The commands on an SQLite file and on a PostgreSQL database alike.
class StoreCommands : public ::testing::TestWithParam<const char*>
{
protected:
    // Chooses the store by the test's parameter and lets init make its tables. Without a cluster
    // the PostgreSQL instance is skipped before any command runs.
    void SetUp() override
    {
        if (QString(GetParam()) == "Postgres") {
            SKIP_WITHOUT_PG_CLUSTER();
            pg = std::make_unique<PgTestDatabase>(PgTestDatabase::Schema::None);
            store = pg->uri();
        } else {
            store = "sqlite:" + dir.file("s.sqlite");
        }
        const Outcome init = admin({"init", "--store", store});
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // store that init did not finish.
        ASSERT_EQ(init.code, 0) << init.err.toStdString();
    }

    // Runs a command on the store: its options after --store.
    Outcome run(const QStringList& command, const QStringList& options, const QByteArray& input = {})
    {
        // The words of the command must come first: {"type", "list"} with {"--company", "1"}
        // becomes "type list --store <uri> --company 1".
        return admin(command + QStringList{"--store", store} + options, input);
    }
    // For commands expected to succeed. The heading stays as the first line, so a list without
    // entries has size 1 and `.mid(1)` gives just the entries.
    QStringList lines(const QStringList& command, const QStringList& options = {})
    {
        const Outcome r = run(command, options);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        // Skipping empty parts drops the piece after the last line break, which would otherwise
        // count as one more line.
        return r.out.split('\n', Qt::SkipEmptyParts);
    }

    TestDir dir;
    // Null for the SQLite instance; for PostgreSQL it has to live as long as the test uses
    // `store`.
    std::unique_ptr<PgTestDatabase> pg;
    // The URI given to --store, set in SetUp before init runs.
    QString store;
};

}   // namespace

TEST_P(StoreCommands, CompaniesTypesAndPrototypesAreKeptAndListed)
{
    // Kept in variables because the listing prints a logo's size in bytes, which is compared with
    // the size of the file that went in.
    const QByteArray png = picture("PNG"), jpeg = picture("JPEG");
    const QString logo = writeFile(dir, "logo.png", png);
    ASSERT_EQ(run({"company", "add"}, {"--code", "1", "--initials", "IAN", "--name", "Industrias Andinas S.A.S.",
                                       "--nit", "900123456", "--country", "57", "--logo", logo})
                  .code,
              0);
    ASSERT_EQ(
        run({"company", "add"}, {"--code", "2", "--initials", "CCA", "--name", "Comercializadora", "--nit", "8001"})
            .code,
        0);
    // Fields are separated by tabs and an empty one keeps its place: company 2 has no country,
    // hence the two tabs between 8001 and "no".
    EXPECT_EQ(lines({"company", "list"}),
              (QStringList{"EMPRESA\tINICIALES\tNOMBRE\tNIT\tPAIS\tLOGOTIPO",
                           QString("1\tIAN\tIndustrias Andinas S.A.S.\t900123456\t57\t%1 bytes").arg(png.size()),
                           "2\tCCA\tComercializadora\t8001\t\tno"}));
    const QString jpg = writeFile(dir, "logo.jpg", jpeg);
    // Only the options given are changed. The listing below still shows the initials CCA and the
    // NIT 8001 beside the new name and logo.
    ASSERT_EQ(run({"company", "set"}, {"--code", "2", "--name", "Comercializadora del Caribe", "--logo", jpg}).code, 0);
    ASSERT_EQ(run({"company", "set"}, {"--code", "1", "--no-logo"}).code, 0);
    EXPECT_EQ(lines({"company", "list"}).mid(1),
              (QStringList{"1\tIAN\tIndustrias Andinas S.A.S.\t900123456\t57\tno",
                           QString("2\tCCA\tComercializadora del Caribe\t8001\t\t%1 bytes").arg(jpeg.size())}));

    // Added with code 2 before code 1, so the listing in order of code cannot come from the order
    // of insertion.
    for (const auto& [code, name] : {std::pair{"2", "Demás años, 20 días"}, {"1", "Primer año, 30 días"}})
        ASSERT_EQ(run({"type", "add"}, {"--company", "1", "--code", code, "--name", name}).code, 0);
    ASSERT_EQ(run({"type", "set"}, {"--company", "1", "--code", "2", "--name", "Demás años: 20 días"}).code, 0);
    EXPECT_EQ(lines({"type", "list"}, {"--company", "1"}),
              (QStringList{"TIPO\tNOMBRE", "1\tPrimer año, 30 días", "2\tDemás años: 20 días"}));
    // Types belong to one company: those of company 1 do not show here, and only the heading is
    // left.
    EXPECT_EQ(lines({"type", "list"}, {"--company", "2"}), QStringList{"TIPO\tNOMBRE"});
    ASSERT_EQ(run({"prototype", "add"}, {"--company", "1", "--code", "1", "--name", "Base indemnización"}).code, 0);
    // The kind is given as a small "o" and listed as "O"; the prototype before it, added without
    // --kind, is listed as "B".
    ASSERT_EQ(run({"prototype", "add"}, {"--company", "1", "--code", "10", "--name", "Nómina", "--kind", "o"}).code, 0);
    EXPECT_EQ(lines({"prototype", "list"}, {"--company", "1"}),
              (QStringList{"PROTOTIPO\tNOMBRE\tCLASE", "1\tBase indemnización\tB", "10\tNómina\tO"}));
    ASSERT_EQ(run({"prototype", "remove"}, {"--company", "1", "--code", "10"}).code, 0);
    ASSERT_EQ(run({"type", "remove"}, {"--company", "1", "--code", "2"}).code, 0);
    // The heading and type 1, after type 2 was removed.
    EXPECT_EQ(lines({"type", "list"}, {"--company", "1"}).size(), 2);

    // A company with a user granted it stays unless its data goes too; its
    // types and prototypes go with it.
    ASSERT_EQ(run({"add-user"}, {"--user", "ana", "--name", "Ana", "--type", "A", "--companies", "1"}, "clave\n").code,
              0);
    // Type 1 and prototype 1 still exist at this point but are not in the counts of the message;
    // the user's access alone is enough for the refusal.
    const Outcome refused = run({"company", "remove"}, {"--code", "1"});
    EXPECT_EQ(refused.code, 2);
    EXPECT_TRUE(
        refused.err.contains("La empresa 1 tiene 0 registro(s) de parámetros, 0 rango(s), 1 usuario(s) con acceso"))
        << refused.err.toStdString();
    ASSERT_EQ(run({"company", "remove"}, {"--code", "1", "--with-data"}).code, 0);
    EXPECT_EQ(lines({"company", "list"}).size(), 2);
    // The user outlives the company and loses only the access to it: the two tabs at the end stand
    // for empty companies and programs.
    EXPECT_EQ(lines({"user", "list"}).mid(1), QStringList{"ANA\tAna\tA\tsí\t\t"});
    // Uses run() because lines() expects status 0, and here the error text is what matters.
    EXPECT_EQ(run({"type", "list"}, {"--company", "1"}).err.trimmed(), "La empresa 1 no existe.");
}

// Puts one company in the store, tries each wrong command on it, and then lists the store again to
// show that nothing was added or changed.
TEST_P(StoreCommands, WrongInputIsRefusedInSpanishAndChangesNothing)
{
    ASSERT_EQ(run({"company", "add"}, {"--code", "1", "--initials", "IAN", "--name", "Andinas", "--nit", "9"}).code, 0);
    // Named .png but holding text: the refusal has to come from the content, not from the
    // extension.
    const QString text = writeFile(dir, "logo.png", "no soy una imagen");
    // 4001 pixels wide and only 10 high, so a single side over the limit is enough; the expected
    // message gives both.
    const QString huge = writeFile(dir, "huge.png", picture("PNG", 4001, 10));
    // 600 * 1024 is 614400 bytes against a maximum of 524288. The bytes are no image either, yet
    // the message expected is the one about size, so size is judged before content.
    const QString big = writeFile(dir, "big.png", QByteArray(600 * 1024, 'x'));
    struct Case
    {
        QStringList command, options;
        int code;
        QString message;
    };
    // The rows that would add company 2 break one rule each and are otherwise valid, so the
    // message points to that rule. The values sit just past a limit where there is one: 16 digits
    // for a NIT of at most 15, 41 characters for a type name of at most 40.
    const Case cases[] = {
        {{"company", "add"},
         {"--code", "1", "--initials", "X", "--name", "Otra", "--nit", "1"},
         2,
         "La empresa 1 ya existe"},
        {{"company", "add"},
         {"--code", "0", "--initials", "X", "--name", "N", "--nit", "1"},
         2,
         "--code necesita un código de 1 a 32767"},
        {{"company", "add"}, {"--code", "40000", "--initials", "X", "--name", "N", "--nit", "1"}, 2, "de 1 a 32767"},
        {{"company", "add"}, {"--code", "2", "--initials", "X", "--name", "N", "--nit", "9.5"}, 2, "--nit necesita"},
        {{"company", "add"},
         {"--code", "2", "--initials", "X", "--name", "N", "--nit", "1234567890123456"},
         2,
         "de 1 a 15 cifras"},
        {{"company", "add"},
         {"--code", "2", "--initials", "DEMASIADO LARGA", "--name", "N", "--nit", "1"},
         2,
         "El nombre corto de la empresa tiene 15 caracteres; el máximo es 10."},
        {{"company", "add"},
         {"--code", "2", "--initials", "X", "--name", "Dos\nlíneas", "--nit", "1"},
         2,
         "caracteres de control (U+000A)"},
        {{"company", "add"}, {"--code", "2", "--initials", "X", "--name", "N"}, 2, "Falta la opción --nit."},
        {{"company", "add"},
         {"--code", "2", "--initials", "X", "--name", "N", "--nit", "1", "--logo", text},
         2,
         "no es una imagen PNG ni JPEG"},
        {{"company", "add"},
         {"--code", "2", "--initials", "X", "--name", "N", "--nit", "1", "--logo", big},
         2,
         "el máximo es 512 KiB"},
        {{"company", "add"},
         {"--code", "2", "--initials", "X", "--name", "N", "--nit", "1", "--logo", huge},
         2,
         "mide 4001×10 píxeles"},
        {{"company", "add"},
         {"--code", "2", "--initials", "X", "--name", "N", "--nit", "1", "--logo", dir.file("no")},
         2,
         "no existe"},
        {{"company", "set"}, {"--code", "1"}, 2, "Nada que cambiar"},
        {{"company", "set"}, {"--code", "5", "--name", "N"}, 2, "La empresa 5 no existe."},
        {{"company", "remove"}, {"--code", "5"}, 2, "La empresa 5 no existe."},
        {{"company", "frobnicate"}, {}, 2, "Acción desconocida de company: frobnicate (add, set, list, remove)."},
        {{"type", "add"}, {"--company", "5", "--code", "1", "--name", "T"}, 2, "La empresa 5 no existe."},
        {{"type", "add"}, {"--company", "1", "--code", "1", "--name", QString(41, 'x')}, 2, "el máximo es 40"},
        {{"type", "set"},
         {"--company", "1", "--code", "9", "--name", "T"},
         2,
         "El tipo de indemnización 9 de la empresa 1 no existe."},
        {{"type", "remove"}, {"--company", "1", "--code", "9"}, 2, "no existe"},
        {{"prototype", "add"},
         {"--company", "1", "--code", "1", "--name", "P", "--kind", "BB"},
         2,
         "La clase del prototipo es una letra"},
        {{"user", "grant"}, {"--user", "NADIE", "--companies", "1"}, 2, "El usuario NADIE no existe."},
        {{"user", "disable"}, {"--user", "NADIE"}, 2, "El usuario NADIE no existe."},
        {{"program", "grant"}, {"--user", "NADIE", "--name", "VNmPinde"}, 2, "El usuario NADIE no existe."},
        {{"program", "remove"}, {"--name", "NINGUNO"}, 2, "El programa NINGUNO no existe."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.command + c.options).join(' ').toStdString());
        const Outcome r = run(c.command, c.options);
        EXPECT_EQ(r.code, c.code);
        // The message has to be on standard error; text on standard output would not satisfy this.
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    // Exactly the company added at the start: no row with code 2 got in, and the refused duplicate
    // did not rename company 1.
    EXPECT_EQ(lines({"company", "list"}),
              (QStringList{"EMPRESA\tINICIALES\tNOMBRE\tNIT\tPAIS\tLOGOTIPO", "1\tIAN\tAndinas\t9\t\tno"}));
    EXPECT_EQ(lines({"type", "list"}, {"--company", "1"}).size(), 1);
    // Calls admin() directly, since run() would name the fixture's own store. The path is an
    // SQLite one in both instances of the suite.
    const Outcome missing = admin({"company", "list", "--store", "sqlite:" + dir.file("falta.sqlite")});
    EXPECT_EQ(missing.code, 2);
    EXPECT_TRUE(missing.err.contains("no existe; créelo con vemora-appserver init")) << missing.err.toStdString();
    // Opening an SQLite file for writing can create it, so a mistyped path must be refused before
    // that leaves an empty store behind.
    EXPECT_FALSE(QFile::exists(dir.file("falta.sqlite")));
}

TEST_P(StoreCommands, UsersAreGrantedOnlyCompaniesThatExist)
{
    ASSERT_EQ(run({"company", "add"}, {"--code", "1", "--initials", "IAN", "--name", "Andinas", "--nit", "9"}).code, 0);
    // Company 1 exists and 5 does not: one unknown code refuses the whole command, and the message
    // names just that code.
    const Outcome noCompany =
        run({"add-user"}, {"--user", "ana", "--name", "Ana", "--type", "A", "--companies", "1,5"}, "clave\n");
    EXPECT_EQ(noCompany.code, 2);
    EXPECT_EQ(noCompany.err.trimmed(), "La empresa 5 no existe.");
    ASSERT_EQ(run({"add-user"}, {"--user", "ana", "--name", "Ana", "--type", "A", "--companies", "1"}, "clave\n").code,
              0);
    // Company 7 is unknown, so this grant fails as a whole; the user listing below still shows
    // company 1 alone.
    const Outcome grant = run({"user", "grant"}, {"--user", "ana", "--companies", "1,7"});
    EXPECT_EQ(grant.code, 2);
    EXPECT_EQ(grant.err.trimmed(), "La empresa 7 no existe.");

    // The module's programs are there from init; a grant makes them the user's.
    EXPECT_EQ(lines({"program", "list"}),
              (QStringList{"PROGRAMA\tRUTA", "VNmPinde\tVErUrora.so", "VNmTprot\tVNmTprot.so"}));
    ASSERT_EQ(run({"program", "grant"}, {"--user", "ana", "--name", "VNmTprot"}).code, 0);
    // --password takes no value on the command line; the new password is read from standard input,
    // as add-user does.
    ASSERT_EQ(
        run({"user", "set"}, {"--user", "ana", "--name", "Ana Pérez", "--type", "B", "--password"}, "nueva\n").code, 0);
    EXPECT_EQ(lines({"user", "list"}), (QStringList{"USUARIO\tNOMBRE\tTIPO\tACTIVO\tEMPRESAS\tPROGRAMAS",
                                                    "ANA\tAna Pérez\tB\tsí\t1\tVNmTprot"}));

    // The logins are tried only on SQLite, where the server is opened from the file's path. The
    // pointer stays null for PostgreSQL, and the checks below test it first.
    auto server =
        QString(GetParam()) == "Postgres" ? std::shared_ptr<IAppServer>() : createLocalAppServer(dir.file("s.sqlite"));
    if (server) {
        EXPECT_NO_THROW(server->openSession(AppServerTest::request("ANA", "nueva")));
        // The password given to add-user must stop working once "user set" has replaced it.
        EXPECT_THROW(server->openSession(AppServerTest::request("ANA", "clave")), AppServerError);
    }
    ASSERT_EQ(run({"user", "disable"}, {"--user", "ana"}).code, 0);
    ASSERT_EQ(run({"user", "revoke"}, {"--user", "ana", "--companies", "1"}).code, 0);
    ASSERT_EQ(run({"program", "revoke"}, {"--user", "ana", "--name", "VNmTprot"}).code, 0);
    EXPECT_EQ(lines({"user", "list"}).mid(1), QStringList{"ANA\tAna Pérez\tB\tno\t\t"});
    if (server) {
        // The same server accepted this password above. It was opened before the user was
        // disabled, so it has to notice a change made by another process.
        EXPECT_THROW(server->openSession(AppServerTest::request("ANA", "nueva")), AppServerError);
    }
    ASSERT_EQ(run({"user", "enable"}, {"--user", "ana"}).code, 0);
    // Enabling restores the login only: the company and program revoked in between stay revoked.
    EXPECT_EQ(lines({"user", "list"}).mid(1), QStringList{"ANA\tAna Pérez\tB\tsí\t\t"});
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreCommands, ::testing::Values("Sqlite", "Postgres"),
                         [](const auto& info) { return std::string(info.param); });

namespace {

// Dumps a store of either kind as a list of strings, so that two stores can be compared with ==.
// The connection is closed on return and does not stay open across the next command.
QStringList rowsOf(const QString& uri)
{
    if (uri.startsWith("sqlite:")) {
        // "sqlite:" has seven characters; what follows them is the file's path.
        store::SqliteDb db(uri.mid(7), store::SqliteDb::Mode::ReadWrite);
        return storeRows(db);
    }
    store::pg::PgDatabase db(uri);
    return storeRows(db);
}

// The demo's companies, parameters and ranges, with notes and history
// beside them, as a store in use has them.
QString demoStore(const TestDir& dir)
{
    const QString file = dir.file("demo.sqlite");
    StoreAdmin admin(file);
    // The tables must exist before the demo data and the rows below can go in.
    admin.upgrade();
    admin.addDemoData();
    admin.addUser({"ANA", "Ana Pérez", "A", {1, 2}}, "clave", HashCost::Minimal);
    admin.grantProgram("ANA", "VNmTprot");
    // Fractions such as .25 and .5 are exact in binary floating point, so these times can be
    // compared exactly after crossing between the two databases.
    admin.db().run("INSERT INTO GN_NOTAS (FOR_NOTA, CAM_NOTA, LLA_NOTA, COD_EMPR, TEX_NOTA, ACT_USUA, ACT_HORA) "
                   "VALUES ('FrmNmPInde', 'LIM_SMLV', 'COD_EMPR=1', 1, 'Tope revisado en enero', 'ANA', 46000.25)",
                   {});
    // Each entry starts from the value the one before ended with: 201 to 202, 202 to 203, 203 to
    // 204.
    for (int n = 1; n <= 3; ++n)
        admin.db().run("INSERT INTO GN_HISTO (NUM_HIST, COD_EMPR, TAB_HIST, LLA_HIST, OPE_HIST, CAM_HIST, ANT_HIST, "
                       "NUE_HIST, ACT_USUA, ACT_HORA) VALUES (?, 1, 'NM_PINDE', 'COD_EMPR=1', 'M', 'LIM_SMLV', ?, ?, "
                       "'ANA', 46000.5)",
                       {n, QString::number(200 + n), QString::number(201 + n)});
    // A URI, as --from and --store take it; tests that open the file themselves cut the first
    // seven characters off again.
    return "sqlite:" + file;
}

}   // namespace

// SQLite to PostgreSQL and back, every row of every table the same, the
// numbering carried on; a target with data is refused and keeps it.
TEST(StoreCopyCommand, CopiesEveryRowBetweenTheStoresAndRefusesATargetWithData)
{
    SKIP_WITHOUT_PG_CLUSTER();
    TestDir dir;
    const QString demo = demoStore(dir);
    const QStringList rows = rowsOf(demo);
    // Guards the comparisons below: two empty lists would be equal and prove nothing.
    ASSERT_GT(rows.size(), 50);
    PgTestDatabase pg(PgTestDatabase::Schema::None);
    ASSERT_EQ(admin({"init", "--store", pg.uri()}).code, 0) << "a target made by init is still empty";

    // The cluster trusts its socket: the password in the URI is never asked
    // for, and is never printed either.
    const Outcome there = admin({"copy", "--from", demo, "--to", pg.uri() + "&password=secreto"});
    ASSERT_EQ(there.code, 0) << there.err.toStdString();
    EXPECT_TRUE(there.out.contains("NM_PDIND: 18 fila(s)")) << there.out.toStdString();
    // The source is expected in full, the target only by its scheme, because the URI given for it
    // carried a password.
    EXPECT_TRUE(there.out.contains("Copiado " + demo + " en postgresql:")) << there.out.toStdString();
    EXPECT_FALSE((there.out + there.err).contains("secreto")) << there.out.toStdString();
    EXPECT_EQ(rowsOf(pg.uri()), rows);
    {
        // The inner block ends the transaction and closes this connection before the next command
        // reads the database.
        store::pg::PgDatabase db(pg.uri());
        store::Transaction t(db);
        // The demo has 18 ranges, as the copy's output showed; a counter left at its start would
        // hand out a number already in use.
        EXPECT_EQ(db.nextNumber("NM_PDIND", "RMT_PDIN"), 19) << "the range numbers carry on after the copied ones";
    }

    const QString back = "sqlite:" + dir.file("back.sqlite");
    // No init for this target: copy itself has to create the file and its tables.
    const Outcome home = admin({"copy", "--from", pg.uri(), "--to", back});
    ASSERT_EQ(home.code, 0) << home.err.toStdString();
    EXPECT_EQ(rowsOf(back), rows);

    const Outcome again = admin({"copy", "--from", demo, "--to", pg.uri()});
    EXPECT_EQ(again.code, 2);
    EXPECT_TRUE(again.err.contains("El almacén de destino no está vacío: GN_EMPRE tiene 3 fila(s)."))
        << again.err.toStdString();
    // The refusal must come before anything is written, so the target still equals the reference.
    EXPECT_EQ(rowsOf(pg.uri()), rows);
    EXPECT_EQ(admin({"copy", "--from", "sqlite:" + dir.file("no.sqlite"), "--to", back}).code, 2);
}

// A table is read a few rows at a time after the last key read: the pages
// meet exactly, on keys of texts, numbers and several columns alike.
TEST(StoreCopyCommand, ReadsTheSourceInPagesThatMeetExactly)
{
    TestDir dir;
    const QString demo = demoStore(dir);
    store::SqliteDb from(demo.mid(7), store::SqliteDb::Mode::ReadWrite);
    const QStringList rows = storeRows(from);
    // With 1 each row is a page of its own, so each step relies on the last key read. With 7 the
    // pages do not fit evenly: the 18 ranges come as 7, 7 and 4.
    for (int batch : {1, 7}) {
        SCOPED_TRACE(batch);
        store::SqliteDb to(dir.file(QString("paginas-%1.sqlite").arg(batch)), store::SqliteDb::Mode::ReadWrite);
        // Adds up the rows reported for each table; a row counted twice or left out makes the sum
        // differ from the dump.
        qint64 copied = 0;
        copyStore(
            from, to, [&](const CopiedTable& t) { copied += t.rows; }, batch);
        EXPECT_EQ(storeRows(to), rows);
        EXPECT_EQ(copied, rows.size());
    }
    // Placed after the SQLite half, so that half is still checked where there is no cluster.
    SKIP_WITHOUT_PG_CLUSTER();
    PgTestDatabase pg(PgTestDatabase::Schema::None);
    store::pg::PgDatabase there(pg.uri());
    copyStore(from, there, {}, 7);
    store::SqliteDb back(dir.file("vuelta.sqlite"), store::SqliteDb::Mode::ReadWrite);
    // Now PostgreSQL is the source, so its own reading by pages is tested as well.
    copyStore(there, back, {}, 7);
    EXPECT_EQ(storeRows(back), rows);
}

// A backup is an SQLite store: taken from SQLite by the online backup
// while a writer holds its transaction open, from PostgreSQL from one
// snapshot; restored to either kind with every row as it was.
TEST(StoreCopyCommand, BackupAndRestoreRoundTripOnBothStores)
{
    TestDir dir;
    const QString demo = demoStore(dir);
    // Taken before the writer inserts company 9, so the reference holds only committed rows.
    const QStringList rows = rowsOf(demo);

    store::SqliteDb writer(demo.mid(7), store::SqliteDb::Mode::ReadWrite);
    // This transaction stays open while the backup runs: the command must neither wait for it to
    // end nor pick up its row.
    writer.begin();
    writer.run("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) VALUES (9, 'N', 'Sin confirmar', 1)", {});
    const QString liteBackup = dir.file("copia.sqlite");
    const Outcome backup = admin({"backup", "--store", demo, "--out", liteBackup});
    // Committed before the ASSERT, which would leave the test on failure. From here on the demo
    // store has company 9 and no longer equals `rows`.
    writer.commit();
    ASSERT_EQ(backup.code, 0) << backup.err.toStdString();
    EXPECT_EQ(rowsOf("sqlite:" + liteBackup), rows) << "the backup holds what was committed when it was taken";

    // The link points to a file that does not exist. QFile::exists() follows links and would
    // answer false, so a plain check for existence would miss it.
    ASSERT_TRUE(QFile::link(dir.file("otro"), dir.file("enlace.sqlite")));
    for (const QString& taken : {liteBackup, dir.file("enlace.sqlite")}) {
        const Outcome over = admin({"backup", "--store", demo, "--out", taken});
        EXPECT_EQ(over.code, 2);
        EXPECT_TRUE(over.err.contains("ya existe")) << over.err.toStdString();
    }
    // The source has gained company 9 since, so a backup written over this one would show up as a
    // difference.
    EXPECT_EQ(rowsOf("sqlite:" + liteBackup), rows);
    EXPECT_FALSE(QFile::exists(dir.file("otro"))) << "nothing is written through a link";

    const QString restored = "sqlite:" + dir.file("restaurado.sqlite");
    // --from takes the backup as a plain path, while --store takes a URI.
    ASSERT_EQ(admin({"restore", "--from", liteBackup, "--store", restored}).code, 0);
    EXPECT_EQ(rowsOf(restored), rows);
    EXPECT_EQ(admin({"restore", "--from", liteBackup, "--store", restored}).code, 2) << "not over data";

    SKIP_WITHOUT_PG_CLUSTER();
    // Two databases, because a restore is refused where there is data already: one receives the
    // SQLite backup, the other the backup taken from the first.
    PgTestDatabase pg(PgTestDatabase::Schema::None), pgRestored(PgTestDatabase::Schema::None);
    const Outcome toPg = admin({"restore", "--from", liteBackup, "--store", pg.uri()});
    ASSERT_EQ(toPg.code, 0) << toPg.err.toStdString();
    const QString pgBackup = dir.file("copia-pg.sqlite");
    const Outcome fromPg = admin({"backup", "--store", pg.uri(), "--out", pgBackup});
    ASSERT_EQ(fromPg.code, 0) << fromPg.err.toStdString();
    EXPECT_EQ(rowsOf("sqlite:" + pgBackup), rows);
    ASSERT_EQ(admin({"restore", "--from", pgBackup, "--store", pgRestored.uri()}).code, 0);
    // By now the rows have gone from SQLite to PostgreSQL, into a backup file and back into
    // PostgreSQL.
    EXPECT_EQ(rowsOf(pgRestored.uri()), rows);
}
