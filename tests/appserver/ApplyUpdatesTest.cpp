/*
 * Checks what applyUpdates writes, refuses and rolls back, on a real store. A test logs in one or
 * two sessions, fetches packets, builds deltas from them and fetches again to see what was stored.
 * The packets double as the client's memory of the old values, so the order of calls matters: a
 * conflict arises only when a packet is read before another session writes the same row. Refusals
 * are checked by their exact text, and where the kind of error matters, by the class prefix
 * errorOf puts before it.
 */
#include "AppServerFixture.h"

using namespace appserver;
using deltas::of;

namespace {

// Gives name and value pairs for deltas::insert, not a finished row change, so a test can still
// edit or drop some. Callers rely on the order: ACT_USUA and ACT_HORA come first and COD_EMPR sits
// at index 3.
QVector<QPair<QString, QVariant>> newRange(double infAnos, int codRang)
{
    return {{"ACT_USUA", "ANA"},   {"ACT_HORA", 45500.25}, {"ACT_ESTA", "A"}, {"COD_EMPR", 1},
            {"INF_ANOS", infAnos}, {"SUP_ANOS", 200.0},    {"INF_SMLV", 0.0}, {"SUP_SMLV", 5.0},
            {"COD_RANG", codRang}, {"RAN_FECH", 3}};
}

}   // namespace

TEST_F(AppServerTest, InsertedRangeGetsTheNextRangeNumberFromTheServer)
{
    auto s = server();
    const QString t = loginAna(*s).token;
    const DataPacket before = s->fetch(t, "DtsPNmPdind", {}, company(1));
    // Both inserts travel in one delta, and the result rows come back in delta order: the range
    // starting at 99 gets 1001, the one at 98 gets 1002.
    const ApplyResult r =
        s->applyUpdates(t, "DtsPNmPdind",
                        of(before, {deltas::insert(before, newRange(99, 1)), deltas::insert(before, newRange(98, 1))}));
    ASSERT_EQ(r.rows.size(), 2);
    // The index is taken from the first packet and used on the result rows and the later packet
    // too, which holds as long as the provider keeps its column order.
    const int rmt = before.columnIndex("RMT_PDIN");
    EXPECT_EQ(r.rows[0][rmt].toInt(), 1001);   // the fixture's highest is 1000
    EXPECT_EQ(r.rows[1][rmt].toInt(), 1002);

    const DataPacket after = s->fetch(t, "DtsPNmPdind", {}, company(1));
    ASSERT_EQ(after.rows.size(), before.rows.size() + 2);
    const Row& last = after.rows.last();   // INF_ANOS 99 sorts last
    EXPECT_EQ(last[after.columnIndex("INF_ANOS")].toDouble(), 99.0);
    EXPECT_EQ(last[rmt].toInt(), 1001);
    // 45500.25 has an exact binary form, so comparing for equality is fine after the trip through
    // the store.
    EXPECT_EQ(last[after.columnIndex("ACT_HORA")].toDouble(), 45500.25);
}

TEST_F(AppServerTest, ChangeMadeMeanwhileBySomeoneElseFailsTheWholeDelta)
{
    auto s = server();
    const QString ana = loginAna(*s).token;
    const QString other = loginAna(*s).token;   // a second session of the same user
    // Both packets must be read before either session writes; from here on, mine holds the old
    // LIM_SMLV of row 1.
    const DataPacket mine = s->fetch(ana, "DtsPNmPInde", " SELECT * FROM NM_PINDE ", {});
    const DataPacket theirs = s->fetch(other, "DtsPNmPInde", " SELECT * FROM NM_PINDE ", {});
    ASSERT_EQ(mine.rows.size(), 2);

    s->applyUpdates(other, "DtsPNmPInde", of(theirs, {deltas::modify(theirs, theirs.rows[1], {{"LIM_SMLV", 300}})}));

    // Row 0 is untouched by the other session, row 1 was changed by it.
    EXPECT_THROW_TEXT(s->applyUpdates(ana, "DtsPNmPInde",
                                      of(mine, {deltas::modify(mine, mine.rows[0], {{"POR_RETE", 15.0}}),
                                                deltas::modify(mine, mine.rows[1], {{"LIM_SMLV", 250}})})),
                      kConflictText);
    // The first change of the refused delta was valid by itself, so POR_RETE still at 20 and not
    // 15 shows that the delta is applied whole or not at all. LIM_SMLV keeps the other session's
    // 300, not the refused 250.
    const DataPacket now = s->fetch(ana, "DtsPNmPInde", " SELECT * FROM NM_PINDE ", {});
    EXPECT_EQ(now.rows[0][now.columnIndex("POR_RETE")].toDouble(), 20.0) << "first change rolled back";
    EXPECT_EQ(now.rows[1][now.columnIndex("LIM_SMLV")].toInt(), 300);

    // A column the other session did not touch is not compared: no conflict.
    s->applyUpdates(ana, "DtsPNmPInde", of(mine, {deltas::modify(mine, mine.rows[1], {{"POR_RETE", 18.5}})}));
    // Deleting a row that is gone is a conflict too.
    const DataPacket ranges = s->fetch(ana, "DtsPNmPdind", {}, company(1));
    // The same delete is sent twice from one packet: the first removes the row, the second finds
    // it missing.
    s->applyUpdates(other, "DtsPNmPdind", of(ranges, {deltas::remove(ranges.rows[0])}));
    EXPECT_THROW_TEXT(s->applyUpdates(ana, "DtsPNmPdind", of(ranges, {deltas::remove(ranges.rows[0])})), kConflictText);
}

