/*
 * Checks how values, packets, deltas, parameters and errors are turned into protobuf messages and
 * gRPC statuses and back. Round-trip tests encode, decode and compare; a single value also goes
 * through its serialized bytes. Other tests fill a message by hand with contents that encode would
 * not produce, and check that decode refuses them with the right text. The error tests turn an
 * exception into a status with a class name in the trailers and raise it again, or check the text
 * shown when the connection itself fails.
 */
#include "DateTime.h"
#include "GrpcCodec.h"
#include "GrpcErrors.h"
#include <gtest/gtest.h>
#include <QPoint>
#include <limits>

using namespace appserver;
using namespace appserver::wire;

namespace {

QVariant roundTrip(const QVariant& v)
{
    pb::Variant m;
    encode(v, &m);
    // Through the bytes too, as the wire carries them.
    pb::Variant back;
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void and this
    // one returns the decoded value.
    EXPECT_TRUE(back.ParseFromString(m.SerializeAsString()));
    return decode(back);
}

// The name goes into SCOPED_TRACE, so a failure in the loop tells which value caused it.
struct ValueCase
{
    const char* name;
    QVariant value;
};

TEST(GrpcCodec, ValuesComeBackAsTheyWent)
{
    // The 250 ms make sure the fraction of a second survives the passage through a count of days.
    const QDateTime when(QDate(2026, 12, 23), QTime(16, 45, 30, 250));
    // Limits, empties and nestings, where a codec is most likely to lose something. The blob with
    // zeros gives its length of 4 explicitly, since as a plain C string its last zero byte would
    // be taken for the end. The nested array mixes a null, a number, a text and a further array,
    // and the last two cases must keep a lower bound other than 0.
    const ValueCase cases[] = {
        {"null", QVariant()},
        {"empty text", QVariant(QString(""))},
        {"text with accents", QVariant(QStringLiteral("Indemnización ñ €"))},
        {"text with blanks", QVariant(QStringLiteral("  A  "))},
        {"int32 max", QVariant(qint32(std::numeric_limits<qint32>::max()))},
        {"int32 min", QVariant(qint32(std::numeric_limits<qint32>::min()))},
        {"int64 max", QVariant(qint64(std::numeric_limits<qint64>::max()))},
        {"int64 min", QVariant(qint64(std::numeric_limits<qint64>::min()))},
        {"zero", QVariant(qint32(0))},
        {"double", QVariant(0.1 + 0.2)},
        {"tiny double", QVariant(std::numeric_limits<double>::denorm_min())},
        {"bool", QVariant(true)},
        {"empty blob", QVariant(QByteArray(""))},
        {"blob with zeros", QVariant(QByteArray("\x00\xff\x01\x00", 4))},
        {"date-time", QVariant(when)},
        {"empty array", QVariant(QVariantList{})},
        {"array", QVariant(QVariantList{1, QString("x"), QVariant(), QVariantList{2.5, QByteArray("b")}})},
        {"array from 1", QVariant::fromValue(BoundedArray{1, {QString("a"), QString("b")}})},
        {"array from -5", QVariant::fromValue(BoundedArray{-5, {qint64(7)}})},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant back = roundTrip(c.value);
        EXPECT_EQ(back.isValid(), c.value.isValid());
        // QVariant's == converts between numeric types, so a qint32 0 equals a qint64 0. Only
        // comparing the types shows that a value came back widened.
        EXPECT_EQ(back.metaType(), c.value.metaType());
        EXPECT_EQ(back, c.value);
    }
}

TEST(GrpcCodec, NullAndEmptyTextStayApart)
{
    pb::Variant nullMessage, emptyMessage;
    encode(QVariant(), &nullMessage);
    encode(QVariant(QString()), &emptyMessage);   // a null QString is still a text
    EXPECT_TRUE(nullMessage.has_null());
    EXPECT_EQ(emptyMessage.kind_case(), pb::Variant::kString);
    // QString tells null from empty. A null QString travels as a text and comes back empty but not
    // null, so only an invalid QVariant is a null on the wire.
    EXPECT_FALSE(decode(emptyMessage).toString().isNull());
    EXPECT_FALSE(decode(pb::Variant()).isValid());   // nothing set reads as null
}

TEST(GrpcCodec, DateTimeTravelsAsDaysSince1899)
{
    pb::Variant m;
    encode(QVariant(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), &m);
    // Day 0 is 30 December 1899, so 31 December is 1 and 1 January 1900 is 2; noon adds half a
    // day, which gives 2.5.
    EXPECT_DOUBLE_EQ(m.datetime(), 2.5);
    // A date without a time takes the same field and counts as midnight. The message is reused, so
    // encode also has to replace the earlier value.
    encode(QVariant(QDate(1899, 12, 30)), &m);
    EXPECT_DOUBLE_EQ(m.datetime(), 0.0);
}

TEST(GrpcCodec, SmallIntegersWidenAndUnsendableValuesAreRefused)
{
    pb::Variant m;
    // 4000000000 is above the qint32 maximum of 2147483647 and so has to go as a 64-bit integer;
    // in 32 signed bits it would turn negative.
    encode(QVariant(quint32(4000000000u)), &m);
    EXPECT_EQ(m.int64(), 4000000000LL);
    // A string list has no form of its own on the wire: it comes back as a general list with the
    // same texts, not as a QStringList.
    encode(QVariant(QStringList{"a", "b"}), &m);
    EXPECT_EQ(decode(m), QVariant(QVariantList{QString("a"), QString("b")}));
    // This value, 2^64 - 1, does not fit a signed 64-bit integer, where the same bits would read
    // as -1. It has to be refused instead of changed silently.
    EXPECT_THROW(encode(QVariant(std::numeric_limits<quint64>::max()), &m), AppServerError);
    EXPECT_THROW(encode(QVariant(QPoint(1, 2)), &m), AppServerError);
}

TEST(GrpcCodec, PacketDeltaParamsAndArgumentsRoundTrip)
{
    DataPacket p;
    // Each column has a different field type, and all four provider roles used here must survive
    // along with size and flags.
    p.columns = {{"COD_EMPR", FieldType::Int16, 0, false, true, ProviderRole::Key},
                 {"NOM_EMPR", FieldType::String, 40, true, false, ProviderRole::WrittenCompared},
                 {"FEC_CREA", FieldType::DateTime, 0, false, false, ProviderRole::WrittenOnly},
                 {"LOG_EMPR", FieldType::Blob, 0, false, false, ProviderRole::NotSent},
                 {"POR_RETE", FieldType::Float, 0, false, false, ProviderRole::WrittenCompared},
                 {"NUM_RANG", FieldType::Int32, 0, false, false, ProviderRole::WrittenCompared}};
    // The second row sets an empty text beside nulls, so a codec that confuses the two is caught
    // inside a packet as well.
    p.rows = {{1, QString("Uno"), 46000.5, QByteArray("\x89PNG", 4), 12.5, qint32(3)},
              {2, QString(""), QVariant(), QVariant(), QVariant(), QVariant()}};
    // Past the first 64 rows the nulls go on in the next word; texts beyond
    // ASCII keep their characters.
    for (int i = 0; i < 70; ++i)
        p.rows.append({i % 3 ? QVariant(i) : QVariant(), QStringLiteral("Año %1 ñandú €").arg(i), 46000.0 + i,
                       i % 5 ? QVariant() : QVariant(QByteArray(i, 'x')), i / 4.0, i % 7 ? QVariant(-i) : QVariant()});
    // With the two rows above there are 72, so the null marks of a column reach 8 rows into a
    // second word. The nulls follow a different rhythm in each column (every 3rd row, all but
    // every 5th, every 7th), so marks given to the wrong column or row would show. The blob for i
    // = 0 is empty but not null.
    pb::DataPacket pm;
    encode(p, &pm);
    const DataPacket pb2 = decode(pm);
    EXPECT_EQ(pb2.columns, p.columns);
    EXPECT_EQ(pb2.rows, p.rows);

    Delta d;
    d.columns = p.columns;
    // An insert carries only new values, a delete only old ones, and a modification both, with one
    // mark per column. The marks here name the second and third columns although the first differs
    // too (1 against 2), so decode must carry them as given and not work them out from the values.
    d.changes = {{ChangeKind::Insert, {}, p.rows[0], {}},
                 {ChangeKind::Modify, p.rows[0], p.rows[1], {false, true, true, false, false, false}},
                 {ChangeKind::Delete, p.rows[1], {}, {}}};
    pb::Delta dm;
    encode(d, &dm);
    const Delta d2 = decode(dm);
    EXPECT_EQ(d2.columns, d.columns);
    // Fatal, because the loop below indexes three changes.
    ASSERT_EQ(d2.changes.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d2.changes[i].kind, d.changes[i].kind);
        EXPECT_EQ(d2.changes[i].oldValues, d.changes[i].oldValues);
        EXPECT_EQ(d2.changes[i].newValues, d.changes[i].newValues);
        EXPECT_EQ(d2.changes[i].changed, d.changes[i].changed);
    }

