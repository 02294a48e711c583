/*
 * Posts a thousand-row delta to a PostgreSQL-backed application server and checks that a failure
 * in the middle leaves data, history and connection as they were. The fixture copies the test
 * store into a database of its own, fills company 1 with numbered ranges and opens two sessions of
 * one user on a server held to a single store connection. One session posts the delta while the
 * other, or the owner's direct connection, changes the store between its read and its post. The
 * texts of state() and backends() before and after the call are then compared.
 */
#include "AppServerCore.h"
#include "AppServerFixture.h"
#include "PgAppServer.h"
#include "PgDb.h"
#include "PgTestDatabase.h"
#include <gtest/gtest.h>
#include <functional>

using namespace appserver;
using store::pg::PgDb;
using store::pg::PgTransaction;

// A large delta on the PostgreSQL store, whose writes all go out before any
// answer is read: whatever one of them meets in the middle, the call ends
// as when each ran at once, the store as it was, and the connection serves
// the next call.
namespace {

constexpr int kRanges = 1000;
constexpr int kMiddle = 499;   // the 500th

class PgApplyTest : public AppServerTest
{
protected:
    void SetUp() override
    {
        AppServerTest::SetUp();
        SKIP_WITHOUT_PG_CLUSTER();
        pg = std::make_unique<PgTestDatabase>();
        pg->copyFrom(file);
        sql = std::make_unique<PgDb>(pg->uri());
        {
            // Grants end with their transaction, so the delete and the insert share one; without
            // the grant, row security would hide company 1's rows even from the owner.
            PgTransaction t(*sql);
            sql->grantCompanies({1});
            sql->exec(QStringLiteral("DELETE FROM NM_PDIND WHERE COD_EMPR = 1"));
            // Row i gets the key INF_ANOS i and SUP_ANOS i + 1, for i from 0 to 999, so a row's
            // index in the packet is also its INF_ANOS: index 499 is the range from 499 to 500.
            sql->exec(QStringLiteral(
                          "INSERT INTO NM_PDIND (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, "
                          "SUP_SMLV, COD_RANG, RAN_FECH, RMT_PDIN) SELECT 'ANA', 45000.5, 'A', 1, i, i + 1, 0, 10, 1, "
                          "1, 5000 + i FROM generate_series(0, $1 - 1) i"),
                      {kRanges});
            t.commit();
        }
        // One connection, so that the call after a failure runs on the
        // connection the failure left.
        ServerOptions o;
        o.maxStoreConnections = 1;
        o.maxStoreConnectionsPerSession = 1;
        s = store::pg::createPgAppServer(pg->uri(), {}, o);
        ana = loginAna(*s).token;
        other = loginAna(*s).token;
    }

    void TearDown() override
    {
        s.reset();
        sql.reset();
        pg.reset();
    }

    DataPacket ranges() { return s->fetch(ana, "DtsPNmPdind", {}, company(1)); }

    // Every range, as the editor posts them: the field and its stamps.
    static Delta postAll(const DataPacket& p, int ranFech)
    {
        QVector<RowChange> changes;
        // One change for each packet row, in packet order, so changes[i] belongs to rows[i];
        // editRow relies on that to replace a single change.
        for (const Row& r : p.rows)
            changes << deltas::modify(p, r, {{"RAN_FECH", ranFech}, {"ACT_HORA", 46000.5}, {"ACT_USUA", "ANA"}});
        return deltas::of(p, changes);
    }

    // The company's ranges and the whole history, as one text.
    QString state()
    {
        // Gives a hash of the ranges, a space, then the count and highest number of the history as
        // count/highest; the last test splits the text at those marks. COALESCE keeps it from
        // turning null while the history is empty.
        PgTransaction t(*sql);
        sql->grantEveryCompany();
        return sql
            ->exec(QStringLiteral("SELECT md5(string_agg(p::text, ',' ORDER BY INF_ANOS)) || ' ' || "
                                  "(SELECT count(*) || '/' || COALESCE(max(NUM_HIST), 0) FROM GN_HISTO) "
                                  "FROM NM_PDIND p WHERE COD_EMPR = 1"))
            .text(0, 0);
    }

    // The backends of the server's connections.
    QString backends()
    {
        // The start time beside the pid tells a new backend from the old one even if the pid were
        // used again. The asking connection leaves itself out.
        return sql
            ->exec(QStringLiteral("SELECT string_agg(pid::text || '@' || backend_start::text, ',') "
                                  "FROM pg_stat_activity WHERE datname = current_database() "
                                  "AND application_name = 'vemora-appserver' AND pid <> pg_backend_pid()"))
            .text(0, 0);
    }