// A client tells a conflict from other refusals by its class, to offer the
// user a reconcile instead of a plain message.
TEST_F(AppServerTest, ConflictsAreRecordConflictErrorsAndOtherRefusalsAreNot)
{
    auto s = server();
    const QString ana = loginAna(*s).token;
    const QString other = loginAna(*s).token;
    const DataPacket ranges = s->fetch(ana, "DtsPNmPdind", {}, company(1));
    const DataPacket pinde = s->fetch(ana, "DtsPNmPInde", " SELECT * FROM NM_PINDE ", {});
    s->applyUpdates(other, "DtsPNmPdind", of(ranges, {deltas::remove(ranges.rows[0])}));
    // The next edit sets 2, so the value read must differ from it; otherwise the store would still
    // match the packet and the first case below would raise no conflict.
    ASSERT_EQ(ranges.rows[1][ranges.columnIndex("RAN_FECH")].toInt(), 3);
    s->applyUpdates(other, "DtsPNmPdind", of(ranges, {deltas::modify(ranges, ranges.rows[1], {{"RAN_FECH", 2}})}));

    // The cases work on the stale packet: row 0 is deleted by now and row 1 holds 2 where the
    // packet says 3. The third case edits only RMT_PDIN, which the server does not take from a
    // client, so there is nothing to write, yet the missing row must still be reported.
    const std::string conflict = "conflict: " + kConflictText.toStdString();
    const Refusal cases[] = {
        {"compared column changed", "DtsPNmPdind",
         of(ranges, {deltas::modify(ranges, ranges.rows[1], {{"RAN_FECH", 1}})}), conflict},
        {"modified row deleted", "DtsPNmPdind", of(ranges, {deltas::modify(ranges, ranges.rows[0], {{"RAN_FECH", 2}})}),
         conflict},
        {"nothing to write, row deleted", "DtsPNmPdind",
         of(ranges, {deltas::modify(ranges, ranges.rows[0], {{"RMT_PDIN", 7}})}), conflict},
        {"deleted row deleted", "DtsPNmPdind", of(ranges, {deltas::remove(ranges.rows[0])}), conflict},
        {"duplicate key", "DtsPNmPdind", of(ranges, {deltas::insert(ranges, newRange(1, 2))}),
         "error: Ya existe un rango con Año Inicial 1, Año Final 200, SMLV Inicial 0, SMLV Final 5 y rango 2."},
        {"company not granted", "DtsPNmPInde", of(pinde, {deltas::modify(pinde, pinde.rows[0], {{"COD_EMPR", 3}})}),
         "error: El usuario ANA no tiene acceso a la empresa 3."},
    };
    // Puts the key of the duplicate case into the store first: company 1, years 1 to 200, SMLV 0
    // to 5, range 2. The case then sends the same insert again.
    s->applyUpdates(ana, "DtsPNmPdind", of(ranges, {deltas::insert(ranges, newRange(1, 2))}));
    expectRefusals(*s, ana, cases);
}

