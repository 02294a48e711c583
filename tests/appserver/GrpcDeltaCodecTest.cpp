/*
 * Checks that deltas, and the rows an apply returns, survive the protobuf wire format in its two
 * forms: by column and a message per value. Shared helpers build 70 changes; the tests encode
 * them, look at which form the encoder chose, pass them through serialised bytes, decode them and
 * compare with what they started from. The last test damages a well-formed column message in one
 * way per case and expects decoding to throw with a particular reason. Changes and columns are
 * picked by index, so the cases depend on the order the helpers build them in.
 */
#include "GrpcCodec.h"
#include <gtest/gtest.h>
#include <QDateTime>
#include <functional>

using namespace appserver;
using namespace appserver::wire;

namespace {

// The order is relied on below: rowOf fills its values by position, and the cases name a column by
// index, such as 4 for POR_RETE and 5 for NUM_RANG.
const QVector<ColumnDef> kColumns = {{"COD_EMPR", FieldType::Int16, 0, false, true, ProviderRole::Key},
                                     {"NOM_EMPR", FieldType::String, 40, true, false, ProviderRole::WrittenCompared},
                                     {"FEC_CREA", FieldType::DateTime, 0, false, false, ProviderRole::WrittenOnly},
                                     {"LOG_EMPR", FieldType::Blob, 0, false, false, ProviderRole::NotSent},
                                     {"POR_RETE", FieldType::Float, 0, false, false, ProviderRole::WrittenCompared},
                                     {"NUM_RANG", FieldType::Int32, 0, false, false, ProviderRole::WrittenCompared}};

Row rowOf(int i)
{
    // The divisors 3, 4, 5 and 7 differ so that nulls and empties fall in different rows from one
    // column to the next. The eighths and quarters are exact in binary, so the doubles can be
    // compared with plain equality. Row 35 gives an empty but present blob (35 % 5 and 35 % 7 are
    // both 0), while row 36 gives a null one.
    return {i % 3 ? QVariant(i % 30000) : QVariant(),
            i % 4 ? QStringLiteral("Año %1 ñandú €").arg(i) : QString(""),
            46000.0 + i / 8.0,
            i % 5 ? QVariant() : QVariant(QByteArray(i % 7, 'x')),
            i / 4.0,
            i % 7 ? QVariant(qint64(-i) * 1000) : QVariant()};
}

// Inserts, modifies and deletes past the first 64 marks, with nulls,
// empty and non-ASCII texts.
Delta typicalDelta()
{
    Delta d;
    d.columns = kColumns;
    for (int i = 0; i < 70; ++i) {
        // The kinds repeat in threes, so change 0 inserts, 1 modifies and 2 deletes; over 70
        // changes that is 24 inserts, 23 modifies and 23 deletes. An insert keeps oldValues empty
        // and a delete keeps newValues empty, so code that indexes a row must first pick a kind
        // that has it.
        const ChangeKind kind = i % 3 == 0 ? ChangeKind::Insert : i % 3 == 1 ? ChangeKind::Modify : ChangeKind::Delete;
        RowChange c;
        c.kind = kind;
        if (kind != ChangeKind::Insert)
            c.oldValues = rowOf(i);
        if (kind != ChangeKind::Delete)
            c.newValues = rowOf(i + 1000);
        if (kind == ChangeKind::Modify)
            c.changed = {i % 2 == 0, true, false, i % 5 == 0, false, true};
        d.changes.append(c);
    }
    return d;
}

Delta through(const pb::Delta& m)
{
    // Going through bytes makes decode work on what the wire really carries, not on the message in
    // memory. The check is EXPECT because ASSERT cannot be used in a function that returns a
    // value. Errors thrown by decode reach the caller.
    pb::Delta back;
    EXPECT_TRUE(back.ParseFromString(m.SerializeAsString()));
    return decode(back);
}

void expectSame(const Delta& got, const Delta& want)
{
    EXPECT_EQ(got.columns, want.columns);
    // Stops here on a size mismatch, since the loop indexes both lists by the expected size. It
    // leaves just this helper; the calling test goes on.
    ASSERT_EQ(got.changes.size(), want.changes.size());
    for (int i = 0; i < want.changes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got.changes[i].kind, want.changes[i].kind);
        EXPECT_EQ(got.changes[i].oldValues, want.changes[i].oldValues);
        EXPECT_EQ(got.changes[i].newValues, want.changes[i].newValues);
        EXPECT_EQ(got.changes[i].changed, want.changes[i].changed);
    }
}

}   // namespace

