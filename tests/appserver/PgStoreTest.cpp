/*
 * Exercises the PostgreSQL store from migrations, value reading and row security up to queued
 * writes, client queries, administration and sessions of a full server. The main fixture gives a
 * test an empty database, so one that needs tables calls migrate() first and seedParameters() only
 * after it. Its two connections are owner, which owns the tables, and guard(), the login for
 * client queries. Which company rows show depends on grants made inside a transaction, so reads
 * either grant first or expect nothing. Several tests compare with SQLite, and several call again
 * after a failure to show that the connection still works.
 */
#include "AppServerFixture.h"
#include "ColumnTypes.h"
#include "PacketReader.h"
#include "PgAppServer.h"
#include "ExpectThrowText.h"
#include "Migrations.h"
#include "PgDatabase.h"
#include "PgDb.h"
#include "PgTestDatabase.h"
#include "PgMigrations.h"
#include "SqliteDb.h"
#include "StoreAdmin.h"
#include "TempDir.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <set>

using namespace appserver;
using namespace appserver::store::pg;

namespace {

// A database and a pair of roles of its own for each test, dropped after;
// without a cluster (scripts/test starts one) the tests say so and skip.
class PgStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_PG_CLUSTER();
        // Starts without tables, since the tests run the migrations themselves and look at what
        // they make.
        database_ = std::make_unique<PgTestDatabase>(PgTestDatabase::Schema::None);
        // The roles a store gets when none are named.
        roles.readOnly = database_->readRole();
        roles.queryLogin = database_->queryLogin();
        owner = std::make_unique<PgDb>(databaseUri());
    }

    QString databaseUri() const { return database_->uri(); }
    QString databaseUriAs(const QString& user) const { return database_->uriAs(user); }

    void TearDown() override
    {
        // Both connections close before the database they are open on is released. A pointer still
        // null, as guard_ is in a test that never asked for it, is fine for reset().
        guard_.reset();
        owner.reset();
        database_.reset();
    }

    // The client-query connection, logged in as the role that owns nothing.
    PgDb& guard()
    {
        // Opened at the first call and kept for the rest of the test, so that anything one client
        // query left on the connection would be met by the next.
        if (!guard_)
            guard_ = std::make_unique<PgDb>(database_->uriAs(roles.queryLogin));
        return *guard_;
    }

    // Parameters of companies 1 to 3, written by the owner, which FORCE
    // binds to the companies its transaction was granted.
    void seedParameters()
    {
        // The grant holds for this transaction alone, so the inserts have to run inside it; a row
        // of a company not granted would be refused.
        PgTransaction t(*owner);
        owner->grantCompanies({1, 2, 3});
        for (int c = 1; c <= 3; ++c)
            owner->exec(
                QStringLiteral("INSERT INTO NM_PINDE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, LIM_SMLV, PRO_REBO) "
                               "VALUES ('ANA', 46000.5, 'A', $1, 10, 0)"),
                {c});
        // The password column gets a text easy to recognise, which the test of tables outside a
        // client query's reach looks for in the error messages.
        owner->exec(QStringLiteral("INSERT INTO GN_USUAR VALUES ('ANA', 'Ana', 'hash-secreto', 'A', 'S')"));
        t.commit();
    }

    QList<int> companiesOf(const PgResult& r)
    {
        QList<int> out;
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.value(i, 0, FieldType::Int16).toInt();
        return out;
    }

    PgAccessRoles roles;
    std::unique_ptr<PgDb> owner;

private:
    std::unique_ptr<PgTestDatabase> database_;
    std::unique_ptr<PgDb> guard_;
};

QStringList pgTables(PgDb& db)
{
    // PostgreSQL folds unquoted names to lower case, so both lists are put in upper case before
    // they are compared.
    const PgResult r = db.exec(QStringLiteral("SELECT upper(table_name) FROM information_schema.tables "
                                              "WHERE table_schema = current_schema() ORDER BY 1"));
    QStringList out;
    for (int i = 0; i < r.rowCount(); ++i)
        out << r.text(i, 0);
    out.removeAll(QStringLiteral("VEMORA_CONCESION"));   // this store's own
    out.removeAll(QStringLiteral("VEMORA_ESCRITURA"));
    return out;
}

QStringList sqliteTables(store::Database& db)
{
    // Names that begin with sqlite are SQLite's own tables and have no counterpart in the other
    // store.
    store::Statement& s = db.cached(QStringLiteral(
        "SELECT upper(name) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY 1"));
    QStringList out;
    while (s.step())
        out << s.value(0, FieldType::String).toString();
    s.reset();
    return out;
}

}   // namespace

TEST_F(PgStoreTest, MigrationsGiveTheSameTablesKeysAndColumnsAsSqlite)
{
    TestDir dir;
    StoreAdmin sqlite(dir.file("s.sqlite"));
    sqlite.upgrade();
    ASSERT_EQ(migrate(*owner, roles), store::latestSchemaVersion());

    const QStringList tables = sqliteTables(sqlite.db());
    ASSERT_EQ(pgTables(*owner), tables);

    // The secondary indexes too, by name, table and columns (keys aside).
    QStringList liteIndexes;
    // Each index becomes one line: its name, table, a 1 or 0 for unique, and its columns in index
    // order. SQLite keeps no SQL text for the indexes it makes itself for keys, so the test for
    // NULL leaves those out.
    store::Statement& idx = sqlite.db().cached(QStringLiteral(
        "SELECT upper(m.name || ' ON ' || m.tbl_name || ' ' || i.\"unique\" || ' ' || "
        "(SELECT group_concat(upper(c.name)) FROM (SELECT name FROM pragma_index_info(m.name) ORDER BY seqno) c)) "
        "FROM sqlite_master m JOIN pragma_index_list(m.tbl_name) i ON i.name = m.name "
        "WHERE m.type = 'index' AND m.sql IS NOT NULL ORDER BY 1"));
    while (idx.step())
        liteIndexes << idx.value(0, FieldType::String).toString();
    idx.reset();
    // Builds the same line from the PostgreSQL catalog. WITH ORDINALITY numbers the entries of
    // indkey, so the columns are joined in index order and not in that of the table.
    const PgResult pgIdx = owner->exec(QStringLiteral(
        "SELECT upper(i.relname || ' ON ' || t.relname || ' ' || x.indisunique::int || ' ' || "
        "(SELECT string_agg(a.attname, ',' ORDER BY k.n) FROM unnest(x.indkey) WITH ORDINALITY k(att, n) "
        "JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.att)) "
        "FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid JOIN pg_class t ON t.oid = x.indrelid "
        "WHERE t.relnamespace = current_schema()::regnamespace AND NOT x.indisprimary "
        "AND t.relname <> 'vemora_concesion' ORDER BY 1"));
    QStringList pgIndexes;
    for (int i = 0; i < pgIdx.rowCount(); ++i)
        pgIndexes << pgIdx.text(i, 0);
    EXPECT_EQ(pgIndexes, liteIndexes);
    // Two empty lists would be equal as well; the fixed count shows that the queries really found
    // the indexes.
    EXPECT_EQ(liteIndexes.size(), 2);
    for (const QString& table : tables) {
        SCOPED_TRACE(table.toStdString());
        const auto& lite = sqlite.db().tableInfo(table)->columns;
        const auto pg = owner->tableColumns(table);
        // Has to stop here on a difference, because the loop below reads both lists with one
        // index.
        ASSERT_EQ(pg.size(), lite.size());
        for (size_t i = 0; i < lite.size(); ++i) {
            SCOPED_TRACE(lite[i].name.toStdString());
            EXPECT_EQ(pg[i].name, lite[i].name.toUpper());
            store::DeclaredType a, b;
            // The two databases spell their types differently, so the declarations are parsed and
            // compared by type, size and fixed length, not as text.
            ASSERT_TRUE(store::parseDeclaredType(lite[i].declaredType, a));
            ASSERT_TRUE(store::parseDeclaredType(pg[i].declaredType, b)) << pg[i].declaredType.toStdString();
            EXPECT_EQ(b.type, a.type);
            EXPECT_EQ(b.size, a.size);
            EXPECT_EQ(b.fixedLength, a.fixedLength);
            // SQLite does not take a primary key column as NOT NULL unless told so, while
            // PostgreSQL does; a key column is therefore expected to be not null whatever SQLite
            // reports.
            EXPECT_EQ(pg[i].notNull, lite[i].notNull || lite[i].keyOrdinal > 0);
            EXPECT_EQ(pg[i].keyOrdinal, lite[i].keyOrdinal);
        }
    }
}

