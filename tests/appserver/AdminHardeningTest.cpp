// What the admin commands make and take: private files whatever the umask,
// no existing path or link taken for a password file, the password read as
// the exact bytes of its line, user codes and names that fit their columns.
#include "AdminCommand.h"
#include "AppServerFixture.h"
#include "ColumnTypes.h"
#include "DemoSetup.h"
#include "SqliteDb.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

using namespace appserver;

namespace {

// The permission bits of a path itself (a link is not followed); -1 when
// there is nothing there.
int modeOf(const QString& path)
{
    struct stat st
    {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

bool exists(const QString& path) { return modeOf(path) != -1; }

void writeFile(const QString& path, const QByteArray& bytes, int mode)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool logsIn(const QString& store, const QString& user, const QString& password)
{
    try {
        createLocalAppServer(store)->openSession(AppServerTest::request(user, password));
        return true;
    } catch (const AppServerError&) {
        return false;
    }
}

// The umask for the length of a test case; the admin command inherits it.
class Umask
{
public:
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }

private:
    mode_t saved_;
};

class DataHome
{
public:
    explicit DataHome(const QString& path) : saved_(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", path.toUtf8());
    }
    ~DataHome() { qputenv("XDG_DATA_HOME", saved_); }

private:
    QByteArray saved_;
};

QString demoPassword(const QString& file) { return QString::fromUtf8(contentOf(file)).trimmed(); }

}   // namespace

TEST(AdminHardening, NewStoresAndTheirFilesAreForTheOwnerOnlyWhateverTheUmask)
{
    for (const mode_t mask : {mode_t(022), mode_t(0), mode_t(077), mode_t(0277)}) {
        SCOPED_TRACE(QString::number(mask, 8).toStdString());
        TestDir dir;
        const Umask scope(mask);

        const QString plain = dir.file("a.sqlite");
        EXPECT_EQ(admin({"init", "--store", "sqlite:" + plain}).code, 0);
        EXPECT_EQ(modeOf(plain), 0600);

        const QString demo = dir.file("d.sqlite"), password = dir.file("d.password");
        const Outcome d = admin({"init", "--store", "sqlite:" + demo, "--demo", "--password-file", password});
        EXPECT_EQ(d.code, 0) << d.err.toStdString();
        EXPECT_EQ(modeOf(demo), 0600);
        EXPECT_EQ(modeOf(password), 0600);

        // The write-ahead log and its index exist while a connection is open.
        const QString live = dir.file("live.sqlite");
        StoreAdmin store(live);
        store.upgrade();
        store.addDemoData();
        EXPECT_EQ(modeOf(live), 0600);
        EXPECT_EQ(modeOf(live + "-wal"), 0600);
        EXPECT_EQ(modeOf(live + "-shm"), 0600);
    }
}

TEST(AdminHardening, AnExistingStoreKeepsItsMode)
{
    TestDir dir;
    const Umask scope(022);
    const QString store = dir.file("shared.sqlite");
    writeFile(store, {}, 0640);   // an empty file is an empty SQLite database
    EXPECT_EQ(admin({"init", "--store", "sqlite:" + store}).code, 0);
    EXPECT_EQ(modeOf(store), 0640);
    {
        StoreAdmin open(store);
        open.addDemoData();
        EXPECT_EQ(modeOf(store + "-wal"), 0640) << "the log follows its store";
    }
    // Until a password hash goes in: then it is the owner's only.
    EXPECT_EQ(admin({"add-user", "--store", "sqlite:" + store, "--user", "ANA", "--name", "Ana", "--type", "A",
                     "--companies", "1"},
                    "clave de Ana\n")
                  .code,
              0);
    EXPECT_EQ(modeOf(store), 0600);
    ::chmod(QFile::encodeName(store).constData(), 0644);
    EXPECT_EQ(admin({"user", "set", "--store", "sqlite:" + store, "--user", "ANA", "--password"}, "otra clave\n").code,
              0);
    EXPECT_EQ(modeOf(store), 0600);
    EXPECT_TRUE(logsIn(store, "ANA", "otra clave"));
}

TEST(AdminHardening, ThePasswordFileIsAlwaysANewFile)
{
    struct Case
    {
        const char* what;
        bool storeExists;
        const char* message;
    };
    const Case cases[] = {
        {"file", false, "ya existe"},
        {"file", true, "ya existe"},
        {"link", false, "enlace simbólico"},
        {"link", true, "enlace simbólico"},
        {"dangling link", false, "enlace simbólico"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.storeExists ? ", store made before" : ""));
        TestDir dir;
        const QString store = dir.file("d.sqlite"), password = dir.file("d.password"), target = dir.file("target");
        if (c.storeExists) {
            ASSERT_EQ(admin({"init", "--store", "sqlite:" + store}).code, 0);
        }
        const QByteArray storeBefore = contentOf(store);
        if (QByteArray(c.what) == "file") {
            writeFile(password, "antes\n", 0644);
        } else {
            if (QByteArray(c.what) == "link")
                writeFile(target, "contenido ajeno\n", 0644);
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(password).constData()), 0);
        }

        const Outcome r = admin({"init", "--store", "sqlite:" + store, "--demo", "--password-file", password});
        EXPECT_NE(r.code, 0);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("contenido ajeno") || r.out.contains("antes"));
        EXPECT_EQ(exists(store), c.storeExists) << "nothing is created when refused";
        EXPECT_EQ(contentOf(store), storeBefore);
        if (QByteArray(c.what) == "file") {
            EXPECT_EQ(contentOf(password), "antes\n");
            EXPECT_EQ(modeOf(password), 0644);
        } else {
            EXPECT_TRUE(QFileInfo(password).isSymLink());
            EXPECT_EQ(modeOf(target), QByteArray(c.what) == "link" ? 0644 : -1) << "the target is never touched";
            if (QByteArray(c.what) == "link") {
                EXPECT_EQ(contentOf(target), "contenido ajeno\n");
            }
        }
    }
}

