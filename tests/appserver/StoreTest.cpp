/*
 * Checks the SQLite store below the server: how declared column types are read, how a file is
 * brought from one schema version to a later one, and which texts a statement refuses. Tests that
 * need a file make it in their own TestDir. They open it as a bare SqliteDb when migrate must stop
 * at a chosen version, and through StoreAdmin for the whole upgrade. Schemas are compared as
 * sorted lists of lines, read from sqlite_master or from a JSON fixture.
 */
#include "AppServerFixture.h"
#include "ColumnTypes.h"
#include "Migrations.h"
#include "SqliteDb.h"
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace appserver;

TEST(Store, DeclaredTypesMapToFieldTypes)
{
    struct Case
    {
        const char* declared;
        bool known;
        FieldType type;
        int size;
        bool fixed;
    };
    // CHAR and VARCHAR both give String, and only CHAR sets the fixed length. Lower case and a
    // space before the size are accepted. NUMERIC(10,2) has to be refused, not mapped to Float.
    const Case cases[] = {
        {"CHAR(8)", true, FieldType::String, 8, true},
        {"char (40)", true, FieldType::String, 40, true},
        {"VARCHAR(255)", true, FieldType::String, 255, false},
        {"SMALLINT", true, FieldType::Int16, 0, false},
        {"INTEGER", true, FieldType::Int32, 0, false},
        {"DOUBLE PRECISION", true, FieldType::Float, 0, false},
        {"TIMESTAMP", true, FieldType::DateTime, 0, false},
        {"BLOB", true, FieldType::Blob, 0, false},
        {"", false, FieldType::String, 0, false},
        {"NUMERIC(10,2)", false, FieldType::String, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declared);
        store::DeclaredType t;
        ASSERT_EQ(store::parseDeclaredType(c.declared, t), c.known);
        // A refused declaration promises nothing about t, so the last three values of those rows
        // are not compared.
        if (!c.known)
            continue;
        EXPECT_EQ(t.type, c.type);
        EXPECT_EQ(t.size, c.size);
        EXPECT_EQ(t.fixedLength, c.fixed);
    }
}

TEST(Store, MigrationsRecordTheVersionAndRefuseANewerFile)
{
    TestDir dir;
    const QString file = dir.file("s.sqlite");
    {
        // The block ends the admin before the server opens the same file.
        StoreAdmin admin(file);
        EXPECT_EQ(admin.schemaVersion(), 0);
        EXPECT_EQ(admin.upgrade(), store::latestSchemaVersion());
        // A second upgrade finds nothing to do and reports the same version.
        EXPECT_EQ(admin.upgrade(), store::latestSchemaVersion());
        // 99 must stay above latestSchemaVersion(), or the file would not count as newer.
        admin.runScript("UPDATE VEMORA_ESQUEMA SET VERSION = 99");
    }
    try {
        createLocalAppServer(file);
        ADD_FAILURE() << "a newer schema was accepted";
    } catch (const AppServerError& e) {
        EXPECT_TRUE(e.message().contains("versión de esquema 99")) << e.message().toStdString();
    }
}

namespace {
// Each object of the schema as "type|name|table|sql".
QStringList schemaText(store::Database& db)
{
    QStringList out;
    // Sorting makes the lists comparable whatever the order of creation. SQLite keeps no SQL for
    // the indexes it makes itself for a key or a UNIQUE, hence the null case.
    store::Statement& s = db.cached("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
    while (s.step())
        out << QStringList{s.value(0, FieldType::String).toString(), s.value(1, FieldType::String).toString(),
                           s.value(2, FieldType::String).toString(),
                           s.isNull(3) ? QStringLiteral("<null>") : s.value(3, FieldType::String).toString()}
                   .join('|');
    s.reset();
    return out;
}

QStringList schemaTextOf(const QString& jsonFixture)
{
    QFile f(fixturePath(jsonFixture));
    // EXPECT, since ASSERT needs a function that returns void. A file that does not open gives an
    // empty list, which the caller's check for 24 entries catches.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    QStringList out;
    for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array()) {
        const QJsonObject o = v.toObject();
        out << QStringList{o["type"].toString(), o["name"].toString(), o["tbl_name"].toString(),
                           o["sql"].isNull() ? QStringLiteral("<null>") : o["sql"].toString()}
                   .join('|');
    }
    return out;
}
}   // namespace

// Existing files keep the text of their schema as the release that made
// them wrote it: the first two versions must still write it to the byte; a
// store made now carries that text unchanged and only the later versions'
// objects beside it, as does one brought up from version 1.
TEST(Store, SchemaTextIsThatOfStoresMadeBefore)
{
    const QStringList before = schemaTextOf("store_schema_v2.json");
    ASSERT_EQ(before.size(), 24);
    TestDir dir;
    {
        store::SqliteDb db(dir.file("v2.sqlite"), store::SqliteDb::Mode::ReadWrite);
        ASSERT_EQ(store::migrate(db, 2), 2);
        EXPECT_EQ(schemaText(db), before);
    }
    StoreAdmin made(dir.file("new.sqlite"));
    made.upgrade();
    QStringList added = schemaText(made.db());
    // What is left in added once each old line is taken out belongs to the later versions. An old
    // object whose text changed is not found, and the failure prints it.
    for (const QString& entry : before)
        EXPECT_TRUE(added.removeOne(entry)) << entry.toStdString();
    QStringList names;
    // Keeps the first two parts: "table|GN_UCAMB|GN_UCAMB|CREATE ..." gives "table|GN_UCAMB".
    for (const QString& entry : added)
        names << entry.section('|', 0, 1);
    EXPECT_EQ(names, (QStringList{"index|sqlite_autoindex_GN_UCAMB_1", "table|GN_UCAMB", "trigger|GN_UEMPR_ALTA",
                                  "trigger|GN_UEMPR_BAJA", "trigger|GN_UEMPR_CAMBIO"}));

    {
        store::SqliteDb db(dir.file("v1.sqlite"), store::SqliteDb::Mode::ReadWrite);
        ASSERT_EQ(store::migrate(db, 1), 1);
    }
    StoreAdmin upgraded(dir.file("v1.sqlite"));
    upgraded.upgrade();
    EXPECT_EQ(schemaText(upgraded.db()), schemaText(made.db()));
}