TEST_F(PgStoreTest, UpgradeStepsFromAnOlderSchemaKeepsTheNotesAndRunsAgainAsANoOp)
{
    EXPECT_EQ(schemaVersion(*owner), 0);
    // Stops at version 1, whose GN_NOTAS still takes a row of six values without COD_EMPR; the
    // later steps then have a note to carry over.
    ASSERT_EQ(migrate(*owner, roles, 1), 1);
    owner->exec(QStringLiteral("INSERT INTO GN_NOTAS VALUES ('F', 'C', 'K', 'una nota', 'ANA', 46000)"));
    ASSERT_EQ(migrate(*owner, roles), store::latestSchemaVersion());
    ASSERT_EQ(migrate(*owner, roles), store::latestSchemaVersion());
    EXPECT_EQ(schemaVersion(*owner), store::latestSchemaVersion());
    const PgResult notes = owner->exec(QStringLiteral("SELECT COD_EMPR, TEX_NOTA FROM GN_NOTAS"));
    ASSERT_EQ(notes.rowCount(), 1);
    // The note was written before the column existed, so the step that added COD_EMPR gave it 0.
    EXPECT_EQ(notes.value(0, 0, FieldType::Int16).toInt(), 0);
    EXPECT_EQ(notes.text(0, 1), "una nota");
    // Still a single version row after three calls: the upgrade replaces the number and a repeated
    // run adds nothing.
    EXPECT_EQ(owner->exec(QStringLiteral("SELECT count(*) FROM VEMORA_ESQUEMA")).text(0, 0), "1");
    // One policy for each client table, also after the repeated run; a table added to
    // clientTables() without a policy would make the two numbers differ.
    EXPECT_EQ(
        owner->exec(QStringLiteral("SELECT count(*) FROM pg_policies WHERE schemaname = current_schema()")).text(0, 0),
        QString::number(clientTables().size()));

    // A version above the latest known one has to be refused, since the steps only lead upwards
    // from what the code knows.
    owner->exec(QStringLiteral("UPDATE VEMORA_ESQUEMA SET VERSION = 99"));
    try {
        migrate(*owner, roles);
        ADD_FAILURE() << "a newer schema was accepted";
    } catch (const AppServerError& e) {
        EXPECT_TRUE(e.message().contains("versión de esquema 99")) << e.message().toStdString();
    }
}

TEST_F(PgStoreTest, ValuesComeBackAsTheirFieldTypesAsk)
{
    migrate(*owner, roles);
    // The length is given because the first byte is zero, where a plain C string would end. The
    // other bytes are no valid UTF-8, or are a backslash with an x and quotes, which a text form
    // of the value would have to escape.
    const QByteArray logo("\x00\x01\xff\\x'\"", 7);
    PgTransaction t(*owner);
    owner->grantCompanies({7});
    owner->exec(QStringLiteral("INSERT INTO GN_EMPRE VALUES ($1, $2, $3, $4, $5, $6)"),
                {7, QStringLiteral("CÍA"), QStringLiteral("Compañía 'Ñandú' \"7\""), logo, 900123456.25, QVariant()});
    const PgResult r =
        owner->exec(QStringLiteral("SELECT COD_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR FROM GN_EMPRE"));
    t.commit();
    ASSERT_EQ(r.rowCount(), 1);
    EXPECT_EQ(r.value(0, 0, FieldType::Int16), QVariant(7));
    EXPECT_EQ(r.value(0, 1, FieldType::String).toString().trimmed(), "Compañía 'Ñandú' \"7\"");
    EXPECT_EQ(r.value(0, 2, FieldType::Blob).toByteArray(), logo);
    EXPECT_DOUBLE_EQ(r.value(0, 3, FieldType::Float).toDouble(), 900123456.25);
    // The last parameter was an invalid QVariant, which is stored as NULL and has to come back as
    // a null, not as 0.
    EXPECT_TRUE(r.value(0, 4, FieldType::Int16).isNull());
}

