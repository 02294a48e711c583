#include "AppServerFixture.h"
#include "SqliteDb.h"
#include "ValueKind.h"
#include <QDateTime>
#include <QPoint>

using namespace appserver;

// The kind of each value, and what the SQLite store keeps of it once bound:
// a yes/no is stored as an integer, a date-time as text (a TIMESTAMP column
// is written its day count by the server, never a QDateTime).
TEST(ValueKind, EachTypeHasOneKindAndIsBoundByIt)
{
    struct Case
    {
        QVariant value;
        ValueKind kind;
        const char* stored;
    };
    const Case cases[] = {
        {QVariant(), ValueKind::None, "null"},
        {QVariant(true), ValueKind::Boolean, "integer"},
        {QVariant(int(-7)), ValueKind::Integer, "integer"},
        {QVariant(uint(7)), ValueKind::Integer, "integer"},
        {QVariant::fromValue(short(3)), ValueKind::Integer, "integer"},
        {QVariant::fromValue(ushort(3)), ValueKind::Integer, "integer"},
        {QVariant::fromValue(long(1) << 40), ValueKind::Integer, "integer"},
        {QVariant::fromValue(qulonglong(5)), ValueKind::Integer, "integer"},
        {QVariant(qint64(1) << 40), ValueKind::Integer, "integer"},
        {QVariant::fromValue(char(65)), ValueKind::Integer, "integer"},
        {QVariant(2.5), ValueKind::Real, "real"},
        {QVariant(1.5f), ValueKind::Real, "real"},
        {QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4))), ValueKind::DateTime, "text"},
        {QVariant(QDate(2024, 1, 2)), ValueKind::DateTime, "text"},
        {QVariant(QStringLiteral("año")), ValueKind::Text, "text"},
        {QVariant(QString()), ValueKind::Text, "text"},   // Qt 6: a null QString is no null QVariant
        {QVariant(QByteArray("\x00\x01", 2)), ValueKind::Bytes, "blob"},
        {QVariant(QVariantList{1, 2}), ValueKind::List, "text"},
        {QVariant(QStringList{"a"}), ValueKind::List, "text"},
        {QVariant(QPoint(1, 2)), ValueKind::Other, "text"},
    };
    TestDir dir;
    store::SqliteDb db(dir.file("k.sqlite"), store::SqliteDb::Mode::ReadWrite);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.metaType().name() ? c.value.metaType().name() : "invalid");
        EXPECT_EQ(valueKind(c.value), c.kind);
        store::Statement& s = db.cached("SELECT typeof(?)");
        s.bind(1, c.value);
        ASSERT_TRUE(s.step());
        EXPECT_EQ(s.value(0, FieldType::String).toString(), QString::fromLatin1(c.stored));
        s.reset();
    }
    EXPECT_TRUE(isNumeric(ValueKind::Integer) && isNumeric(ValueKind::Real));
    EXPECT_FALSE(isNumeric(ValueKind::Boolean) || isNumeric(ValueKind::DateTime));
    EXPECT_TRUE(isStoredAsInteger(ValueKind::Boolean));
}
