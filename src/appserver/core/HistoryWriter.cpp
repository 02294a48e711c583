#include "HistoryWriter.h"
#include "DateTime.h"
#include "SqliteDb.h"

namespace appserver {

namespace {
constexpr int kValueSize = 4000;   // ANT_HIST, NUE_HIST
constexpr int kColumns = 10;
constexpr int kBatchRows = 50;   // 500 bound values, far below any store's limit

QString insertSql(int rows)
{
    QString sql = QStringLiteral("INSERT INTO GN_HISTO (NUM_HIST, COD_EMPR, TAB_HIST, LLA_HIST, OPE_HIST, CAM_HIST, "
                                 "ANT_HIST, NUE_HIST, ACT_USUA, ACT_HORA) VALUES ");
    for (int r = 0; r < rows; ++r)
        sql += r == 0 ? QStringLiteral("(?,?,?,?,?,?,?,?,?,?)") : QStringLiteral(",(?,?,?,?,?,?,?,?,?,?)");
    return sql;
}

// The operation's letter, made once: a history row is written per field.
const QString& operationText(HistoryWriter::Operation op)
{
    static const QString insert(QLatin1Char('I')), modify(QLatin1Char('M')), remove(QLatin1Char('E'));
    switch (op) {
    case HistoryWriter::Operation::Insert: return insert;
    case HistoryWriter::Operation::Modify: return modify;
    case HistoryWriter::Operation::Delete: break;
    }
    return remove;
}
}   // namespace

HistoryWriter::HistoryWriter(store::Database& db, const QString& table, const SessionInfo& session, bool queued)
    : db_(db), table_(table.toUpper()), user_(session.userCode), time_(Now()), queued_(queued)
{}

void HistoryWriter::write(const QVariant& company, const QString& key, Operation op, const QString& field,
                          const QString& before, const QString& after)
{
    if (next_ == 0) {
        // Numbers are taken inside the writing transaction, which holds the
        // store's write lock, so no other writer takes the same ones.
        store::Statement& last = db_.cached(QStringLiteral("SELECT COALESCE(MAX(NUM_HIST), 0) FROM GN_HISTO"));
        last.step();
        next_ = last.value(0, FieldType::Int32).toLongLong() + 1;
        last.reset();
        pending_.reserve(kColumns * kBatchRows);
    }
    pending_ << QVariant(next_++) << company << table_ << key << operationText(op) << field << before.left(kValueSize)
             << after.left(kValueSize) << user_ << time_;
    if (pending_.size() == kColumns * kBatchRows)
        flush();
}

void HistoryWriter::flush()
{
    if (pending_.isEmpty())
        return;
    store::Statement& s = db_.cached(insertSql(int(pending_.size() / kColumns)));
    s.bindAll(pending_);
    if (queued_)
        s.queue(-1);
    else
        s.step();
    s.reset();
    pending_.clear();
}

}   // namespace appserver