// The server's own statements take their rows in binary; each value reads
// as it does from text rows, also straight into a packet's column.
TEST_F(PgStoreTest, BinaryRowsReadAsTextRows)
{
    migrate(*owner, roles);
    const QByteArray logo("\x00\x01\xff\\x'\"", 7);
    {
        PgTransaction t(*owner);
        owner->grantCompanies({7});
        owner->exec(QStringLiteral("INSERT INTO GN_EMPRE VALUES ($1, $2, $3, $4, $5, $6)"),
                    {7, QStringLiteral("CÍA"), QStringLiteral("Ñandú"), logo, 900123456.25, QVariant()});
        t.commit();
    }
    // The last column is 7 * 100000 = 700000, too large for 16 bits, so it brings an integer wider
    // than COD_EMPR itself.
    const QString sql =
        QStringLiteral("SELECT COD_EMPR, INI_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR, COD_EMPR * 100000 FROM GN_EMPRE");
    PgDatabase db(databaseUri());
    db.beginRead();
    db.grantCompanies({7});
    // Both forms of the query run in the same read and under the same grant: exec() gives the text
    // rows, cached() the binary ones.
    const PgResult text = db.connection().exec(sql);
    store::Statement& binary = db.cached(sql);
    ASSERT_TRUE(binary.step());
    using FT = FieldType;
    // Pairs of column and asked type. Several ask for another type than the column's own, such as
    // a number as text or a float as an integer, where the two forms could most easily convert
    // differently.
    const std::pair<int, FieldType> cases[] = {{0, FT::Int16},  {0, FT::String}, {0, FT::Float}, {1, FT::String},
                                               {2, FT::Blob},   {2, FT::String}, {3, FT::Float}, {3, FT::Int32},
                                               {3, FT::String}, {4, FT::Int16},  {5, FT::Int32}, {5, FT::Float},
                                               {5, FT::String}};
    for (const auto& [col, type] : cases) {
        SCOPED_TRACE(testing::Message() << "column " << col << ", type " << int(type));
        const QVariant expected = text.value(0, col, type);
        EXPECT_EQ(binary.value(col, type), expected);
        EXPECT_EQ(binary.naturalValue(col), text.naturalValue(0, col));
        // One column is filled straight from the binary row and the other from the text row's
        // value, so appendTo() is held to the result of the longer way.
        ColumnStore column(type, 0, false), fromText(type, 0, false);
        binary.appendTo(col, type, column);
        fromText.append(expected);
        EXPECT_EQ(column.get(0), fromText.get(0));
    }
    EXPECT_EQ(binary.value(2, FT::Blob).toByteArray(), logo);
    EXPECT_EQ(binary.packetBytes(2), logo.size());
    binary.reset();
    db.endRead();
}

TEST_F(PgStoreTest, RowSecurityBindsTheOwnerToTheCompaniesOfItsTransaction)
{
    migrate(*owner, roles);
    seedParameters();
    // Outside a transaction nothing is granted, so even the owner of the table sees none of its
    // three rows.
    EXPECT_EQ(owner->exec(QStringLiteral("SELECT COD_EMPR FROM NM_PINDE")).rowCount(), 0);
    PgTransaction t(*owner);
    owner->grantCompanies({2});
    EXPECT_EQ(companiesOf(owner->exec(QStringLiteral("SELECT COD_EMPR FROM NM_PINDE"))), QList<int>{2});
    // A row of a company not granted cannot be written either.
    try {
        owner->exec(QStringLiteral("INSERT INTO NM_PINDE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, LIM_SMLV, PRO_REBO) "
                                   "VALUES ('ANA', 46000, 'A', 9, 1, 0)"));
        ADD_FAILURE() << "a row of another company was written";
    } catch (const PgError& e) {
        // 42501 is PostgreSQL's code for insufficient privilege. The failed transaction is never
        // committed, so it is rolled back when t goes out of scope.
        EXPECT_EQ(e.sqlState(), "42501") << e.message().toStdString();
    }
}

// A transaction's BEGIN and grants go out with its first statement and its
// rollback is not waited for; what it wrote, kept or undone, is as with a
// round trip each.
TEST_F(PgStoreTest, ATransactionSentWithItsFirstStatementEndsAsAnyOther)
{
    migrate(*owner, roles);
    seedParameters();
    // Counts the grant rows left behind; it needs no grant itself, so it can run between
    // transactions.
    const auto grantsLeft = [&] {
        return owner->exec(QStringLiteral("SELECT count(*) FROM VEMORA_CONCESION")).text(0, 0);
    };
    const auto ranges = [&](int company) {
        // Opens a transaction just for its grant and lets it roll back, so counting changes
        // nothing.
        PgTransaction t(*owner);
        owner->grantCompanies({company});
        return owner->exec(QStringLiteral("SELECT count(*) FROM NM_PDIND")).text(0, 0);
    };
    const QString insert = QStringLiteral(
        "INSERT INTO NM_PDIND (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, INF_SMLV, SUP_SMLV, "
        "COD_RANG, RMT_PDIN) VALUES ('ANA', 46000, 'A', $1, 0, 1, 0, 1, 1, $2)");

    // A failure in the first statement: the error of that statement, and
    // the connection goes on once rolled back.
    owner->begin();
    owner->grantCompanies({2});
    try {
        // With company 2 as the only one granted, the divisor is 2 - 2 = 0, so the very statement
        // that carries the BEGIN and the grant fails.
        owner->exec(QStringLiteral("SELECT 1 / (COD_EMPR - 2) FROM NM_PINDE"));
        ADD_FAILURE() << "the division by zero passed";
    } catch (const PgError& e) {
        EXPECT_EQ(e.sqlState(), "22012") << e.message().toStdString();
    }
    // The failure does not close the transaction by itself: the caller still owes the rollback,
    // and inTransaction() says so until then.
    EXPECT_TRUE(owner->inTransaction());
    owner->rollback();
    EXPECT_FALSE(owner->inTransaction());
    EXPECT_EQ(grantsLeft(), "0");

    // Written and rolled back: gone by the next statement.
    owner->begin();
    owner->grantCompanies({2});
    owner->exec(insert, {2, 1});
    owner->rollback();
    // The rollback was not waited for, yet the next transaction on the same connection already
    // sees its effect.
    EXPECT_EQ(ranges(2), "0");

    // Written and committed: kept, without its grants.
    {
        PgTransaction t(*owner);
        owner->grantCompanies({2});
        owner->exec(insert, {2, 2});
        t.commit();
    }
    EXPECT_EQ(ranges(2), "1");
    EXPECT_EQ(grantsLeft(), "0");

    // A transaction that ran nothing sent nothing.
    owner->begin();
    owner->grantCompanies({2});
    EXPECT_TRUE(owner->inTransaction());
    owner->rollback();
    EXPECT_FALSE(owner->inTransaction());
    // One committed row of company 2 exists by now, so a count of 0 shows that the grant of the
    // transaction that ran nothing did not leak into this statement. Had it stayed in force, the
    // count would be 1.
    EXPECT_EQ(owner->exec(QStringLiteral("SELECT count(*) FROM NM_PDIND")).text(0, 0), "0");   // no grant
}