    std::unique_ptr<PgTestDatabase> pg;
    std::unique_ptr<PgDb> sql;   // the owner's, beside the server's
    std::shared_ptr<IAppServer> s;
    QString ana, other;
};

}   // namespace

TEST_F(PgApplyTest, WhatAWriteMeetsInTheMiddleEndsTheCallAsOneAtATimeDid)
{
    const auto changeOther = [&](const QVector<QPair<QString, QVariant>>& edits) {
        // Reads afresh first, so this write meets no conflict and the stale copy is the one the
        // posting session holds.
        const DataPacket p = s->fetch(other, "DtsPNmPdind", {}, company(1));
        s->applyUpdates(other, "DtsPNmPdind", deltas::of(p, {deltas::modify(p, p.rows[kMiddle], edits)}));
    };
    const auto editRow = [](const DataPacket& p, Delta& d, int row, const QVector<QPair<QString, QVariant>>& edits) {
        QVector<QPair<QString, QVariant>> all = {{"RAN_FECH", 7}, {"ACT_HORA", 46000.5}, {"ACT_USUA", "ANA"}};
        all += edits;
        d.changes[row] = deltas::modify(p, p.rows[row], all);
    };
    const std::string conflict = "conflict: " + kConflictText.toStdString();
    struct Case
    {
        const char* what;
        std::function<void()> meanwhile;   // after the delta was read
        std::function<void(const DataPacket&, Delta&)> edit;   // of the delta
        std::string error;
        const char* undo = nullptr;   // SQL once the case is over
    };
    const Case cases[] = {
        {"the 500th changed by another session",
         [&] {
             changeOther({{"RAN_FECH", 3}});
         },
         {},
         conflict},
        {"the 500th given the key of the 501st",
         {},
         [&](const DataPacket& p, Delta& d) {
             // Index 499 has the key 499 to 500; here it becomes 500 to 501, which the next row
             // already holds.
             editRow(p, d, kMiddle, {{"INF_ANOS", double(kMiddle + 1)}, {"SUP_ANOS", double(kMiddle + 2)}});
         },
         "error: Ya existe un rango con Año Inicial 500, Año Final 501, SMLV Inicial 0, SMLV Final 10 y rango 1."},
        // The first in the delta's order decides, whichever the store saw.
        {"a refused row after a conflict",
         [&] {
             changeOther({{"RAN_FECH", 4}});
         },
         [&](const DataPacket& p, Delta& d) {
             // Row 700 ends at 701, so a start of 800 is refused; it comes after the conflict at
             // index 499, which is therefore the error expected.
             editRow(p, d, 700, {{"INF_ANOS", 800.0}});
         },
         conflict},
        {"a refused row before a conflict",
         [&] {
             changeOther({{"RAN_FECH", 5}});
         },
         [&](const DataPacket& p, Delta& d) {
             // Row 300 ends at 301, so a start of 400 is refused; being before index 499, this
             // refusal wins over the conflict.
             editRow(p, d, 300, {{"INF_ANOS", 400.0}});
         },
         "error: El rango no es válido: Año Inicial (400) es mayor que Año Final (301)."},
        {"the server refuses the 500th",
         [&] {
             // The trigger raises for INF_ANOS 499 alone, so the failure comes from the database
             // with good writes on both sides of it. The undo has to drop it, or the full delta
             // posted afterwards would fail too.
             sql->execScript(QStringLiteral(
                 "CREATE FUNCTION prueba_rechazo() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                 "IF NEW.INF_ANOS = 499 THEN RAISE EXCEPTION 'rechazo de prueba'; END IF; RETURN NEW; END $$; "
                 "CREATE TRIGGER prueba_rechazo BEFORE UPDATE ON NM_PDIND FOR EACH ROW EXECUTE FUNCTION "
                 "prueba_rechazo()"));
         },
         {},
         "error: Error de la base de datos del servidor de aplicaciones; el detalle quedó en el registro del "
         "servidor.",
         "DROP TRIGGER prueba_rechazo ON NM_PDIND; DROP FUNCTION prueba_rechazo()"},
        // Last: the rows move up by one.
        {"the 500th deleted by another session",
         [&] {
             const DataPacket p = s->fetch(other, "DtsPNmPdind", {}, company(1));
             s->applyUpdates(other, "DtsPNmPdind", deltas::of(p, {deltas::remove(p.rows[kMiddle])}));
         },
         {},
         conflict},
    };
    const QString connection = backends();
    ASSERT_FALSE(connection.isEmpty());
    int ranFech = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DataPacket p = ranges();
        if (&c == &cases[0]) {
            ASSERT_EQ(p.rows.size(), kRanges);
        }
        // A number not used before makes each row a real change: the first case posts 11 and then
        // 12, the second 13 and 14.
        Delta d = postAll(p, ++ranFech);
        if (c.edit)
            c.edit(p, d);
        if (c.meanwhile)
            c.meanwhile();
        // Taken after the other session's change, which so belongs to the expected state; only a
        // trace of the failed delta would make a difference.
        const QString before = state();
        EXPECT_EQ(errorOf([&] { s->applyUpdates(ana, "DtsPNmPdind", d); }), c.error);
        EXPECT_EQ(state().toStdString(), before.toStdString()) << "nothing of the delta written";
        if (c.undo)
            sql->execScript(QString::fromLatin1(c.undo));
        // The next call, on the same connection, writes the whole delta.
        const DataPacket now = ranges();
        EXPECT_EQ(errorOf([&] { s->applyUpdates(ana, "DtsPNmPdind", postAll(now, ++ranFech)); }), "no error");
        const DataPacket after = ranges();
        for (const Row& r : after.rows)
            ASSERT_EQ(r[after.columnIndex("RAN_FECH")].toInt(), ranFech);
        EXPECT_EQ(backends().toStdString(), connection.toStdString());
    }
}