    pb::Param prm;
    // The type travels apart from the value, so a null parameter still says that it is an Int16.
    encode(Param{"COD_EMPR", FieldType::Int16, QVariant()}, &prm);
    const Param prm2 = decode(prm);
    EXPECT_EQ(prm2.name, "COD_EMPR");
    EXPECT_EQ(prm2.type, FieldType::Int16);
    EXPECT_FALSE(prm2.value.isValid());

    pb::MethodArg am;
    encode(MethodArg{QVariantList{QString("x")}, true}, &am);
    const MethodArg a2 = decode(am);
    EXPECT_TRUE(a2.byRef);
    EXPECT_EQ(a2.value, QVariant(QVariantList{QString("x")}));
}

TEST(GrpcCodec, MalformedMessagesAreRefusedWithTheirReason)
{
    // decodeIt builds a faulty message and decodes it; says is the part of the error text that
    // names this fault.
    struct Case
    {
        const char* name;
        std::function<void()> decodeIt;
        const char* says;
    };
    const Case cases[] = {
        {"unknown field type",
         [] {
             // The message holds the number 99 as it was set, so it is decode that has to notice
             // that no field type has it.
             pb::Column c;
             c.set_type(pb::FieldType(99));
             decode(c);
         },
         "tipo de campo 99"},
        {"unknown role",
         [] {
             pb::Column c;
             c.set_role(pb::ProviderRole(-1));
             decode(c);
         },
         "papel de columna -1"},
        {"negative size",
         [] {
             pb::Column c;
             c.set_size(-3);
             decode(c);
         },
         "tamaño de columna negativo"},
        {"unknown change kind",
         [] {
             pb::Delta d;
             d.add_changes()->set_kind(pb::ChangeKind(7));
             decode(d);
         },
         "tipo de cambio 7"},
        {"more values than columns",
         [] {
             // One column but two new values. The text numbers the changes from 1, so the first
             // one is "cambio 1".
             pb::Delta d;
             d.add_columns();
             d.add_changes()->mutable_new_values()->add_values();
             d.mutable_changes(0)->mutable_new_values()->add_values();
             decode(d);
         },
         "el cambio 1 trae más valores"},
        {"more marks than columns",
         [] {
             // The marks are held to the same limit as the values: with no columns, a single mark
             // is already too many, and the text is the same.
             pb::Delta d;
             d.add_changes()->add_changed(true);
             decode(d);
         },
         "el cambio 1 trae más valores"},
        {"packet without a column's values",
         [] {
             // One column is declared and no block of values follows, hence 0 against 1 in the
             // text.
             pb::DataPacket p;
             p.add_columns();
             decode(p);
         },
         "el paquete trae valores de 0 columnas para 1"},
        {"nulls of another row count",
         [] {
             // The block of values is there, but without a word of null marks for its 2 rows.
             // Decode has to find this before it looks up a mark that does not exist.
             pb::DataPacket p;
             p.add_columns();
             p.set_row_count(2);
             p.add_values()->add_text_lengths(0);
             decode(p);
         },
         "la columna 1 no marca los nulos de sus 2 filas"},
        {"fewer integers than rows",
         [] {
             // The null word of 0 marks no row as null, so the count of the integers is what is
             // wrong: 1 for 2 rows.
             pb::DataPacket p;
             p.add_columns()->set_type(pb::FIELD_INT32);
             p.set_row_count(2);
             pb::ColumnValues* v = p.add_values();
             v->add_nulls(0);
             v->add_ints(1);
             decode(p);
         },
         "la columna 1 trae 1 enteros para 2 filas"},
        {"a 16-bit integer out of range",
         [] {
             // The wire's integers are wider than the column: 40000 arrives intact but is above
             // 32767, the largest value of 16 signed bits.
             pb::DataPacket p;
             p.add_columns()->set_type(pb::FIELD_INT16);
             p.set_row_count(1);
             pb::ColumnValues* v = p.add_values();
             v->add_nulls(0);
             v->add_ints(40000);
             decode(p);
         },
         "trae 40000, que no cabe en 16 bits"},
        {"text lengths past the text",
         [] {
             // The first length, 2, fits the 3 bytes of text and the second does not. Taken as a
             // signed 32-bit number, 4000000000 would be -294967296 and would pass a plain test
             // for being too large.
             pb::DataPacket p;
             p.add_columns();
             p.set_row_count(2);
             pb::ColumnValues* v = p.add_values();
             v->add_nulls(0);
             v->set_text("abc");
             v->add_text_lengths(2);
             v->add_text_lengths(4000000000u);
             decode(p);
         },
         "trae textos más largos que sus bytes"},
        {"text bytes left over",
         [] {
             // The opposite case: the lengths use 2 of the 3 bytes, and the one left over is
             // refused, not ignored.
             pb::DataPacket p;
             p.add_columns();
             p.set_row_count(1);
             pb::ColumnValues* v = p.add_values();
             v->add_nulls(0);
             v->set_text("abc");
             v->add_text_lengths(2);
             decode(p);
         },
         "trae bytes de texto de más"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.decodeIt();
            ADD_FAILURE() << "accepted";
        } catch (const AppServerError& e) {
            // All refusals share this opening, and the next check looks for the particular reason.
            // An exception of another kind is not caught here and fails the test.
            EXPECT_TRUE(e.message().startsWith("La petición llegó mal formada: ")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << e.message().toStdString();
        }
    }
}

TEST(GrpcErrors, EachClassComesBackAsItself)
{
    // Plays both ends of a call: wireErrorOf makes what the server sends, and raise does what the
    // client does with the status and the trailers.
    const auto roundTripOf = [](std::exception_ptr e) -> std::exception_ptr {
        const WireError w = wireErrorOf(e);
        // The string_refs only point at their text, so the WireError has to live for as long as
        // this map is used.
        std::multimap<grpc::string_ref, grpc::string_ref> trailers;
        trailers.emplace(kErrorClassKey, w.errorClass);
        try {
            raise(grpc::Status(w.code, utf8(w.message)), trailers);
        } catch (...) {
            return std::current_exception();
        }
        return {};
    };
    const QString text = QStringLiteral("El registro fue modificado o eliminado por otro usuario.");
    // Taking the argument as auto keeps its exact class in the exception_ptr; a parameter of a
    // base type would cut it down to that base.
    const auto back = [&](auto original) { return roundTripOf(std::make_exception_ptr(original)); };
    EXPECT_THROW(std::rethrow_exception(back(RecordConflictError(text))), RecordConflictError);
    EXPECT_THROW(std::rethrow_exception(back(SessionError(text))), SessionError);
    EXPECT_THROW(std::rethrow_exception(back(EOleError(text))), EOleError);
    EXPECT_THROW(std::rethrow_exception(back(EConvertError(text))), EConvertError);
    try {
        // The conflict handler comes first, so a plain error that came back as a conflict fails
        // there and does not pass as an AppServerError.
        std::rethrow_exception(back(AppServerError(text)));
    } catch (const RecordConflictError&) {
        ADD_FAILURE() << "a plain server error became a conflict";
    } catch (const AppServerError& e) {
        EXPECT_EQ(e.message(), text);
    }
    // Outside the hierarchy: a generic text, never the inner what().
    const WireError w = wireErrorOf(std::make_exception_ptr(std::runtime_error("sqlite3.c:1234 secret path")));
    EXPECT_EQ(w.code, grpc::StatusCode::INTERNAL);
    EXPECT_FALSE(w.message.contains("secret"));
    // No class named: the server's error as the client knows it.
    EXPECT_THROW(raise(grpc::Status(grpc::StatusCode::UNAVAILABLE, "x"), {}), AppServerError);
}

}   // namespace