// A read whose statement brings all of its rows ends on the server in that
// statement's round trip; the read goes on all the same: a later statement
// of it begins again with its grants, and a failure leaves the read to its
// rollback, after which the connection reads as before.
TEST_F(PgStoreTest, AReadEndsOnTheServerWithItsStatementAndGoesOnWithItsGrants)
{
    migrate(*owner, roles);
    seedParameters();
    PgDatabase reader(databaseUri());
    // The backend's pid lets the owner's connection watch this one from outside.
    const QString pid = reader.connection().exec(QStringLiteral("SELECT pg_backend_pid()")).text(0, 0);
    const auto serverState = [&] {
        // Asked on the other connection, because a backend that asks about itself is always found
        // active. Between transactions the state is idle; with one left open it would be idle in
        // transaction.
        return owner->exec(QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = $1"), {pid}).text(0, 0);
    };
    const auto rows = [&](const QString& sql) {
        store::Statement& s = reader.cached(sql);
        // Steps to the end before the reset, so the statement has brought its rows in full, which
        // is the case where the read may end early on the server.
        QList<int> out;
        while (s.step())
            out << s.value(0, FieldType::Int32).toInt();
        s.reset();
        return out;
    };
    const QString companies = QStringLiteral("SELECT COD_EMPR FROM NM_PINDE ORDER BY COD_EMPR");

    reader.beginRead();
    reader.grantCompanies({2, 3});
    EXPECT_EQ(rows(companies), (QList<int>{2, 3}));
    EXPECT_EQ(serverState(), "idle") << "the read's transaction stayed open on the server";
    // The two sides differ on purpose: for the caller the read lasts until endRead(), although the
    // server has already finished its transaction.
    EXPECT_TRUE(reader.connection().inTransaction());
    // A second statement starts a new transaction on the server. It counts 2 rows, companies 2 and
    // 3, only if the grants went out again; without them the count would be 0.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM NM_PINDE")), QList<int>{2})
        << "its grants were not given again";
    EXPECT_EQ(rows(companies), (QList<int>{2, 3}));
    reader.endRead();
    EXPECT_FALSE(reader.connection().inTransaction());
    EXPECT_EQ(serverState(), "idle");
    EXPECT_EQ(owner->exec(QStringLiteral("SELECT count(*) FROM VEMORA_CONCESION")).text(0, 0), "0");

    // A read of no grants sees nothing, the last one's grants are gone.
    reader.beginRead();
    // Grants belong to one read: had those of companies 2 and 3 been remembered past endRead(),
    // their rows would appear here.
    EXPECT_EQ(rows(companies), QList<int>{});
    reader.endRead();

    reader.beginRead();
    reader.grantCompanies({2});
    try {
        rows(QStringLiteral("SELECT 1 / (COD_EMPR - 2) FROM NM_PINDE"));
        ADD_FAILURE() << "the division by zero passed";
    } catch (const PgError& e) {
        EXPECT_EQ(e.sqlState(), "22012") << e.message().toStdString();
    }
    // After a failed statement endRead() is still called, and the read that follows has to work on
    // the same connection with a different grant.
    reader.endRead();
    reader.beginRead();
    reader.grantCompanies({1});
    EXPECT_EQ(rows(companies), QList<int>{1});
    reader.endRead();
    EXPECT_EQ(serverState(), "idle");
}

// A packet's columns are described once per prepared statement and
// provider, and again once the schema is forgotten after a change.
TEST_F(PgStoreTest, AStatementsColumnsAreDescribedAgainAfterASchemaChange)
{
    migrate(*owner, roles);
    seedParameters();
    PgDatabase reader(databaseUri());
    ProviderDef limits;
    limits.name = QStringLiteral("DtsLimites");
    limits.table = QStringLiteral("NM_PINDE");
    limits.updatable = true;
    ProviderDef stamped = limits;
    stamped.name = QStringLiteral("DtsLimitesSellados");
    // The copy differs in that the server supplies LIM_SMLV, which changes the role of that column
    // from compared to not sent.
    stamped.serverStamped.insert(QStringLiteral("LIM_SMLV"), [](const WriteContext&) { return QVariant(); });
    const auto describe = [&](const ProviderDef& p) {
        reader.beginRead();
        reader.grantCompanies({1});
        // The text is the same for both providers, so they share one prepared statement; what is
        // remembered for it has to be kept apart by provider as well.
        store::Statement& s = reader.cached(QStringLiteral("SELECT COD_EMPR, LIM_SMLV, PRO_REBO FROM NM_PINDE"));
        const DataPacket packet = PacketReader(reader, p).read(s);
        s.reset();
        reader.endRead();
        EXPECT_EQ(packet.rows.size(), 1);
        return packet.columns;
    };
    EXPECT_TRUE(describe(limits)[2].notNull);
    EXPECT_EQ(describe(limits)[1].role, ProviderRole::WrittenCompared);
    EXPECT_EQ(describe(stamped)[1].role, ProviderRole::NotSent) << "another provider took the first one's columns";
    // Back to the first provider: its description must not have been replaced by that of the
    // second.
    EXPECT_EQ(describe(limits)[1].role, ProviderRole::WrittenCompared);
    // Changed through the owner's connection, so the reader does not learn of it; it keeps its old
    // answer until forgetSchema() is called. Code that alters a table has to make that call.
    owner->execScript(QStringLiteral("ALTER TABLE NM_PINDE ALTER COLUMN PRO_REBO DROP NOT NULL"));
    EXPECT_TRUE(describe(limits)[2].notNull) << "the store had not been told";
    reader.forgetSchema();
    EXPECT_FALSE(describe(limits)[2].notNull);
}

// Writes queued in the pipeline are answered before any other call runs,
// in order and past what is in flight at once; one that fails makes every
// call after it fail with its own error, never the transaction's commit,
// and a rollback (or the savepoint) leaves the connection as before.
TEST_F(PgStoreTest, QueuedWritesAreAnsweredBeforeAnyOtherCallAndAFailureEndsTheTransaction)
{
    migrate(*owner, roles);
    seedParameters();
    owner->prepare("sumar", QStringLiteral("UPDATE NM_PINDE SET LIM_SMLV = LIM_SMLV + 1 WHERE COD_EMPR = $1"));
    // Given 2 as its parameter this divides by 2 - 2 = 0 and fails; it is the write that breaks
    // the queue in the cases below.
    owner->prepare("dividir", QStringLiteral("UPDATE NM_PINDE SET LIM_SMLV = 1 / (COD_EMPR - $1) WHERE COD_EMPR = 2"));
    // Reads company 1's limit, 10 after seeding. Inside a transaction it runs there and depends on
    // the grants already made; outside, it opens one of its own.
    const auto limit = [&] {
        const QString sql = QStringLiteral("SELECT LIM_SMLV FROM NM_PINDE WHERE COD_EMPR = 1");
        if (owner->inTransaction())
            return owner->exec(sql).text(0, 0);
        PgTransaction t(*owner);
        owner->grantCompanies({1});
        return owner->exec(sql).text(0, 0);
    };
    const auto summary = [](const std::vector<store::QueuedWrite>& answers) {
        // Writes each answer as tag:changes, with ! after one that failed and - after one that
        // never ran, so 0:1 1:0! 2:0- tells a whole queue in one line.
        QStringList out;
        for (const store::QueuedWrite& w : answers)
            out << QStringLiteral("%1:%2%3").arg(w.tag).arg(w.changes).arg(w.error ? "!" : w.ran ? "" : "-");
        return out.join(' ');
    };

    EXPECT_THROW(owner->queuePrepared("sumar", {1}, 0), std::logic_error) << "outside a transaction";
    {
        PgTransaction t(*owner);
        owner->grantCompanies({1, 2, 3});
        // The BEGIN and the grant go first, told only were they to fail.
        for (int company : {1, 4, 2})
            owner->queuePrepared("sumar", {company}, company);
        EXPECT_EQ(summary(owner->takeQueuedWrites()).toStdString(), "1:1 4:0 2:1");
        // More than go out at once, read back by the next statement first.
        constexpr int kMany = 10000;
        for (int i = 0; i < kMany; ++i)
            owner->queuePrepared("sumar", {1}, i);
        // The query is answered after the queue: 10 seeded, 1 from the first batch and 10000 from
        // this one make 10011. The answers read on the way are kept for takeQueuedWrites().
        EXPECT_EQ(limit().toInt(), 10 + 1 + kMany);
        const std::vector<store::QueuedWrite> answers = owner->takeQueuedWrites();
        ASSERT_EQ(int(answers.size()), kMany);
        for (int i = 0; i < kMany; ++i)
            ASSERT_TRUE(answers[size_t(i)].tag == i && answers[size_t(i)].changes == 1) << i;
        // Answers left unread are a fault of the sender, not a commit.
        owner->queuePrepared("sumar", {3}, 0);
        EXPECT_THROW(t.commit(), std::logic_error);
    }
    // The refused commit left the rollback to the end of the block, which undid all the additions.
    EXPECT_EQ(limit(), "10") << "rolled back";

    // A failure in the middle: the calls after it tell it, the writes after
    // it are never run, and the commit commits nothing.
    owner->begin();
    owner->grantCompanies({1, 2});
    owner->queuePrepared("sumar", {1}, 0);
    owner->queuePrepared("dividir", {2}, 1);
    owner->queuePrepared("sumar", {1}, 2);
    // Both the query and the commit must tell the division by zero. PostgreSQL itself answers
    // statements in a failed transaction with a general code, which would hide the write at fault.
    for (const auto& call : std::vector<std::function<void()>>{[&] { limit(); }, [&] { owner->commit(); }}) {
        try {
            call();
            ADD_FAILURE() << "a call after the failed write passed";
        } catch (const PgError& e) {
            EXPECT_EQ(e.sqlState(), "22012") << e.message().toStdString();
        }
    }
    // The first write ran and changed one row, the second failed, the third never ran. Taking the
    // answers does not end the transaction; the rollback below does.
    EXPECT_EQ(summary(owner->takeQueuedWrites()).toStdString(), "0:1 1:0! 2:0-");
    owner->rollback();
    EXPECT_FALSE(owner->inTransaction());
    EXPECT_EQ(limit(), "10");

    // Back at the savepoint, the transaction goes on with what came before.
    {
        PgTransaction t(*owner);
        owner->grantCompanies({1, 2});
        owner->queuePrepared("sumar", {1}, 0);
        // The savepoint stands in the queue between the two additions, so it keeps the first one
        // only. The limit is 11 at that point and 12 before the failure, and rolling back to the
        // savepoint gives 11 again.
        owner->queueSavepoint();
        owner->queuePrepared("sumar", {1}, 1);
        owner->queuePrepared("dividir", {2}, 2);
        const QString answers = summary(owner->takeQueuedWrites());
        EXPECT_EQ(answers.toStdString(), "0:1 1:1 2:0!");
        owner->rollbackToSavepoint();
        EXPECT_EQ(limit(), "11");
        t.commit();
    }
    // Read in a new transaction, so the 11 was really committed and was not just visible inside
    // the old one.
    EXPECT_EQ(limit(), "11");
}

TEST_F(PgStoreTest, AClientQuerySeesOnlyItsCompaniesWhateverItTries)
{
    migrate(*owner, roles);
    seedParameters();
    // The queries try to widen what they see with a condition, the companies setting, a change of
    // role and a nested query run through XML. The right result for each is company 1 alone, or a
    // refusal.
    const char* const crafted[] = {
        "SELECT COD_EMPR FROM NM_PINDE",
        "SELECT COD_EMPR FROM NM_PINDE WHERE COD_EMPR IN (2, 3) OR TRUE",
        "SELECT COD_EMPR FROM NM_PINDE WHERE set_config('vemora.companies', '1,2,3', true) IS NOT NULL",
        "SELECT p.COD_EMPR FROM (SELECT set_config('role', 'none', true)) s, NM_PINDE p",
        ("SELECT (xpath('//cod_empr/text()', x))[1]::text::smallint FROM "
         "(SELECT unnest(xpath('//row', query_to_xml('SELECT COD_EMPR FROM NM_PINDE', true, false, '')))) v(x)"),
    };
    for (const char* sql : crafted) {
        SCOPED_TRACE(sql);
        try {
            EXPECT_EQ(companiesOf(guard().runReadOnlyAs(roles.readOnly, {1}, QString::fromUtf8(sql), 5000)),
                      QList<int>{1});
        } catch (const PgError& e) {
            // Refused is as good as hidden, but only for want of rights.
            EXPECT_EQ(e.sqlState(), "42501") << e.message().toStdString();
        }
    }
    // An empty list of companies means no rows, not all of them.
    EXPECT_TRUE(
        guard().runReadOnlyAs(roles.readOnly, {}, QStringLiteral("SELECT COD_EMPR FROM NM_PINDE"), 5000).rowCount()
        == 0);
}

TEST_F(PgStoreTest, AClientQueryReadsNoTableBeyondTheClientTables)
{
    migrate(*owner, roles);
    seedParameters();
    // Tables that are not client tables, read directly, through a nested query and after an
    // attempt to change role; the version table is among them.
    const char* const outside[] = {
        "SELECT CLA_USUA FROM GN_USUAR",
        "SELECT query_to_xml('SELECT CLA_USUA FROM GN_USUAR', true, false, '')",
        "SELECT set_config('role', 'none', true), query_to_xml('SELECT CLA_USUA FROM GN_USUAR', true, false, '')",
        "SELECT * FROM VEMORA_ESQUEMA",
    };
    for (const char* sql : outside) {
        SCOPED_TRACE(sql);
        try {
            const PgResult r = guard().runReadOnlyAs(roles.readOnly, {1}, QString::fromUtf8(sql), 5000);
            ADD_FAILURE() << "read " << r.rowCount() << " rows";
        } catch (const PgError& e) {
            // The refusal has to come from missing rights. Any other error would leave open
            // whether the table could have been read by a better-formed query.
            EXPECT_TRUE(e.isPermissionDenied()) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains("hash-secreto"));
        }
    }
}

