/*
 * Checks the demo store that prepareDemoLogin sets up: its files and password, the rows it offers
 * through the server, the fit of its texts and the cost of its password hash. The fixture points
 * XDG_DATA_HOME at its own folder, so the store has to be prepared after SetUp. Tests that need a
 * session then log in on the returned alias through a local server, which the fixture keeps for
 * the calls that follow with the session's token.
 */
#include "AppServerFixture.h"
#include "DemoSetup.h"
#include "DemoStore.h"
#include "ColumnTypes.h"
#include "SqliteDb.h"
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <sys/stat.h>

using namespace appserver;

namespace {
// Gives the permission bits alone, without the file type. If stat fails, the zeroed struct yields
// 0, which matches neither 0600 nor 0700, so a file that is not there fails the check.
int mode(const QString& path)
{
    struct stat st
    {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return int(st.st_mode & 0777);
}

class DemoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", saved_); }

    // Opens a session on a new local server and stores that server in the fixture, replacing the
    // one of an earlier login. A refused login comes out as the exception of openSession.
    Session login(const DemoLogin& d)
    {
        auto s = createLocalAppServer(d.alias);
        LoginRequest r = AppServerTest::request(d.user, d.password);
        server = s;
        return s->openSession(r);
    }

    TestDir dir;
    std::shared_ptr<IAppServer> server;
    QByteArray saved_;
};
}   // namespace

TEST_F(DemoTest, FirstUseCreatesTheStoreAndAPrivatePassword)
{
    const DemoLogin d = prepareDemoLogin();
    const QString folder = dir.path() + "/vemora";
    EXPECT_EQ(d.alias, folder + "/demo.sqlite");
    EXPECT_EQ(d.user, "DEMO");
    EXPECT_EQ(d.company, 1);
    EXPECT_GE(d.password.size(), 20);
    EXPECT_EQ(mode(folder + "/demo.password"), 0600);
    EXPECT_EQ(mode(folder), 0700);
    QFile pw(folder + "/demo.password");
    ASSERT_TRUE(pw.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(pw.readAll()).trimmed(), d.password);

    const Session s = login(d);
    EXPECT_EQ(s.userCode, "DEMO");

    // Later runs reuse it; a lost password file gives a fresh password.
    EXPECT_EQ(prepareDemoLogin().password, d.password);
    // Only the password file goes, the store stays. The next call must therefore draw a new
    // password and also put it into the existing store: the new one has to open a session and the
    // old one has to be refused.
    QFile::remove(folder + "/demo.password");
    const DemoLogin again = prepareDemoLogin();
    EXPECT_NE(again.password, d.password);
    EXPECT_NO_THROW(login(again));
    EXPECT_THROW(login(d), AppServerError);
}

TEST_F(DemoTest, DemoDataCoversTheModulesCases)
{
    const DemoLogin d = prepareDemoLogin();
    const QString t = login(d).token;
    IAppServer& s = *server;

    const DataPacket pinde = s.fetch(t, "DtsPNmPInde", " SELECT * FROM NM_PINDE ", {});
    ASSERT_EQ(pinde.rows.size(), 3);
    QSet<QString> discounts;
    for (const Row& r : pinde.rows) {
        EXPECT_EQ(r[pinde.columnIndex("LIM_SMLV")].toInt(), 204);
        EXPECT_EQ(r[pinde.columnIndex("POR_RETE")].toDouble(), 20.0);
        discounts.insert(r[pinde.columnIndex("DES_DIAN")].toString());
    }
    EXPECT_EQ(discounts, (QSet<QString>{"S", "N"}));

    // Gathered over the three companies, so the check after the loop asks that 1, 2 and 3 all
    // occur somewhere, not in each company.
    QSet<int> ranFech;
    for (int company : {1, 2, 3}) {
        const QVector<Param> p = AppServerTest::company(company);
        const DataPacket ranges = s.fetch(t, "DtsPNmPdind", {}, p);
        EXPECT_GE(ranges.rows.size(), 4);
        QHash<QString, int> typesPerRange;
        for (const Row& r : ranges.rows) {
            ranFech.insert(r[ranges.columnIndex("RAN_FECH")].toInt());
            // Columns 4 to 7 make a key such as "0-1/0-10", and the count says how many rows share
            // it. Two spans crossed with two give four keys, and a count above 1 is a range with
            // more than one type.
            typesPerRange[r[4].toString() + "-" + r[5].toString() + "/" + r[6].toString() + "-" + r[7].toString()]++;
        }
        EXPECT_EQ(typesPerRange.size(), 4) << "years 0-1, 1-99 crossed with 0-10, 10-999";
        EXPECT_GT(*std::max_element(typesPerRange.begin(), typesPerRange.end()), 1) << "a range with two types";
        EXPECT_EQ(s.fetch(t, "DtsPNmTinde", {}, p).rows.size(), 4);
        const DataPacket logo = s.fetch(t, "DtsGnEmpre", {}, AppServerTest::company(company, "PSM_COD_EMPR"));
        EXPECT_TRUE(logo.rows[0][3].toByteArray().startsWith("\x89PNG"));
        const QString base =
            QString("select cod_prot, nom_prot from nm_tprot\nwhere cod_empr = %1\n  and tip_prot = 'B'\n")
                .arg(company);
        EXPECT_EQ(s.fetch(t, "DtsPTemporal", base, {}).rows.size(), 2);
        EXPECT_EQ(s.fetch(t, "DtsPNmTProt", {}, p).rows.size(), 4);
    }
    EXPECT_EQ(ranFech, (QSet<int>{1, 2, 3}));

    // The second argument carries user, password and a last word in one text. The answer comes
    // back in the by-reference arguments: the last one becomes a list whose first item is the file
    // name for the quoted name sent in the first.
    QVector<MethodArg> args = {{QVariantList{"\"VNmTprot\""}, true},
                               {"DEMO " + d.password + " 1A", false},
                               {QString(), true},
                               {QString(), true},
                               {QVariant(), true}};
    s.call(t, "BuscarPathProgramaArreglo", args);
    EXPECT_EQ(args[4].value.toList().value(0).toString(), "VNmTprot.so");
}