// The client refuses to delete a parameter record whose ranges it shows; a
// range that another session added meanwhile is refused here.
TEST_F(AppServerTest, ParameterRecordWithRangesIsNotDeleted)
{
    auto s = server();
    const QString ana = loginAna(*s).token;
    const QString other = loginAna(*s).token;
    const DataPacket pinde = s->fetch(ana, "DtsPNmPInde", " SELECT * FROM NM_PINDE ", {});
    // Row 1 is the record deleted below, and the ranges cleared first are those of company 2, so
    // the two have to belong together.
    ASSERT_EQ(pinde.rows[1][pinde.columnIndex("COD_EMPR")].toInt(), 2);
    DataPacket ranges = s->fetch(ana, "DtsPNmPdind", {}, company(2));
    QVector<RowChange> all;
    for (const Row& r : ranges.rows)
        all << deltas::remove(r);
    s->applyUpdates(ana, "DtsPNmPdind", of(ranges, all));   // what the screen shows is gone

    auto late = newRange(7, 1);
    // Addresses the pair by its position in newRange; reordering that list would change another
    // column here.
    late[3].second = 2;   // COD_EMPR
    s->applyUpdates(other, "DtsPNmPdind", of(ranges, {deltas::insert(ranges, late)}));
    // The permitted edit comes before the refused delete on purpose: if the server wrote row by
    // row without undoing, LIM_SMLV would stay at 250 after the refusal.
    const Delta both =
        of(pinde, {deltas::modify(pinde, pinde.rows[0], {{"LIM_SMLV", 250}}), deltas::remove(pinde.rows[1])});
    EXPECT_EQ(errorOf([&] { s->applyUpdates(ana, "DtsPNmPInde", both); }),
              "error: Existen detalles para el parámetro seleccionado...");
    EXPECT_EQ(s->fetch(ana, "DtsPNmPInde", " SELECT * FROM NM_PINDE ", {}).rows, pinde.rows) << "nothing written";

    // Reads again because the late range is not in the first packet. It must be the only one left,
    // as the earlier ranges were all removed.
    ranges = s->fetch(other, "DtsPNmPdind", {}, company(2));
    ASSERT_EQ(ranges.rows.size(), 1);
    s->applyUpdates(other, "DtsPNmPdind", of(ranges, {deltas::remove(ranges.rows[0])}));
    // The very delta refused before now passes: its old values still match, since nothing was
    // written, and the last range is gone. One record remains, with the limit of 250.
    s->applyUpdates(ana, "DtsPNmPInde", both);
    const DataPacket after = s->fetch(ana, "DtsPNmPInde", " SELECT * FROM NM_PINDE ", {});
    ASSERT_EQ(after.rows.size(), 1);
    EXPECT_EQ(after.rows[0][after.columnIndex("LIM_SMLV")].toInt(), 250);
}

TEST_F(AppServerTest, WrittenOnlyColumnsAreNeverCompared)
{
    auto s = server();
    const QString a = loginAna(*s).token;
    const QString b = loginAna(*s).token;
    // Two packets of the same state, one for each session, so that each later write makes the
    // other session's copy stale.
    const DataPacket pa = s->fetch(a, "DtsPNmPdind", {}, company(1));
    const DataPacket pb = s->fetch(b, "DtsPNmPdind", {}, company(1));
    s->applyUpdates(b, "DtsPNmPdind",
                    of(pb, {deltas::modify(pb, pb.rows[0], {{"ACT_USUA", "OTRO"}, {"ACT_ESTA", "M"}})}));
    // ACT_USUA changed meanwhile, but it is written only: the edit goes through.
    s->applyUpdates(a, "DtsPNmPdind", of(pa, {deltas::modify(pa, pa.rows[0], {{"ACT_USUA", "ANA"}, {"RAN_FECH", 2}})}));
    // RAN_FECH is compared: a stale value of it conflicts.
    EXPECT_THROW_TEXT(s->applyUpdates(b, "DtsPNmPdind", of(pb, {deltas::modify(pb, pb.rows[0], {{"RAN_FECH", 3}})})),
                      kConflictText);
}

// A delete compares the old values as a modify does: a change another user
// made since the read is a conflict, not lost with the row; a change of a
// written-only column is not, and a fresh read deletes.
TEST_F(AppServerTest, ADeleteFromAStaleReadIsAConflict)
{
    auto s = server();
    const QString a = loginAna(*s).token;
    const QString b = loginAna(*s).token;
    const DataPacket stale = s->fetch(b, "DtsPNmPdind", {}, company(1));
    const DataPacket pa = s->fetch(a, "DtsPNmPdind", {}, company(1));
    // Row 0 gets a change in a compared column and row 1 one in a written-only column, so the two
    // deletes from the stale packet must end differently.
    s->applyUpdates(a, "DtsPNmPdind", of(pa, {deltas::modify(pa, pa.rows[0], {{"RAN_FECH", 2}})}));
    s->applyUpdates(a, "DtsPNmPdind", of(pa, {deltas::modify(pa, pa.rows[1], {{"ACT_USUA", "OTRO"}})}));

    EXPECT_EQ(errorOf([&] { s->applyUpdates(b, "DtsPNmPdind", of(stale, {deltas::remove(stale.rows[0])})); }),
              "conflict: " + kConflictText.toStdString());
    const DataPacket now = s->fetch(a, "DtsPNmPdind", {}, company(1));
    ASSERT_EQ(now.rows.size(), stale.rows.size());
    EXPECT_EQ(now.rows[0][now.columnIndex("RAN_FECH")].toInt(), 2) << "the other user's change is kept";

    // Row 1 differs from the stale packet only in ACT_USUA, so its delete passes. Row 0 needs the
    // fresh packet, whose old RAN_FECH is the stored 2.
    EXPECT_EQ(errorOf([&] { s->applyUpdates(b, "DtsPNmPdind", of(stale, {deltas::remove(stale.rows[1])})); }),
              "no error");
    EXPECT_EQ(errorOf([&] { s->applyUpdates(b, "DtsPNmPdind", of(now, {deltas::remove(now.rows[0])})); }), "no error");
    // Two deletes went through, one from each packet; the refused one took nothing away.
    EXPECT_EQ(s->fetch(a, "DtsPNmPdind", {}, company(1)).rows.size(), stale.rows.size() - 2);
}