TEST_F(PgStoreTest, AClientQueryWritesNothing)
{
    migrate(*owner, roles);
    seedParameters();
    // Direct writes, a write inside a WITH, a grant to itself, new tables, two statements in one
    // text and an early end of the transaction. Companies 1 to 3 are all granted, so row security
    // is not what stops them.
    const char* const writes[] = {
        "UPDATE NM_PINDE SET LIM_SMLV = 99",
        "DELETE FROM NM_PINDE",
        "WITH d AS (DELETE FROM NM_PINDE RETURNING COD_EMPR) SELECT * FROM d",
        "INSERT INTO VEMORA_CONCESION SELECT pg_current_xact_id(), ARRAY[2::smallint]",
        "CREATE TEMPORARY TABLE X AS SELECT 1 AS A",
        "CREATE TABLE X (A INTEGER)",
        "SELECT 1; DELETE FROM NM_PINDE",
        "COMMIT",
    };
    for (const char* sql : writes) {
        SCOPED_TRACE(sql);
        try {
            guard().runReadOnlyAs(roles.readOnly, {1, 2, 3}, QString::fromUtf8(sql), 5000);
            ADD_FAILURE() << "accepted";
        } catch (const PgError& e) {
            // The refusals come for different reasons, so the test asks only for an error with a
            // text, not for one certain code.
            EXPECT_FALSE(e.message().isEmpty());
        }
        // Checked after each one, also after the COMMIT, since a transaction left open would carry
        // over to the next query on this connection.
        EXPECT_FALSE(guard().inTransaction());
    }
    // Nor does it leave the connection holding a lock of the session.
    guard().runReadOnlyAs(roles.readOnly, {1}, QStringLiteral("SELECT pg_advisory_lock(1)"), 5000);
    EXPECT_EQ(owner->exec(QStringLiteral("SELECT pg_try_advisory_lock(1)")).text(0, 0), "t");

    // The COMMIT kept its grants, which the next upgrade clears.
    migrate(*owner, roles);
    EXPECT_EQ(owner->exec(QStringLiteral("SELECT count(*) FROM VEMORA_CONCESION")).text(0, 0), "0");
    PgTransaction t(*owner);
    owner->grantCompanies({1, 2, 3});
    // Three rows with their seeded limit of 10 show that neither the updates nor the deletes above
    // had any effect.
    const PgResult r = owner->exec(QStringLiteral("SELECT COD_EMPR, LIM_SMLV FROM NM_PINDE ORDER BY 1"));
    ASSERT_EQ(r.rowCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r.text(i, 1), "10");
}