// A delta goes column by column when each value comes back as it went; a
// value of another kind than its column's (which the server then refuses
// or reads in its own way) sends the whole delta a message per value. Both
// forms read back the same changes.
TEST(GrpcDeltaCodec, EachDeltaComesBackTheSameInTheFormItsValuesAllow)
{
    const auto edited = [](int column, const QVariant& value) {
        Delta d = typicalDelta();
        // Change 1 is a modify, so its newValues has all six columns; in change 2, a delete, the
        // row is empty and this index would be out of range.
        d.changes[1].newValues[column] = value;
        return d;
    };
    Delta shortRows = typicalDelta();
    // The three lists of this one change now differ in length: 2 old values, 6 new ones and 3
    // marks. The form by column must therefore carry a width for each list, or the short ones
    // would come back padded.
    shortRows.changes[1].oldValues.resize(2);
    shortRows.changes[1].changed.resize(3);
    Delta none;
    none.columns = kColumns;
    const struct
    {
        const char* name;
        Delta delta;
        bool byColumn;
    } cases[] = {
        {"typical", typicalDelta(), true},
        {"rows shorter than the columns", shortRows, true},
        {"no changes", none, true},
        {"a 64-bit integer that fits", edited(5, QVariant(qint64(-2147483648LL))), true},
        {"a yes/no in a number", edited(4, true), false},
        {"a date-time as a date", edited(2, QDateTime(QDate(2024, 2, 29), QTime(8, 30))), false},
        {"an integer in a number", edited(4, 7), false},
        {"a 16-bit key out of range", edited(0, 40000), false},
        {"a 32-bit integer out of range", edited(5, QVariant(qint64(1) << 31)), false},
        {"an unsigned integer out of range", edited(5, QVariant(quint64(1) << 40)), false},
        {"a text in an integer", edited(5, QStringLiteral("12")), false},
        {"a number in a text", edited(1, 12.5), false},
        {"a list", edited(1, QVariantList{1, 2}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One message leaves the choice of form to encode, the other forces a message per value.
        // The forced form must hold for all the cases, including those the column form cannot
        // carry.
        pb::Delta byDefault, byValue;
        encode(c.delta, &byDefault);
        encodeByValue(c.delta, &byValue);
        EXPECT_EQ(byDefault.has_by_column(), c.byColumn);
        EXPECT_FALSE(byValue.has_by_column());
        EXPECT_EQ(changeCount(byDefault), c.delta.changes.size());
        const Delta fromValues = through(byValue);
        expectSame(fromValues, c.delta);
        if (c.byColumn) {
            // Integers of any width read back as the 32 bits the server
            // makes of them: the same numbers, the type the packets use.
            const Delta fromColumns = through(byDefault);
            expectSame(fromColumns, c.delta);
            // An empty text stays a text, not the absent value.
            for (const RowChange& ch : fromColumns.changes) {
                // Skips deletes, whose new row is empty. The check is needed because QString
                // treats a null text and an empty one as equal, so expectSame would not tell them
                // apart. Change 0 exercises it: its new row is rowOf(1000), and 1000 % 4 is 0.
                if (ch.newValues.size() > 1) {
                    EXPECT_FALSE(ch.newValues[1].toString().isNull());
                }
            }
        }
    }
    // Past the columns a value belongs to no field: refused in either form.
    Delta wide = typicalDelta();
    // Change 4 is a modify with six new values, so this is a seventh for six columns. Encoding
    // still goes through, falling back to a message per value; the refusal comes from decode,
    // inside through.
    wide.changes[4].newValues.append(1);
    pb::Delta m;
    encode(wide, &m);
    EXPECT_FALSE(m.has_by_column());
    EXPECT_THROW(through(m), AppServerError);
}

// The rows written come back column by column to a delta sent that way,
// deleted rows (empty) included; a value of another kind sends them a
// message per value, which reads back the same.
TEST(GrpcDeltaCodec, WrittenRowsComeBackInEitherForm)
{
    ApplyResult written;
    for (int i = 0; i < 70; ++i)
        written.rows.append(i % 3 == 2 ? Row() : rowOf(i));
    ApplyResult odd = written;
    // Row 4 is not one of the emptied ones (4 % 3 is 1). Column 2 normally holds its date-time as
    // a double, so this single QDateTime is enough to move the whole result out of the column
    // form.
    odd.rows[4][2] = QDateTime(QDate(2024, 2, 29), QTime(8, 30));
    const struct
    {
        ApplyResult result;
        bool byColumn;
    } cases[] = {{written, true}, {odd, false}};
    for (const auto& [r, byColumn] : cases) {
        pb::ApplyResult m;
        encode(r, kColumns, &m);
        EXPECT_EQ(isByColumn(m), byColumn);
        pb::ApplyResult back;
        ASSERT_TRUE(back.ParseFromString(m.SerializeAsString()));
        EXPECT_EQ(decode(back, kColumns).rows, r.rows);
        pb::ApplyResult byValue;
        // Without the columns encode has nothing to check the values against and writes a message
        // per value, even for rows that could go by column.
        encode(r, &byValue);
        EXPECT_FALSE(isByColumn(byValue));
        EXPECT_EQ(decode(byValue, kColumns).rows, r.rows);
    }
}

TEST(GrpcDeltaCodec, MalformedDeltasByColumnAreRefusedWithTheirReason)
{
    // Builds a new message for each case, so one case's damage does not carry over to the next.
    const auto valid = [] {
        pb::Delta m;
        encode(typicalDelta(), &m);
        return m;
    };
    // The setters count from 0 and the reasons from 1: old_widths(5) is reported as change 6 and
    // old_values(4) as column 5. The width of 4000000000 does not fit a signed 32-bit integer, so
    // it would turn negative if narrowed before being compared with the 6 columns. Removing one
    // double leaves 69 for 70 rows, which shows that inserts, though they have no old values,
    // still take a place in the old columns.
    const struct
    {
        const char* name;
        std::function<void(pb::Delta&)> spoil;
        const char* says;
    } cases[] = {
        {"more changes than kinds", [](pb::Delta& m) { m.mutable_by_column()->set_count(71); },
         "no trae la clase y los anchos de cada uno de sus 71 cambios"},
        {"an unknown kind", [](pb::Delta& m) { m.mutable_by_column()->set_kinds(3, pb::ChangeKind(9)); },
         "tipo de cambio 9 desconocido"},
        {"an old row wider than the columns", [](pb::Delta& m) { m.mutable_by_column()->set_old_widths(5, 7); },
         "el cambio 6 trae más valores que las 6 columnas"},
        {"more marks than columns", [](pb::Delta& m) { m.mutable_by_column()->set_changed_widths(2, 4000000000u); },
         "el cambio 3 trae más valores que las 6 columnas"},
        {"marks of fewer changes", [](pb::Delta& m) { m.mutable_by_column()->mutable_changed()->RemoveLast(); },
         "no marca los campos cambiados de sus 70 cambios"},
        {"values of a column missing", [](pb::Delta& m) { m.mutable_by_column()->mutable_new_values()->RemoveLast(); },
         "el delta trae valores de 5 columnas para 6"},
        {"a column of fewer values",
         [](pb::Delta& m) { m.mutable_by_column()->mutable_old_values(4)->mutable_doubles()->RemoveLast(); },
         "la columna 5 trae 69 números para 70 filas"},
        {"both forms", [](pb::Delta& m) { m.add_changes(); }, "el delta trae sus cambios en las dos formas"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pb::Delta m = valid();
        // Must hold before spoiling: mutable_by_column would otherwise create an empty submessage,
        // and the indexed setters would reach past its end.
        ASSERT_TRUE(m.has_by_column());
        c.spoil(m);
        try {
            // The result is dropped because returning at all is the failure. An exception of
            // another type is not caught here, so it fails the test and the remaining cases do not
            // run.
            decode(m);
            ADD_FAILURE() << "accepted";
        } catch (const AppServerError& e) {
            EXPECT_TRUE(e.message().startsWith("La petición llegó mal formada: ")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << e.message().toStdString();
        }
    }
}
