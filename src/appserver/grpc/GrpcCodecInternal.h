#pragma once
#include "GrpcCodec.h"

// The parts of the codec that more than one message's decoding uses: the
// columns' definitions and the values of one column in their lists, as a
// packet carries them and a delta sent by column does too.
namespace appserver::wire {

// Refuses what a peer sent, saying what was wrong with it.
[[noreturn]] void malformed(const QString& what);

QVector<ColumnDef> decodeColumns(const google::protobuf::RepeatedPtrField<pb::Column>& in);

// The values of n rows of one column from the lists type uses, refused
// when the lists' lengths do not match n; index names the column in the
// error (0 for the first).
ColumnStore decodeColumn(const pb::ColumnValues& in, FieldType type, std::size_t n, int index);

}   // namespace appserver::wire