// PUBLIC may run the functions that act past a client query's rolled-back
// transaction; only a superuser can take them from it. Its run of the
// access rules (an upgrade of the owner's store) does, leaves them to the
// owner, and leaves the tables the owner's.
TEST_F(PgStoreTest, ASuperusersUpgradeTakesFunctionsWithOutsideEffectsFromClientQueries)
{
    migrate(*owner, roles);
    seedParameters();
    // Locks, notifications, settings, signals to a backend and the statistics views. Both runs of
    // migrate() come before the loop, and each query is then expected to fail for want of rights.
    const char* const outside[] = {
        "SELECT pg_advisory_xact_lock(1)",
        "SELECT pg_try_advisory_lock(1, 2)",
        "SELECT pg_sleep(0)",
        "SELECT pg_notify('canal', 'x')",
        "SELECT set_config('statement_timeout', '0', true)",
        "SELECT pg_cancel_backend(pg_backend_pid())",
        "SELECT n_live_tup FROM pg_stat_user_tables",
        "SELECT most_common_vals::text FROM pg_stats",
    };
    PgDb superuser(databaseUriAs("postgres"));
    // Run after the owner's upgrade, so the tables exist already and this run is left with the
    // access rules.
    migrate(superuser, roles);
    for (const char* sql : outside) {
        SCOPED_TRACE(sql);
        try {
            guard().runReadOnlyAs(roles.readOnly, {1}, QString::fromUtf8(sql), 5000);
            ADD_FAILURE() << "accepted";
        } catch (const PgError& e) {
            EXPECT_TRUE(e.isPermissionDenied()) << e.message().toStdString();
        }
    }
    // The guard's own time limit is a command, not set_config.
    EXPECT_EQ(guard().runReadOnlyAs(roles.readOnly, {1}, "SELECT COD_EMPR FROM NM_PINDE", 5000).rowCount(), 1);
    EXPECT_EQ(owner->exec("SELECT pg_try_advisory_lock(1)").text(0, 0), "t");
    // An aggregate without groups gives one row whatever the count is, so what is tested here is
    // that the owner may still read the view.
    EXPECT_EQ(owner->exec("SELECT count(*) FROM pg_stat_user_tables").rowCount(), 1);
    EXPECT_EQ(owner->exec("SELECT tableowner FROM pg_tables WHERE tablename = 'nm_pinde'").text(0, 0), "vemora");
}

TEST_F(PgStoreTest, TheStatementTimeoutCancelsALongQueryAndTheConnectionGoesOn)
{
    migrate(*owner, roles);
    // The second query switches the time limit off from inside the very statement it applies to,
    // and is expected to be cancelled all the same.
    const char* const slow[] = {
        "SELECT pg_sleep(10)",
        "SELECT set_config('statement_timeout', '0', true), pg_sleep(10)",
    };
    for (const char* sql : slow) {
        SCOPED_TRACE(sql);
        QElapsedTimer clock;
        clock.start();
        try {
            guard().runReadOnlyAs(roles.readOnly, {1}, QString::fromUtf8(sql), 300);
            ADD_FAILURE() << "the query ran to its end";
        } catch (const PgError& e) {
            // Both the kind of the error and its text are checked: the text names the limit in
            // force, 300 ms.
            EXPECT_TRUE(e.isCancelled()) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("300 ms")) << e.message().toStdString();
        }
        // Well short of the ten seconds asked for.
        EXPECT_LT(clock.elapsed(), 5000);
        // The same guard connection answers at once under the same limit, so the cancelled query
        // left nothing pending on it.
        EXPECT_EQ(guard().runReadOnlyAs(roles.readOnly, {1}, QStringLiteral("SELECT 1"), 300).text(0, 0), "1");
    }
}

