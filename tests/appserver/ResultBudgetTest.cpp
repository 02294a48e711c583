#include "AppServerDaemon.h"
#include "AppServerFixture.h"
#include "Database.h"
#include "GrpcAppServerClient.h"
#include "PgAppServer.h"
#include "PgDb.h"
#include "PgTestDatabase.h"
#include <malloc.h>

using namespace appserver;

// A provider's own query answers at most the server's result budget at once:
// a larger result is refused with the advice to read it in parts, read in
// parts it comes whole, and the server goes on serving; in process, and
// from a real daemon on SQLite and on PostgreSQL.
namespace {

constexpr int kAddedRanges = 3000;
constexpr int kBudgetBytes = 256 * 1024;   // about 670 ranges as the values count
const std::string kRefused = "error: Las filas de DtsPNmPdind pasan de 256 kB en una sola respuesta; léalas por "
                             "partes (PacketRecords).";

// Every row of a provider read in parts of `part` rows.
qsizetype readInParts(IAppServer& s, const QString& token, const QVector<Param>& params, int part)
{
    DataPacket p = s.fetchFirst(token, "DtsPNmPdind", QString(), params, part);
    qsizetype rows = p.rows.size();
    while (!p.continuation.isEmpty()) {
        p = s.fetchNext(token, QString(p.continuation), part);
        EXPECT_LE(p.rows.size(), part);
        rows += p.rows.size();
    }
    return rows;
}

class ResultBudgetTest : public AppServerTest, public ::testing::WithParamInterface<std::string>
{
protected:
    void SetUp() override
    {
        AppServerTest::SetUp();
        StoreAdmin admin(file);
        store::Transaction t(admin.db());
        store::Statement& s = admin.db().cached(
            "INSERT INTO NM_PDIND (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, "
            "COD_RANG, RAN_FECH, RMT_PDIN) VALUES ('PRUEBA', 45000.5, 'A', 1, ?, ?, 0, 10, 1, 1, ?)");
        for (int i = 0; i < kAddedRanges; ++i) {
            s.reset();
            s.bindAll({double(1000 + i), double(1001 + i), 100000 + i});
            s.step();
        }
        s.reset();
        t.commit();
        auto unbounded = server();
        const QString token = loginAna(*unbounded).token;
        ranges = unbounded->fetch(token, "DtsPNmPdind", {}, company(1)).rows.size();
        ASSERT_GT(ranges, kAddedRanges);
    }

    // The server under test: in process, or a daemon on either store.
    std::shared_ptr<IAppServer> bounded()
    {
        if (GetParam() == "InProcess") {
            ServerOptions o;
            o.maxResultBytes = kBudgetBytes;
            return server(o);
        }
        QString uri = "sqlite:" + file;
        if (GetParam() == "Postgres") {
            if (PgTestDatabase::clusterUri().isEmpty())
                return nullptr;
            pg = std::make_unique<PgTestDatabase>();
            pg->copyFrom(file);
            uri = pg->uri();
        }
        daemon = std::make_unique<AppServerDaemon>(uri);
        if (!daemon->start(0, {"--max-result-bytes", QString::number(kBudgetBytes)}))
            ADD_FAILURE() << daemon->error().toStdString();
        return std::make_shared<GrpcAppServerClient>(daemon->address());
    }

    qsizetype ranges = 0;
    std::unique_ptr<PgTestDatabase> pg;   // outlives the daemon on it
    std::unique_ptr<AppServerDaemon> daemon;
};

}   // namespace

TEST_P(ResultBudgetTest, ALargerResultIsRefusedAtOnceAndReadInParts)
{
    const std::shared_ptr<IAppServer> s = bounded();
    if (!s)
        GTEST_SKIP() << "VEMORA_TEST_PG está vacía: no hay un PostgreSQL de pruebas (scripts/test lo arranca).";
    const QString token = loginAna(*s).token;

    EXPECT_EQ(errorOf([&] { s->fetch(token, "DtsPNmPdind", {}, company(1)); }), kRefused);
    // A part as large as the whole is the same answer at once.
    EXPECT_EQ(errorOf([&] { s->fetchFirst(token, "DtsPNmPdind", {}, company(1), 5000); }), kRefused);
    EXPECT_EQ(readInParts(*s, token, company(1), 200), ranges);

    // The same session and others go on as before.
    EXPECT_FALSE(s->fetch(token, "DtsPNmPdind", {}, company(2)).rows.isEmpty());
    const QString other = loginAna(*s).token;
    EXPECT_EQ(readInParts(*s, other, company(1), 500), ranges);
    if (daemon) {
        EXPECT_EQ(daemon->output().count("léalas por partes"), 2) << "each refusal logged once";
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, ResultBudgetTest, ::testing::Values("InProcess", "Sqlite", "Postgres"),
                         [](const auto& info) { return info.param; });

namespace {

// The heap this process has in use, mapped blocks included.
qint64 heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks) + qint64(m.hblkhd);
}

class PgOwnQueryPartsTest : public AppServerTest
{};

}   // namespace

// Between the parts of a large own query on PostgreSQL only a batch of its
// rows is held, not the whole result (libpq keeps 16 bytes a value besides
// the value itself); the rows still come whole and in the query's order.
TEST_F(PgOwnQueryPartsTest, ALargeResultReadInPartsIsNeverHeldWhole)
{
    SKIP_WITHOUT_PG_CLUSTER();
    constexpr int kRanges = 300000;
    constexpr int kPart = 1000;
    PgTestDatabase pg;
    pg.copyFrom(file);
    const std::shared_ptr<IAppServer> s = store::pg::createPgAppServer(pg.uri());
    const QString token = loginAna(*s).token;
    const qsizetype own = s->fetch(token, "DtsPNmPdind", {}, company(1)).rows.size();
    {
        store::pg::PgDb owner(pg.uri());
        store::pg::PgTransaction t(owner);
        owner.grantEveryCompany();
        // Company 1's own ranges stay below these years.
        owner.exec(
            QStringLiteral(
                "INSERT INTO NM_PDIND (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, "
                "COD_RANG, RAN_FECH, RMT_PDIN) SELECT 'PRUEBA', 45000.5, 'A', 1, 1000 + i, 1001 + i, 0, 10, 1, 1, 100000 + i "
                "FROM generate_series(0, $1 - 1) AS i"),
            {kRanges});
        t.commit();
    }

    const qint64 before = heapInUse();
    DataPacket p = s->fetchFirst(token, "DtsPNmPdind", QString(), company(1), kPart);
    const qint64 held = heapInUse() - before;
    const qint64 wholeResult = qint64(kRanges) * p.columns.size() * 16;
    EXPECT_LT(held, wholeResult / 8) << "held " << held << " bytes between parts";

    const int anos = p.columnIndex("INF_ANOS");
    const int monto = p.columnIndex("RMT_PDIN");
    qsizetype rows = 0;
    int expected = 0;
    for (;;) {
        EXPECT_LE(p.rows.size(), kPart);
        for (const Row& r : p.rows) {
            if (rows++ < own)
                continue;
            ASSERT_EQ(r[anos].toInt(), 1000 + expected) << "row " << rows;
            ASSERT_EQ(r[monto].toInt(), 100000 + expected) << "row " << rows;
            ++expected;
        }
        if (p.continuation.isEmpty())
            break;
        p = s->fetchNext(token, QString(p.continuation), kPart);
    }
    EXPECT_EQ(expected, kRanges);
}
