// Reconcile: a post or delete refused because another user changed the row
// is settled as the dataset's handler says.
#include "SClientDataSet_p.h"
#include <algorithm>

using namespace appserver;

bool SClientDataSet::Private::changedByUser(int column, const Row& asRead) const
{
    return touched[std::size_t(column)] && buffer[column] != asRead[column];
}

// An edit refused because the row changed on the server is reconciled as
// the handler says; nothing of the edit is dropped unless it asks for the
// server's row. A new record has no row to compare with: its refusals
// propagate as they come.
SClientDataSet::Private::WriteOutcome SClientDataSet::Private::writeRecord()
{
    const bool inserting = state == TDataSetState::dsInsert;
    bool reinserting = false;   // deleted on the server, the user's record goes back
    for (;;) {
        std::exception_ptr refused;
        QString message;
        try {
            if (const std::optional<Row> stored = sendRecord(inserting || reinserting)) {
                if (inserting)
                    insertStoredRow(insertPos, *stored);
                else
                    storeRow(cur, *stored);
            }
            return WriteOutcome::Written;
        } catch (const RecordConflictError& e) {
            if (!q->OnReconcileError || inserting)
                throw;
            refused = std::current_exception();
            message = e.message();
        }
        const Row asRead = rows.row(cur);
        const std::optional<Row> now = rereadRow(asRead, refused);
        const ReconcileAction action = q->OnReconcileError(
            *q, describeConflict(ReconcileConflict::Operation::Modify, message, asRead, buffer, now));
        switch (action) {
        case ReconcileAction::Abort: std::rethrow_exception(refused);
        case ReconcileAction::Refresh:
            if (!now)
                return WriteOutcome::GoneOnServer;
            storeRow(cur, *now);
            return WriteOutcome::Refreshed;
        case ReconcileAction::Merge:
            if (now) {
                // The fields the user changed, over the row as it now stands.
                Row merged = *now;
                std::vector<bool> changed(std::size_t(columns.size()), false);
                for (int i = 0; i < columns.size(); ++i)
                    if (changedByUser(i, asRead)) {
                        merged[i] = buffer[i];
                        changed[std::size_t(i)] = true;
                    }
                storeRow(cur, *now);
                buffer = merged;
                touched = changed;
                reinserting = false;
            } else {
                touched.assign(std::size_t(columns.size()), true);
                reinserting = true;
            }
            curCalcStale = true;
            tell(PendingData, &SClientDataSet::dataChanged, nullptr);
            break;
        }
    }
}

// The row as the server now holds it, found by its key among the
// provider's rows read again; nothing when it was deleted there. Without
// key fields the row cannot be told apart: the refusal stands.
std::optional<Row> SClientDataSet::Private::rereadRow(const Row& asRead, const std::exception_ptr& refused)
{
    std::vector<int> keys;
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].role == ProviderRole::Key)
            keys.push_back(i);
    if (keys.empty())
        std::rethrow_exception(refused);
    const DataPacket packet = server().fetch(providerName, commandText, fetchParams());
    std::vector<int> from(std::size_t(columns.size()), -1);
    for (int i = 0; i < columns.size(); ++i)
        from[std::size_t(i)] = packet.columnIndex(columns[i].name);
    for (int k : keys)
        if (from[std::size_t(k)] < 0)
            std::rethrow_exception(refused);
    for (const Row& r : packet.rows) {
        const auto value = [&](int i) {
            const int j = from[std::size_t(i)];
            return j >= 0 && j < r.size() ? rows.normalized(i, r[j]) : QVariant();
        };
        if (!std::all_of(keys.begin(), keys.end(), [&](int k) { return value(k) == asRead[k]; }))
            continue;
        Row found(columns.size());
        for (int i = 0; i < columns.size(); ++i)
            found[i] = value(i);
        return found;
    }
    return std::nullopt;
}

QString SClientDataSet::Private::textOf(TField& field, const Row& row)
{
    std::vector<QVariant> noCalc(calcFields.size());
    ContextScope scope(contexts, {-1, &row, &noCalc, false});
    return field.text(true);
}

ReconcileConflict SClientDataSet::Private::describeConflict(ReconcileConflict::Operation operation,
                                                            const QString& message, const Row& asRead, const Row& user,
                                                            const std::optional<Row>& now)
{
    ReconcileConflict c;
    c.operation = operation;
    c.deletedOnServer = !now;
    c.message = message;
    for (TField* f : fields) {
        if (f->FieldKind() != TFieldKind::Data || f->slot_ < 0)
            continue;
        const int i = f->slot_;
        ReconcileField rf;
        rf.name = f->FieldName();
        rf.label = f->DisplayLabel();
        rf.userValue = user[i];
        rf.userText = textOf(*f, user);
        if (now) {
            rf.serverValue = (*now)[i];
            rf.serverText = textOf(*f, *now);
        }
        rf.changedByUser = operation == ReconcileConflict::Operation::Modify && changedByUser(i, asRead);
        rf.differs = !now || user[i] != (*now)[i];
        c.fields.push_back(rf);
    }
    return c;
}