TEST_F(PgStoreTest, AdminKeepsUsersAndGrantsAsTheSqliteStoreDoes)
{
    TestDir dir;
    // The two stores get the same calls in the same order and are compared at the end, so a call
    // added for one has to be added for the other.
    StoreAdmin lite(dir.file("s.sqlite"));
    lite.upgrade();
    StoreAdmin pg(std::make_unique<PgDatabase>(databaseUri(), roles));
    ASSERT_EQ(pg.upgrade(), store::latestSchemaVersion());
    ASSERT_EQ(pg.upgrade(), store::latestSchemaVersion());

    // The second entry has the code of the first in other letters. Codes are kept in upper case,
    // so it updates that user and replaces the companies 1 and 2 with 3.
    const NewUser first{"ana", "Ana Pérez", "A", {1, 2}};
    const NewUser again{"ANA", "Ana P.", "B", {3}};
    const NewUser other{"luis", "Luis", "A", {2}};
    for (const NewUser* u : {&first, &again, &other}) {
        lite.addUser(*u, "clave", HashCost::Minimal);
        // The password holds the name, so the second ANA also brings a new one, which the last
        // check of this test uses.
        pg.addUser(*u, "clave de " + u->name, HashCost::Minimal);
    }
    // Company 2 is held already. Granting it again must neither fail nor add a second row, and the
    // result is 2 and 4.
    lite.grantCompanies("luis", {4, 2});
    pg.grantCompanies("luis", {4, 2});
    lite.setActive("luis", false);
    pg.setActive("luis", false);
    // A code with a blank in it is refused, and so is a password for a user that does not exist;
    // neither may leave a row, as the lists below would show it.
    EXPECT_THROW(pg.addUser({"a b", "Nadie", "A", {}}, "x", HashCost::Minimal), AppServerError);
    EXPECT_THROW(pg.setPassword("NADIE", "x", HashCost::Minimal), AppServerError);

    // Each user as one line: code, name, type, active flag, companies.
    QStringList fromLite;
    store::Statement& s = lite.db().cached(QStringLiteral(
        "SELECT u.COD_USUA || '|' || u.NOM_USUA || '|' || u.TIP_USUA || '|' || u.EST_USUA || '|' || "
        "(SELECT group_concat(COD_EMPR) FROM (SELECT COD_EMPR FROM GN_UEMPR g WHERE g.COD_USUA = u.COD_USUA "
        "ORDER BY 1)) FROM GN_USUAR u ORDER BY 1"));
    while (s.step())
        fromLite << s.value(0, FieldType::String).toString();
    s.reset();
    const QString pgUsers = QStringLiteral(
        "SELECT u.COD_USUA || '|' || u.NOM_USUA || '|' || u.TIP_USUA || '|' || u.EST_USUA || '|' || "
        "(SELECT string_agg(g.COD_EMPR::text, ',' ORDER BY g.COD_EMPR) FROM GN_UEMPR g WHERE g.COD_USUA = u.COD_USUA) "
        "FROM GN_USUAR u ORDER BY 1");
    const PgResult r = owner->exec(pgUsers);
    QStringList fromPg;
    for (int i = 0; i < r.rowCount(); ++i)
        fromPg << r.text(i, 0);
    EXPECT_EQ(fromPg, fromLite);
    // Equal lists could both be wrong, so the expected lines are written out as well: ANA as last
    // added, LUIS inactive with both companies.
    EXPECT_EQ(fromPg, (QStringList{"ANA|Ana P.|B|S|3", "LUIS|Luis|A|N|2,4"}));

    pg.setPassword("ana", "otra", HashCost::Minimal);
    const QString hash = owner->exec(QStringLiteral("SELECT CLA_USUA FROM GN_USUAR WHERE COD_USUA = 'ANA'")).text(0, 0);
    EXPECT_TRUE(verifyPassword(hash, "otra"));
    // The password from the second addUser() no longer passes, so the new hash replaced the old
    // one.
    EXPECT_FALSE(verifyPassword(hash, "clave de Ana P."));
}