TEST_F(AppServerTest, BadRowsGiveErrorsNamingTableAndFields)
{
    auto s = server();
    const QString t = loginAna(*s).token;
    const DataPacket ranges = s->fetch(t, "DtsPNmPdind", {}, company(1));
    const DataPacket pinde = s->fetch(t, "DtsPNmPInde", " SELECT * FROM NM_PINDE ", {});

    // Drops ACT_USUA and ACT_HORA, the first two pairs. The text expected for this row names Fecha
    // alone, not Usuario.
    auto noUser = newRange(50, 1);
    noUser.removeFirst();
    noUser.removeFirst();
    struct Case
    {
        const char* what;
        QString provider;
        Delta delta;
        QString text;
    };
    // The values lie just past a rule or break it plainly: NUEVEcars has 9 characters where 8 fit,
    // and 40000 exceeds 32767, the top of a signed 16-bit integer. The first case needs no insert
    // beforehand, as its range is already in the store after SetUp. The read-only provider must
    // refuse even a delta without changes.
    const Case cases[] = {
        {"duplicate key", "DtsPNmPdind", of(ranges, {deltas::newRange(ranges, 0, 1, 0, 10)}),
         "Ya existe un rango con Año Inicial 0, Año Final 1, SMLV Inicial 0, SMLV Final 10 y rango 1."},
        {"missing required", "DtsPNmPdind", of(ranges, {deltas::insert(ranges, noUser)}),
         "Faltan valores requeridos: Fecha."},
        {"no company", "DtsPNmPdind", of(ranges, {deltas::newRange(ranges, 60, 61, 0, 10, 1, QVariant())}),
         "Faltan valores requeridos: empresa."},
        {"company cleared", "DtsPNmPInde",
         of(pinde, {deltas::modify(pinde, pinde.rows[0], {{"COD_EMPR", QVariant()}})}),
         "Faltan valores requeridos: empresa."},
        {"required set to null", "DtsPNmPInde",
         of(pinde, {deltas::modify(pinde, pinde.rows[0], {{"PRO_REBO", QVariant()}})}),
         "Faltan valores requeridos: Prototipo de base bonificacion."},
        {"too long", "DtsPNmPInde", of(pinde, {deltas::modify(pinde, pinde.rows[0], {{"ACT_USUA", "NUEVEcars"}})}),
         "El valor de Usuario pasa de 8 caracteres."},
        {"not a small integer", "DtsPNmPInde", of(pinde, {deltas::modify(pinde, pinde.rows[0], {{"LIM_SMLV", 40000}})}),
         "El valor 40000 no es válido para Limite UVT Retención."},
        {"read-only provider", "DtsPNmTProt", Delta{}, "El proveedor DtsPNmTProt es de solo lectura."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW_TEXT(s->applyUpdates(t, c.provider, c.delta), c.text);
    }
    // Compares whole rows, so a partly written insert from the range cases would show up here.
    EXPECT_EQ(s->fetch(t, "DtsPNmPdind", {}, company(1)).rows, ranges.rows) << "nothing written";
}

TEST_F(AppServerTest, ServerIgnoresRolesTheClientClaims)
{
    auto s = server();
    const QString t = loginAna(*s).token;
    DataPacket p = s->fetch(t, "DtsPNmPdind", {}, company(1));
    // Asks for two edits in one row: RMT_PDIN, which the server assigns itself, and RAN_FECH,
    // which a client may change. The call must succeed and apply the second only.
    Delta d = of(p, {deltas::modify(p, p.rows[0], {{"RMT_PDIN", 5}, {"RAN_FECH", 2}})});
    // Changes the delta's copy of the columns; p keeps the roles the server sent.
    for (ColumnDef& c : d.columns)
        c.role = ProviderRole::WrittenOnly;   // a client claiming nothing is compared
    s->applyUpdates(t, "DtsPNmPdind", d);
    const DataPacket after = s->fetch(t, "DtsPNmPdind", {}, company(1));
    // Looks for the number read at the start, not the 5 sent, so the edit is dropped without an
    // error.
    EXPECT_EQ(after.rows[0][p.columnIndex("RMT_PDIN")], p.rows[0][p.columnIndex("RMT_PDIN")]) << "server-given stays";
    EXPECT_EQ(after.rows[0][p.columnIndex("RAN_FECH")].toInt(), 2);
}