TEST(AdminHardening, AStoreThatCannotBeMadeLeavesNoPasswordFile)
{
    TestDir dir;
    const QString password = dir.file("d.password");
    const Outcome r =
        admin({"init", "--store", "sqlite:" + dir.file("no/d.sqlite"), "--demo", "--password-file", password});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("No se pudo abrir la base de datos")) << r.err.toStdString();
    EXPECT_FALSE(exists(password));
}

// A second init of the same demo store gives a new password in a new file;
// the one it reports is the one that logs in.
TEST(AdminHardening, EveryDemoInitGivesTheStoreThePasswordItWrites)
{
    TestDir dir;
    const QString store = dir.file("d.sqlite");
    ASSERT_EQ(admin({"init", "--store", "sqlite:" + store, "--demo", "--password-file", dir.file("1")}).code, 0);
    ASSERT_EQ(admin({"init", "--store", "sqlite:" + store, "--demo", "--password-file", dir.file("2")}).code, 0);
    EXPECT_FALSE(logsIn(store, "DEMO", demoPassword(dir.file("1"))));
    EXPECT_TRUE(logsIn(store, "DEMO", demoPassword(dir.file("2"))));
}

// The host's demo keeps its password in its own folder and reuses it, but
// never through a link.
TEST(AdminHardening, TheHostsDemoRefusesALinkForItsPasswordFile)
{
    TestDir dir;
    const DataHome home(dir.path());
    const QString folder = dir.path() + "/vemora", target = dir.file("target");
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(target, "contenido ajeno\n", 0644);
    ASSERT_EQ(::symlink("../target", QFile::encodeName(folder + "/demo.password").constData()), 0);

    EXPECT_THROW(prepareDemoLogin(), Exception);
    EXPECT_FALSE(exists(folder + "/demo.sqlite"));
    EXPECT_EQ(modeOf(target), 0644);
    EXPECT_EQ(contentOf(target), "contenido ajeno\n");

    // A plain file that others could read is made private, itself, and reused.
    QFile::remove(folder + "/demo.password");
    const DemoLogin first = prepareDemoLogin();
    ::chmod(QFile::encodeName(folder + "/demo.password").constData(), 0644);
    EXPECT_EQ(prepareDemoLogin().password, first.password);
    EXPECT_EQ(modeOf(folder + "/demo.password"), 0600);
}

// The password is the first line of standard input, as bytes: strict UTF-8,
// its line end "\n" or "\r\n" taken off and nothing else. A line holds no
// line break, so "pw\n\n" is "pw". Stored passwords must log in, so no
// leading byte order mark, which Qt drops when it reads text.
TEST(AdminHardening, ThePasswordIsTheExactTextOfItsLine)
{
    struct Case
    {
        QByteArray input;
        const char* password;   // null when refused
        const char* message;
    };
    const Case cases[] = {
        {"abc\xff\n", nullptr, "UTF-8"},
        {QByteArray("\xff\xfe"
                    "a\0b\0\n",
                    7),
         nullptr, "UTF-8"},   // UTF-16 with its mark is not guessed at
        {"\xc0\xaf\n", nullptr, "UTF-8"},   // an overlong "/"
        {"\xed\xa0\x80\n", nullptr, "UTF-8"},   // a lone surrogate
        {"\n", nullptr, "vacía"},
        {"", nullptr, "vacía"},
        {QByteArray("p\0w\n", 4), nullptr, "nulo"},
        {QByteArray(2000, 'x') + "\n", nullptr, "demasiado larga"},
        {"pw\r\n", "pw", nullptr},
        {"pw\n\n", "pw", nullptr},
        {"pw", "pw", nullptr},
        {" pw \t\n", " pw \t", nullptr},
        {"pw\r\r\n", "pw\r", nullptr},
        {"\xef\xbb\xbfpw\n", nullptr, "U+FEFF"},   // a login's text would lose it
        {"p\xef\xbb\xbfw\n", "p\xef\xbb\xbfw", nullptr},
        {"ca\xc3\xb1"
         "a\n",
         "ca\xc3\xb1"
         "a",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.left(20).toPercentEncoding().toStdString());
        TestDir dir;
        const QString store = dir.file("s.sqlite");
        const Outcome r =
            admin({"add-user", "--store", "sqlite:" + store, "--user", "ana", "--name", "Ana", "--type", "A"}, c.input);
        if (!c.password) {
            EXPECT_EQ(r.code, 2);
            EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
            EXPECT_FALSE(exists(store)) << "nothing is created when refused";
            continue;
        }
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(logsIn(store, "ANA", QString::fromUtf8(c.password)));
    }
}

