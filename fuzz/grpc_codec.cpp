// The wire codec over any bytes a peer may send: a message either decodes
// into the interface's values or is refused with an AppServerError, and
// whatever decodes can be sent back and decodes again. The first byte picks
// the message.
#include "FuzzInput.h"
#include "GrpcCodec.h"
#include <google/protobuf/stubs/logging.h>

namespace pb = appserver::wire::pb;
using appserver::AppServerError;

namespace {

template <typename Message>
void roundTrip(const uint8_t* data, size_t size)
{
    Message in;
    if (!in.ParseFromArray(data, int(size)))
        return;
    decltype(appserver::wire::decode(in)) value;
    try {
        value = appserver::wire::decode(in);
    } catch (const AppServerError&) {
        return;
    }
    Message again;
    try {
        appserver::wire::encode(value, &again);
        Message parsed;
        if (!parsed.ParseFromString(again.SerializeAsString()))
            fuzz::fail("lo codificado no se lee", QString::fromStdString(in.DebugString()));
        appserver::wire::decode(parsed);
    } catch (const AppServerError& e) {
        fuzz::fail("lo decodificado no vuelve a pasar",
                   e.message() + QLatin1Char('\n') + QString::fromStdString(in.DebugString()));
    }
    if constexpr (std::is_same_v<Message, pb::DataPacket>)
        for (const appserver::Row row : value.rows)
            if (row.size() != value.columns.size())
                fuzz::fail("una fila no tiene un valor por columna", QString::fromStdString(in.DebugString()));
}

// The rows an apply wrote, read as the columns of a delta with one of each
// type, by column or a message per value, and back by column.
void writtenRowsRoundTrip(const uint8_t* data, size_t size)
{
    using appserver::FieldType;
    static const QVector<appserver::ColumnDef> columns = {{"A", FieldType::String},   {"B", FieldType::Int16},
                                                          {"C", FieldType::Int32},    {"D", FieldType::Float},
                                                          {"E", FieldType::DateTime}, {"F", FieldType::Blob}};
    pb::ApplyResult in;
    if (!in.ParseFromArray(data, int(size)))
        return;
    appserver::ApplyResult value;
    try {
        value = appserver::wire::decode(in, columns);
    } catch (const AppServerError&) {
        return;
    }
    try {
        pb::ApplyResult again;
        appserver::wire::encode(value, columns, &again);
        pb::ApplyResult parsed;
        if (!parsed.ParseFromString(again.SerializeAsString()))
            fuzz::fail("lo codificado no se lee", QString::fromStdString(in.DebugString()));
        appserver::wire::decode(parsed, columns);
    } catch (const AppServerError& e) {
        fuzz::fail("lo decodificado no vuelve a pasar",
                   e.message() + QLatin1Char('\n') + QString::fromStdString(in.DebugString()));
    }
}

}   // namespace

// Protobuf logs every text field that is not UTF-8; the fuzzer sends many.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t* body = data + 1;
    const size_t n = size - 1;
    switch (data[0] % 10) {
    case 0: roundTrip<pb::Variant>(body, n); break;
    case 1: roundTrip<pb::Row>(body, n); break;
    case 2: roundTrip<pb::Column>(body, n); break;
    case 3: roundTrip<pb::DataPacket>(body, n); break;
    case 4: roundTrip<pb::Param>(body, n); break;
    case 5: roundTrip<pb::Delta>(body, n); break;
    case 6:
        roundTrip<pb::ApplyResult>(body, n);
        writtenRowsRoundTrip(body, n);
        break;
    case 7: roundTrip<pb::MethodArg>(body, n); break;
    case 8: roundTrip<pb::OpenSessionRequest>(body, n); break;
    case 9: roundTrip<pb::Session>(body, n); break;
    }
    return 0;
}
