#include "AppServerFixture.h"
#include "ColumnTypes.h"
#include "Migrations.h"
#include "SqliteDb.h"

using namespace appserver;

TEST(Store, DeclaredTypesMapToFieldTypes)
{
    struct Case { const char* declared; bool known; FieldType type; int size; bool fixed; };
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
        StoreAdmin admin(file);
        EXPECT_EQ(admin.schemaVersion(), 0);
        EXPECT_EQ(admin.upgrade(), store::latestSchemaVersion());
        EXPECT_EQ(admin.upgrade(), store::latestSchemaVersion());
        admin.runScript("UPDATE VEMORA_ESQUEMA SET VERSION = 99");
    }
    try {
        createLocalAppServer(file);
        ADD_FAILURE() << "a newer schema was accepted";
    } catch (const AppServerError& e) {
        EXPECT_TRUE(e.message().contains("versión de esquema 99")) << e.message().toStdString();
    }
}