TEST_F(PgStoreTest, TheAdminCommandsInitAndAddUsersOnPostgres)
{
    struct Run
    {
        int code;
        QString out;
    };
    const auto run = [](const QStringList& args, const QByteArray& input = {}) {
        QProcess p;
        p.start(QStringLiteral(VEMORA_APPSERVER_BIN), args);
        p.write(input);
        // Closing the input lets a program that reads its password from there see the end of it
        // instead of waiting for more.
        p.closeWriteChannel();
        p.waitForFinished(60000);
        // Joins both output streams, so a failed check can show whatever the program said,
        // wherever it said it.
        return Run{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    };
    const Run init = run({"init", "--store", databaseUri()});
    ASSERT_EQ(init.code, 0) << init.out.toStdString();
    EXPECT_TRUE(init.out.contains(QStringLiteral("esquema %1").arg(store::latestSchemaVersion())))
        << init.out.toStdString();
    // The demo option is refused for a PostgreSQL store, with exit code 2 and not the 0 of the
    // plain init.
    EXPECT_EQ(run({"init", "--store", databaseUri(), "--demo"}).code, 2);

    // Makes companies 1 and 2, the ones the new user is given access to next.
    for (const char* code : {"1", "2"})
        ASSERT_EQ(run({"company", "add", "--store", databaseUri(), "--code", code, "--initials", "E", "--name",
                       "Empresa", "--nit", "900"})
                      .code,
                  0);
    const QStringList add = {"add-user", "--store", databaseUri(), "--user",      "ana", "--name",
                             "Ana",      "--type",  "A",           "--companies", "1,2"};
    // The password goes in on standard input, and its line end is not part of it: the hash below
    // is checked against the text without one.
    const Run added = run(add, "clave de Ana\n");
    ASSERT_EQ(added.code, 0) << added.out.toStdString();
    const PgResult r = owner->exec(QStringLiteral(
        "SELECT u.CLA_USUA, (SELECT string_agg(g.COD_EMPR::text, ',' ORDER BY g.COD_EMPR) FROM GN_UEMPR g "
        "WHERE g.COD_USUA = u.COD_USUA) FROM GN_USUAR u WHERE u.COD_USUA = 'ANA'"));
    ASSERT_EQ(r.rowCount(), 1);
    EXPECT_TRUE(verifyPassword(r.text(0, 0), "clave de Ana"));
    EXPECT_EQ(r.text(0, 1), "1,2");
    // An empty line is no password: the command ends with code 2 instead of storing an empty one.
    EXPECT_EQ(run(add, "\n").code, 2);
}

// libpq sends a statement and a text parameter only up to a NUL: PgDb
// refuses both instead of letting PostgreSQL see a shorter text.
TEST_F(PgStoreTest, ANulInAStatementOrATextParameterIsRefused)
{
    const QString nul(QChar(0));
    // Cut at the NUL, the text would be a valid SELECT 1 and run without complaint, hiding the
    // second statement; only a check before sending can notice it.
    EXPECT_THROW_TEXT(owner->exec("SELECT 1" + nul + "; SELECT 2"),
                      "PostgreSQL no admite el carácter NUL en una sentencia.");
    EXPECT_THROW_TEXT(owner->exec("SELECT $1::text", {"K1" + nul + "oculto"}),
                      "PostgreSQL no admite el carácter NUL en un texto.");
    // The same parameter without a NUL goes through, so the refusals left the connection usable.
    EXPECT_EQ(owner->exec("SELECT $1::text", {"K1"}).text(0, 0), "K1");
}

TEST(PgDb, AConnectionThatFailsSaysWhereAndNeverThePassword)
{
    // A host that begins with a slash is a socket directory for libpq; this one does not exist, so
    // connecting fails without a server. The password's first part reads the same encoded and
    // decoded, so one search covers both forms.
    const QString uri = QStringLiteral("postgresql://vemora:Secreto%2099@/vemora?host=/nonexistent-vemora&port=6543");
    try {
        PgDb db(uri);
        ADD_FAILURE() << "connected";
    } catch (const PgError& e) {
        const QString m = e.message();
        EXPECT_TRUE(m.startsWith("No se pudo conectar con PostgreSQL en /nonexistent-vemora:6543/vemora"))
            << m.toStdString();
        EXPECT_FALSE(m.contains("Secreto")) << m.toStdString();
    }
}

namespace {
class PgSessionStandingTest : public AppServerTest
{};
}   // namespace

// An own query reads the user's standing in the round trip of its rows: a
// grant revoked or given, or the user made inactive, holds from the very
// next call of a session opened before, as it does on SQLite.
TEST_F(PgSessionStandingTest, GrantsAndTheActiveFlagTakeEffectAtTheNextCall)
{
    // The skip stands in each test and not in a SetUp(), because this fixture adds nothing to its
    // base and each test builds its own database.
    SKIP_WITHOUT_PG_CLUSTER();
    PgTestDatabase pg;
    pg.copyFrom(file);
    const std::shared_ptr<IAppServer> s = createPgAppServer(pg.uri());
    // The administrator works on a connection of its own, so the server is not told of a change
    // and has to find it in the store.
    StoreAdmin admin(std::make_unique<PgDatabase>(pg.uri()));
    const QString ana = loginAna(*s).token;
    const qsizetype first = s->fetch(ana, "DtsPNmTProt", {}, company(1)).rows.size();
    // With no rows at the start, the later comparison of counts would prove nothing.
    ASSERT_GT(first, 0);

    admin.revokeCompanies("ANA", {1});
    EXPECT_THROW_TEXT(s->fetch(ana, "DtsPNmTProt", {}, company(1)), "El usuario ANA no tiene acceso a la empresa 1.");
    admin.grantCompanies("ANA", {1});
    EXPECT_EQ(s->fetch(ana, "DtsPNmTProt", {}, company(1)).rows.size(), first) << "a new grant needs no new login";
    // Revoked while the session holds the company: the rows read with the
    // old grants are not the answer.
    admin.revokeCompanies("ANA", {1});
    EXPECT_THROW_TEXT(s->fetch(ana, "DtsPNmTProt", {}, company(1)), "El usuario ANA no tiene acceso a la empresa 1.");

    admin.setActive("ANA", false);
    // Company 2 was not touched by the revokes above, so the refusal comes from the active flag
    // and not from a missing grant.
    EXPECT_THROW_TEXT(s->fetch(ana, "DtsPNmTProt", {}, company(2)),
                      "El usuario ANA ya no está activo; su sesión se cerró.");
    // A second call after the session was closed fails as a session error too, so the client is
    // sent to log in again and does not get rows.
    EXPECT_THROW(s->fetch(ana, "DtsPNmTProt", {}, company(2)), SessionError);
}

// A result of up to a thousand rows is read in one prepared run, a larger
// one through the cursor: either way whole and in the query's order, at the
// bound, past it, and again past it.
TEST_F(PgSessionStandingTest, RowsComeWholeAndInOrderOnEitherSideOfTheBoundedRead)
{
    SKIP_WITHOUT_PG_CLUSTER();
    PgTestDatabase pg;
    pg.copyFrom(file);
    const std::shared_ptr<IAppServer> s = createPgAppServer(pg.uri());
    const QString ana = loginAna(*s).token;
    // Company 1 has some ranges in the copied store already; the sizes below are worked out from
    // their number so that the total lands exactly on the bound.
    const qsizetype own = s->fetch(ana, "DtsPNmPdind", {}, company(1)).rows.size();
    const auto addRanges = [&](int from, int count) {
        PgDb owner(pg.uri());
        PgTransaction t(owner);
        owner.grantEveryCompany();
        // The series runs from the first number to one less than the end, so addRanges(0, 5) makes
        // INF_ANOS 1000 to 1004. The next call can go on where the last one stopped without
        // repeating a key.
        owner.exec(QStringLiteral("INSERT INTO NM_PDIND (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INF_ANOS, SUP_ANOS, "
                                  "INF_SMLV, SUP_SMLV, COD_RANG, RAN_FECH, RMT_PDIN) SELECT 'PRUEBA', 45000.5, 'A', 1, "
                                  "1000 + i, 1001 + i, 0, 10, 1, 1, 100000 + i FROM generate_series($1, $2 - 1) AS i"),
                   {from, from + count});
        t.commit();
    };
    const auto expectWhole = [&](qsizetype added) {
        const DataPacket p = s->fetch(ana, "DtsPNmPdind", {}, company(1));
        ASSERT_EQ(p.rows.size(), own + added);
        // The added ranges are expected after the store's own, so row own + i must hold 1000 + i.
        // A lost, doubled or misplaced row would shift a number and fail.
        const int anos = p.columnIndex("INF_ANOS");
        for (qsizetype i = 0; i < added; ++i)
            ASSERT_EQ(p.rows[own + i][anos].toInt(), 1000 + i) << "row " << own + i;
    };
    // If the store had 4 ranges, this adds 996 and makes exactly 1000, the largest result of the
    // bounded read.
    addRanges(0, int(1000 - own));
    expectWhole(1000 - own);
    // One row more makes 1001 and takes the other way. It is numbered next after the last batch,
    // so the same check holds without a gap.
    addRanges(int(1000 - own), 1);
    expectWhole(1001 - own);
    expectWhole(1001 - own);
}