TEST(AdminHardening, UserCodesNamesAndTypesKeepToTheirColumns)
{
    struct Case
    {
        QString user, name, type;
        const char* stored;   // the code saved, null when refused
        const char* message;
    };
    const QString ana = "Ana";
    const Case cases[] = {
        {"maria", "María Díaz", "A", "MARIA", nullptr},
        {"a_b-c.9", ana, "B", "A_B-C.9", nullptr},
        {"ANA", QString(60, QChar(0xe1)), "A", "ANA", nullptr},   // sixty characters, more bytes
        {"ß", ana, "A", nullptr, "no admite \"ß\""},   // never "SS", another user
        {"ﬁ", ana, "A", nullptr, "no admite"},   // nor "FI"
        {"Ａ", ana, "A", nullptr, "no admite"},
        {"ana\t", ana, "A", nullptr, "U+0009"},
        {"an\na", ana, "A", nullptr, "U+000A"},
        {" ana", ana, "A", nullptr, "el espacio"},
        {"ana/1", ana, "A", nullptr, "no admite \"/\""},
        {"ABCDEFGHI", ana, "A", nullptr, "entre 1 y 8"},
        {"ANA", QString(61, 'x'), "A", nullptr, "61 caracteres; el máximo es 60"},
        {"ANA", QString(100000, 'x'), "A", nullptr, "el máximo es 60"},
        {"ANA", "Ana\nPérez", "A", nullptr, "caracteres de control"},
        {"ANA", "Ana\x1b[2J", "A", nullptr, "caracteres de control"},
        {"ANA", QString("Ana") + QChar(0x2028), "A", nullptr, "caracteres de control"},
        {"ANA", "   ", "A", nullptr, "vacío"},
        {"ANA", ana, "ABC", nullptr, "uno o dos"},
        {"ANA", ana, "A ", nullptr, "espacios"},
        {"ANA", ana, "\t", nullptr, "espacios"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.user + " / " + c.name.left(20) + " / " + c.type).toStdString());
        TestDir dir;
        const QString store = dir.file("s.sqlite");
        const Outcome r =
            admin({"add-user", "--store", "sqlite:" + store, "--user", c.user, "--name", c.name, "--type", c.type},
                  "clave\n");
        if (!c.stored) {
            EXPECT_EQ(r.code, 2);
            EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
            EXPECT_FALSE(exists(store)) << "nothing is created when refused";
            continue;
        }
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.trimmed(), QString("Usuario %1 guardado.").arg(c.stored));
        store::SqliteDb db(store, store::SqliteDb::Mode::ReadOnly);
        store::Statement& s = db.cached("SELECT NOM_USUA FROM GN_USUAR WHERE COD_USUA = ?");
        s.bind(1, QString(c.stored));
        ASSERT_TRUE(s.step());
        EXPECT_EQ(s.value(0, FieldType::String).toString(), c.name);
        s.reset();
    }
}

// The checks run before any store is open, so they keep their own figures;
// these are the migration's.
TEST(AdminHardening, TheUserChecksKnowTheColumnSizes)
{
    TestDir dir;
    StoreAdmin admin(dir.file("s.sqlite"));
    admin.upgrade();
    const store::TableInfo* users = admin.db().tableInfo("GN_USUAR");
    ASSERT_NE(users, nullptr);
    const auto size = [&](const char* column) {
        for (const store::TableColumn& c : users->columns) {
            store::DeclaredType t;
            if (c.name == column && store::parseDeclaredType(c.declaredType, t))
                return t.size;
        }
        return -1;
    };
    EXPECT_EQ(size("COD_USUA"), StoreAdmin::kUserCodeSize);
    EXPECT_EQ(size("NOM_USUA"), StoreAdmin::kUserNameSize);
    EXPECT_EQ(size("TIP_USUA"), StoreAdmin::kUserTypeSize);
}
