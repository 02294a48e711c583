#include "AdminCommand.h"
#include "AppServerFixture.h"
#include "PgTestDatabase.h"
#include "StoreAdmin.h"

using namespace appserver;

namespace {

// The check's report, a line a finding.
struct Check
{
    int code;
    QStringList lines;
    QString err;
};

Check checkRanges(const QStringList& args)
{
    const Outcome r = admin(QStringList{"check-ranges"} + args);
    return {r.code, r.out.split('\n', Qt::SkipEmptyParts), r.err};
}

// Company 1 of the demo meets at 1 year and at 10 SMLV, with no gap; the
// range added to company 2 leaves a gap beside it and covers part of
// another range of its date rule.
const char* const kFaults =
    "DELETE FROM NM_PDIND WHERE COD_EMPR = 2;"
    "INSERT INTO NM_PDIND (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, COD_RANG,"
    " RAN_FECH, RMT_PDIN) VALUES"
    " ('T', 0, 'A', 2, 0, 5, 0, 10, 1, 1, 501),"
    " ('T', 0, 'A', 2, 3, 8, 5, 10, 2, 1, 502);";

}   // namespace

TEST(CheckRangesCommand, ExitStatusSaysWhetherTheTableHasFaults)
{
    TestDir dir;
    {
        StoreAdmin admin(dir.file("r.sqlite"));
        admin.upgrade();
        admin.addDemoData();
        admin.runScript(kFaults);
    }
    const QString store = "sqlite:" + dir.file("r.sqlite");

    const Check clean = checkRanges({"--store", store, "--company", "1"});
    EXPECT_EQ(clean.code, 0) << clean.err.toStdString();
    ASSERT_FALSE(clean.lines.isEmpty());
    for (const QString& line : clean.lines)
        EXPECT_TRUE(line.startsWith("Límite compartido")) << line.toStdString();

    const Check both = checkRanges({"--store", store, "--company", "1", "--convention", "both-included", "--json"});
    EXPECT_EQ(both.code, 3) << "a bound two ranges of one date rule share is covered twice";
    EXPECT_TRUE(both.lines.contains(R"({"kind": "overlap", "years": [1, 1], "smlv": [0, 10], "ranges": [1, 2]})"))
        << both.lines.join('\n').toStdString();

    const Check faults = checkRanges({"--store", store, "--company", "2", "--json"});
    EXPECT_EQ(faults.code, 3);
    EXPECT_EQ(faults.lines, (QStringList{
                                R"({"kind": "overlap", "years": [3, 5], "smlv": [5, 10], "ranges": [501, 502]})",
                                R"({"kind": "gap", "years": [5, 8], "smlv": [0, 5], "ranges": []})",
                            }));
}

TEST(CheckRangesCommand, ErrorsEndWithOneAndAReason)
{
    TestDir dir;
    {
        StoreAdmin admin(dir.file("r.sqlite"));
        admin.upgrade();
        admin.addDemoData();
    }
    const QString store = "sqlite:" + dir.file("r.sqlite");
    struct Case
    {
        QStringList args;
        const char* text;
    };
    const Case cases[] = {
        {{"--store", store, "--company", "9"}, "La empresa 9 no existe en el almacén."},
        {{"--store", "sqlite:" + dir.file("falta.sqlite"), "--company", "1"}, "no existe; créelo"},
        {{"--store", store}, "Falta la opción --company."},
        {{"--store", store, "--company", "1", "--convention", "closed"}, "Convención desconocida: closed"},
    };
    for (const Case& c : cases) {
        const Check o = checkRanges(c.args);
        EXPECT_EQ(o.code, 1) << c.text;
        EXPECT_TRUE(o.err.contains(QString::fromUtf8(c.text))) << o.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.file("falta.sqlite"))) << "a mistyped store is not made";
}

// On PostgreSQL the rows sit behind row-level security: the command reads
// the one company it was asked for.
TEST(CheckRangesCommand, ReadsAPostgreSQLStore)
{
    SKIP_WITHOUT_PG_CLUSTER();
    TestDir dir;
    {
        StoreAdmin admin(dir.file("r.sqlite"));
        admin.upgrade();
        admin.addDemoData();
        admin.runScript(kFaults);
    }
    PgTestDatabase pg;
    pg.copyFrom(dir.file("r.sqlite"));
    const Check faults = checkRanges({"--store", pg.uri(), "--company", "2", "--json"});
    EXPECT_EQ(faults.code, 3) << faults.err.toStdString();
    EXPECT_EQ(faults.lines.size(), 2);
    EXPECT_EQ(checkRanges({"--store", pg.uri(), "--company", "1"}).code, 0);
}