// A text longer than its column shows cut in the editor, whose fields take
// their size from the column.
TEST_F(DemoTest, EveryDemoTextFitsItsColumn)
{
    const DemoLogin d = prepareDemoLogin();
    store::SqliteDb db(d.alias, store::SqliteDb::Mode::ReadOnly);
    QStringList tables;
    store::Statement& list = db.cached("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (list.step())
        tables << list.value(0, FieldType::String).toString();
    list.reset();
    int checked = 0;
    for (const QString& table : tables) {
        for (const store::TableColumn& c : db.tableInfo(table)->columns) {
            store::DeclaredType t;
            if (!store::parseDeclaredType(c.declaredType, t) || t.type != FieldType::String)
                continue;
            // SQLite does not enforce the length declared for a text column, so only a query finds
            // the texts that are too long. Table and column names cannot be bound as parameters
            // and go into the SQL itself, while the size is bound. A NULL gives no length and is
            // not reported.
            store::Statement& s = db.cached(QString("SELECT %1 FROM %2 WHERE LENGTH(%1) > ?").arg(c.name, table));
            s.bind(1, t.size);
            while (s.step())
                ADD_FAILURE() << table.toStdString() << "." << c.name.toStdString() << " "
                              << c.declaredType.toStdString() << ": \""
                              << s.value(0, FieldType::String).toString().toStdString() << "\"";
            s.reset();
            ++checked;
        }
    }
    // Without this floor the test would pass having looked at nothing, for instance if no declared
    // type were recognised as text.
    EXPECT_GE(checked, 20) << "the string columns of the store";
}

// The demo's password is drawn at random (144 bits): its hash need not slow
// down guessing, and costs a login under a millisecond. One a person sets
// keeps the interactive cost.
TEST_F(DemoTest, TheDrawnDemoPasswordIsHashedCheaplyOneAPersonSetsIsNot)
{
    const DemoLogin d = prepareDemoLogin();
    // Opens the store anew on each call, so it reads what is stored at that moment. With no DEMO
    // row it returns an empty text, which fails the prefix checks below.
    const auto storedHash = [&] {
        StoreAdmin admin(d.alias);
        store::Statement& q = admin.db().cached("SELECT CLA_USUA FROM GN_USUAR WHERE COD_USUA = 'DEMO'");
        const QString hash = q.step() ? q.value(0, FieldType::String).toString() : QString();
        q.reset();
        return hash;
    };
    // In this hash format m is the memory in KiB and t the number of passes: 1 MiB and one pass
    // here, against 64 MiB and two passes for the password set below.
    EXPECT_TRUE(storedHash().startsWith("$argon2id$v=19$m=1024,t=1,p=1$")) << storedHash().toStdString();
    EXPECT_NO_THROW(login(d));

    StoreAdmin(d.alias).setPassword("DEMO", "elegida por una persona");
    EXPECT_TRUE(storedHash().startsWith("$argon2id$v=19$m=65536,t=2,p=1$")) << storedHash().toStdString();
}