// A written-only value is not compared: changed meanwhile, its row is still
// written, and its history tells the value it really had.
TEST_F(PgApplyTest, AWrittenOnlyValueMovedInTheMiddleIsLoggedAsStored)
{
    const DataPacket mine = ranges();
    const DataPacket theirs = s->fetch(other, "DtsPNmPdind", {}, company(1));
    s->applyUpdates(other, "DtsPNmPdind",
                    deltas::of(theirs, {deltas::modify(theirs, theirs.rows[kMiddle], {{"ACT_HORA", 47000.25}})}));
    const QString before = state();
    const ApplyResult r = s->applyUpdates(ana, "DtsPNmPdind", postAll(mine, 2));
    ASSERT_EQ(r.rows.size(), kRanges);

    PgTransaction t(*sql);
    sql->grantCompanies({1});
    EXPECT_EQ(sql->exec(QStringLiteral("SELECT count(*) FROM NM_PDIND WHERE COD_EMPR = 1 AND RAN_FECH = 2"))
                  .text(0, 0)
                  .toInt(),
              kRanges);
    // Finds a range's history by its key text, for 499 the one with INF_ANOS=499 and SUP_ANOS=500,
    // in NUM_HIST order, so the entries come as they were numbered.
    const auto logged = [&](int infAnos) {
        const store::pg::PgResult h =
            sql->exec(QStringLiteral("SELECT CAM_HIST || ':' || ANT_HIST || '>' || NUE_HIST FROM GN_HISTO "
                                     "WHERE LLA_HIST = $1 AND ACT_USUA = 'ANA' ORDER BY NUM_HIST"),
                      {QStringLiteral("COD_EMPR=1;INF_ANOS=%1;SUP_ANOS=%2;INF_SMLV=0;SUP_SMLV=10;COD_RANG=1")
                           .arg(infAnos)
                           .arg(infAnos + 1)});
        QStringList out;
        for (int i = 0; i < h.rowCount(); ++i)
            out << h.text(i, 0);
        return out;
    };
    const QString stored = valueText(47000.25, FieldType::DateTime);
    const QString sent = valueText(46000.5, FieldType::DateTime);
    const QString read = valueText(45000.5, FieldType::DateTime);
    // The other session's entry goes from 45000.5 to 47000.25, then this delta's from 47000.25 to
    // 46000.5 and RAN_FECH from 1 to 2. An old value taken from the packet would show 45000.5 in
    // the second entry.
    EXPECT_EQ(logged(kMiddle),
              (QStringList{"ACT_HORA:" + read + ">" + stored, "ACT_HORA:" + stored + ">" + sent, "RAN_FECH:1>2"}));
    EXPECT_EQ(logged(kMiddle + 1), (QStringList{"ACT_HORA:" + read + ">" + sent, "RAN_FECH:1>2"}));
    // The first counts were read after the other session's entry, so both differences are this
    // delta's alone: 1000 rows by 2 fields, 2000 entries.
    const QStringList counts = before.section(' ', 1).split('/');
    const QStringList now = state().section(' ', 1).split('/');
    EXPECT_EQ(now[0].toInt() - counts[0].toInt(), 2 * kRanges) << "two fields changed a range";
    EXPECT_EQ(now[1].toInt() - counts[1].toInt(), 2 * kRanges) << "numbered one after the other";
}
