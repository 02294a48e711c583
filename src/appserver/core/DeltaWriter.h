#pragma once
#include "HistoryWriter.h"
#include "RemoteDataModule.h"
#include "Database.h"
#include <QHash>
#include <optional>

namespace appserver {

// Writes a delta into a provider's table inside the caller's transaction.
// The provider's own column roles decide what is written and compared,
// whatever the client's column list claims. On a store that queues writes
// they all go out before any answer is read; the answers are checked in
// the delta's order, and whatever a write found other than expected is
// decided as when each ran at once.
class DeltaWriter
{
public:
    DeltaWriter(store::Database& db, const ProviderDef& provider, const SessionInfo& session);

    ApplyResult apply(const Delta& delta);

private:
    struct Column
    {
        int deltaIndex = -1;   // -1: the client did not send it
        const store::TableColumn* table = nullptr;
        QString sqlName;   // checked once here, not for every row
        FieldType type = FieldType::String;
        int size = 0;
        bool fixedLength = false;
        ProviderRole role = ProviderRole::WrittenCompared;
        const ServerValue* given = nullptr;   // on insert
        const ServerValue* stamped = nullptr;   // on insert and modification
    };

    struct Detail
    {
        const DetailTable* def = nullptr;
        QString existsSql;   // '?' per link column
        std::vector<int> links;   // indexes into columns_
    };

    // A row's WHERE: its shape (which column is tested how) decides the
    // statement's text, which is built once a shape; the values go beside.
    struct Condition
    {
        QByteArray shape;
        QVector<QVariant> binds;
    };
    enum class Test : char { IsNull = 'n', Equal = 'e', Trimmed = 't' };
    // What it means when a queued write touched no row: the row changed or
    // went meanwhile, or a written-only value moved, which the writes one
    // at a time look up in the row.
    enum class Miss : char { Conflict, Retry };

    ApplyResult applyEach(const Delta& delta);
    ApplyResult applyQueued(const Delta& delta);
    void queue(store::Statement& write, Miss miss);
    // The first surprise of the queued writes, in the order sent; throws
    // the error of one that failed (a duplicate key is retried, for its
    // text); nothing when each did as expected.
    std::optional<Miss> firstMiss();

    void mapColumns(const Delta& delta);
    void mapHistory();
    void mapDetails();
    void checkNoDetails(const Row& old) const;
    Row insert(const RowChange& change);
    Row modify(const RowChange& change);
    void remove(const RowChange& change);
    void logModify(const Row& now, const std::vector<int>& setColumns, const QVector<QVariant>& after,
                   const QVector<QVariant>& before);

    QVariant checked(const Column& c, const QVariant& v) const;
    QVariant serverValue(const Column& c) const;
    void checkCompany(const QVariant& company) const;
    void appendKeyCondition(Condition& where, const Row& old) const;
    void appendCompared(Condition& where, int column, const QVariant& old) const;
    // The text of a statement of this kind ('U' update, 'S' a row's
    // presence, 'R' a row's values, 'D' delete) on these columns (indexes
    // into columns_: those set or read) and this condition.
    const QString& statementText(char kind, const std::vector<int>& columns, const QByteArray& where);
    QString whereText(const QByteArray& shape) const;
    QString keyText(const Row& values) const;
    QString labelOf(const Column& c) const;
    QString missingText(const QStringList& labels) const;
    QString duplicateText(const Row& values) const;
    // values in columns_ order
    void checkRowRule(const QVector<QVariant>& values) const;
    // The change history: the record's key text and company, from the
    // values of the table's columns (in columns_ order).
    QString historyKey(const QVector<QVariant>& values) const;
    QVariant historyCompany(const QVector<QVariant>& values) const;
    QVector<QVariant> storedValues(const Condition& where, const std::vector<int>& columns);
    [[noreturn]] void conflict() const;

    store::Database& db_;
    const ProviderDef& provider_;
    const SessionInfo& session_;
    const store::TableInfo* table_ = nullptr;
    QString tableSqlName_;
    std::vector<Column> columns_;   // table order
    std::vector<Detail> details_;
    std::optional<HistoryWriter> history_;
    std::vector<int> keyOrder_;   // key columns (indexes into columns_) in key order
    QStringList keyNames_;
    int historyCompany_ = -1;   // COD_EMPR's index into columns_
    int companyColumn_ = -1;   // index into columns_
    int deltaWidth_ = 0;
    bool queueing_ = false;
    std::vector<Miss> misses_;   // by the tag of a queued write
    QHash<QByteArray, QString> texts_;   // by kind, columns and condition shape
    QByteArray textKey_;   // the key being looked up, reused
};

}   // namespace appserver