TEST(Store, UpgradeGivesNotesACompanyInTheKeyAndKeepsTheOldNotes)
{
    TestDir dir;
    const QString file = dir.file("v1.sqlite");
    {
        store::SqliteDb db(file, store::SqliteDb::Mode::ReadWrite);
        ASSERT_EQ(store::migrate(db, 1), 1);
        db.exec("INSERT INTO GN_NOTAS (FOR_NOTA, CAM_NOTA, LLA_NOTA, TEX_NOTA, ACT_USUA, ACT_HORA) "
                "VALUES ('FrmNmPInde', 'LIM_SMLV', 'COD_EMPR=1', 'Nota anterior', 'ANA', 45000.5)");
    }
    StoreAdmin admin(file);
    EXPECT_EQ(admin.upgrade(), store::latestSchemaVersion());
    const store::TableInfo* notes = admin.db().tableInfo("GN_NOTAS");
    ASSERT_NE(notes, nullptr);
    QStringList key(4);
    for (const store::TableColumn& c : notes->columns) {
        // keyOrdinal counts from 1, so ordinal 4 goes to key[3]. The list gives the order within
        // the key, which need not be that of the columns.
        if (c.keyOrdinal > 0)
            key[c.keyOrdinal - 1] = c.name;
        if (c.name == "COD_EMPR") {
            // SQLite lets nulls into a key like this one unless the column is NOT NULL, and as
            // nulls are distinct there, duplicate notes would get in.
            EXPECT_TRUE(c.notNull);
        }
    }
    EXPECT_EQ(key, (QStringList{"FOR_NOTA", "CAM_NOTA", "LLA_NOTA", "COD_EMPR"}));

    store::Statement& s = admin.db().cached("SELECT COD_EMPR, TEX_NOTA, ACT_USUA, ACT_HORA FROM GN_NOTAS");
    ASSERT_TRUE(s.step());
    // The old row named no company, so the upgrade files it under 0.
    EXPECT_EQ(s.value(0, FieldType::Int16).toInt(), 0);
    EXPECT_EQ(s.value(1, FieldType::String).toString(), "Nota anterior");
    EXPECT_EQ(s.value(2, FieldType::String).toString(), "ANA");
    EXPECT_EQ(s.value(3, FieldType::DateTime).toDouble(), 45000.5);
    // Exactly one row: the note was neither lost nor copied twice.
    EXPECT_FALSE(s.step());
    s.reset();
    EXPECT_NE(admin.db().tableInfo("GN_HISTO"), nullptr);
}

// SQLite compiles a statement only up to a NUL and every C-string reader of
// a value stops there: the store refuses both, whatever the server checked.
TEST(Store, ANulInAStatementOrATextValueIsRefused)
{
    TestDir dir;
    store::SqliteDb db(dir.file("nul.sqlite"), store::SqliteDb::Mode::ReadWrite);
    // The NUL is added as a QChar because one inside the literal would end the text there.
    EXPECT_THROW_TEXT(db.cached(QString("SELECT 1") + QChar(0) + "; DROP TABLE X"),
                      "SQLite no admite el carácter NUL en una sentencia.");
    EXPECT_THROW_TEXT(db.run("SELECT ?", {QString("K1") + QChar(0) + "oculto"}),
                      "SQLite no admite el carácter NUL en un texto.");
    // The length 3 is given so that the byte after the NUL is part of the value.
    EXPECT_NO_THROW(db.run("SELECT ?", {QByteArray("a\0b", 3)}));   // a blob is bytes
    // Short texts are encoded in the statement's buffer, long ones apart:
    // both refuse a NUL and come back as they went.
    const QString longText = QString(QStringLiteral("Año ñandú € ")).repeated(500);
    EXPECT_THROW_TEXT(db.run("SELECT ?", {longText + QChar(0)}), "SQLite no admite el carácter NUL en un texto.");
    // The clef is a surrogate pair, two QChars but four bytes in UTF-8. longText has 12 characters
    // 500 times, so 6000 characters take 8500 bytes: a length counted in the wrong unit would cut
    // the text.
    for (const QString& text : {QStringLiteral("Año ñandú € 𝄞"), longText, QString(QLatin1String(""))}) {
        store::Statement& s = db.cached("SELECT ?");
        s.bind(1, text);
        ASSERT_TRUE(s.step());
        EXPECT_EQ(s.value(0, FieldType::String).toString(), text);
        // The next pass gets the same SQL, and SQLite refuses to bind a statement that was stepped
        // and not reset.
        s.reset();
    }
}