// A date-time from the wire is a day count that a peer may set to anything.
TEST(GrpcCodec, DayCountsOutsideTheCalendarAreRefused)
{
    // NaN is false in every ordered comparison, so a check that only asks whether the count is too
    // small or too large would let it through. The infinite and huge counts do not fit an integer,
    // and converting them to one is undefined in C++. 2958466 would be 1 January 10000, the first
    // day past the range.
    for (double days : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1.53127e43,
                        -1.10027e253, 2958466.0}) {
        pb::Variant m;
        m.set_datetime(days);
        try {
            decode(m);
            ADD_FAILURE() << days;
        } catch (const AppServerError& e) {
            EXPECT_TRUE(e.message().contains("fuera del calendario")) << e.message().toStdString();
        }
    }
    pb::Variant last;
    // The last day taken, 31 December 9999, is day 2958465, and the half makes it noon. Together
    // with 2958466 above, this fixes the upper limit exactly.
    last.set_datetime(2958465.5);
    EXPECT_EQ(decode(last).toDateTime(), QDateTime(QDate(9999, 12, 31), QTime(12, 0)));
}

// Each failure of the connection has a Spanish text of its own, and gRPC's
// English message is never shown: a busy thread pool is a busy server, not a
// message too large.
TEST(GrpcErrors, EachTransportStatusHasItsOwnText)
{
    using grpc::StatusCode;
    // The address has to appear in most of the texts below, and the 5000 ms come out as 5 in the
    // text for the deadline.
    const appserver::wire::TransportFailure at{"srv:50051", QString(), 5000, true};
    // RESOURCE_EXHAUSTED stands here twice with different texts, so the code alone does not
    // decide: the message has to tell a busy server from a message over the size limit.
    const struct
    {
        StatusCode code;
        const char* message;
        const char* startsWith;
    } cases[] = {
        {StatusCode::DEADLINE_EXCEEDED, "Deadline Exceeded", "El servidor de aplicaciones srv:50051 no respondió en 5"},
        {StatusCode::UNAVAILABLE, "failed to connect", "No se pudo conectar con el servidor de aplicaciones srv:50051"},
        {StatusCode::RESOURCE_EXHAUSTED, "Server Threadpool Exhausted", "Servidor ocupado"},
        {StatusCode::RESOURCE_EXHAUSTED, "Received message larger than max (9 vs. 4)",
         "La petición o la respuesta pasa"},
        {StatusCode::CANCELLED, "Cancelled", "La petición al servidor de aplicaciones srv:50051 se canceló"},
        {StatusCode::UNAUTHENTICATED, "bad", "El servidor de aplicaciones srv:50051 rechazó la conexión"},
        {StatusCode::UNIMPLEMENTED, "Method not found", "El servidor de aplicaciones srv:50051 no atiende"},
        {StatusCode::INTERNAL, "Stream removed", "Falló la comunicación con el servidor de aplicaciones srv:50051"},
    };
    QSet<QString> texts;
    for (const auto& c : cases) {
        const QString text = appserver::wire::transportErrorText(grpc::Status(c.code, c.message), at);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.startsWith))) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromUtf8(c.message))) << text.toStdString();
        texts.insert(text);
    }
    // Equal texts would collapse in the set, so eight cases must leave eight entries.
    EXPECT_EQ(texts.size(), int(std::size(cases)));
}
