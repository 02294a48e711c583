#pragma once
// The dataset's private data and the helpers its files share; not part of
// the library's interface.
#include "SClientDataSet.h"
#include "Exceptions.h"
#include "KeyIndex.h"
#include "RowStore.h"
#include "SDCOMConnection.h"
#include <QPointer>
#include <QVarLengthArray>
#include <exception>
#include <limits>
#include <optional>
#include <vector>

// The record that fields read while a grid row is drawn or calculated
// fields are computed: a stored row or the edit buffer, and its calculated
// values.
struct ReadContext
{
    int row = -1;   // stored row, when buffer is null
    const appserver::Row* buffer = nullptr;
    std::vector<QVariant>* calc = nullptr;
    bool calculating = false;   // calculated fields may be written
};

// The fields of a Locate: one, nearly always; kept off the heap.
using KeyFields = QVarLengthArray<TField*, 4>;

struct SClientDataSet::Private
{
    explicit Private(SClientDataSet* owner) : q(owner) {}

    SClientDataSet* q;
    QString providerName;
    QPointer<SDCOMConnection> remoteServer;
    QString commandText;
    int company = 0;
    QString mainTable;
    bool auditFields = false;

    std::vector<TField*> fields;
    bool defaultFields = false;   // fields made from the provider's columns at open
    bool destroying = false;
    std::vector<std::unique_ptr<TParam>> params;

    QVector<appserver::ColumnDef> columns;   // as the provider gave them, roles as the fields say
    RowStore rows;
    int packetRecords = -1;
    QString continuation;   // of the rows still on the server; empty when all are in
    QString indexedField;
    KeyIndex keyIndex;   // of indexedField; follows the rows through storeRow and the like
    std::vector<TField*> calcFields;

    TDataSetState state = TDataSetState::dsInactive;
    int cur = -1;   // stored row under the cursor
    bool bof = true;
    bool eof = true;

    appserver::Row buffer;   // the edited or inserted record
    std::vector<bool> touched;
    bool modified = false;
    int insertPos = -1;
    // While appendRecords runs: the posted inserts, sent together at its end.
    QVector<appserver::RowChange>* batch = nullptr;

    std::vector<QVariant> curCalc;   // calculated values of the cursor's record
    bool curCalcStale = false;   // an input of the calculated fields changed since
    bool telling = false;
    // Datasets whose calculated fields read this one: told when its rows change.
    std::vector<QPointer<SClientDataSet>> dependents;

    std::vector<ReadContext> contexts;
    int memoRow = -1;   // physical row of memoCalc
    quint64 memoGeneration = 0;
    std::vector<QVariant> memoCalc;
    quint64 generation = 1;

    // While controls are off (disableControls), what they missed; told
    // once, in its broadest form, when they are on again.
    enum Pending : unsigned { PendingState = 1, PendingRows = 2, PendingRecord = 4, PendingData = 8, PendingCalc = 16 };
    int controlsOff = 0;
    unsigned pending = 0;

    // Every signal the controls follow goes through here.
    template <typename... Args, typename... Values>
    void tell(Pending kind, void (SClientDataSet::*signal)(Args...), Values&&... values)
    {
        if (controlsOff > 0) {
            pending |= kind;
            return;
        }
        (q->*signal)(std::forward<Values>(values)...);
    }

    void fire(const Event& e)
    {
        if (e)
            e(*q);
    }
    QString prefixed(const QString& text) const
    {
        return q->objectName().isEmpty() ? text : q->objectName() + QStringLiteral(": ") + text;
    }
    void checkActive() const
    {
        if (state == TDataSetState::dsInactive)
            throw EDatabaseError(
                prefixed(QStringLiteral("No se puede realizar esta operación en un conjunto de datos cerrado")));
    }
    bool editing() const { return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert; }
    int count() const { return rows.rowCount(); }

    void setState(TDataSetState s)
    {
        if (state == s)
            return;
        state = s;
        tell(PendingState, &SClientDataSet::stateChanged, s);
    }

    void bindFields(const appserver::DataPacket& packet);
    void opened();
    void destroyDefaultFields();
    void computeCalc(const ReadContext& ctx);
    void calcCurrent();
    void noteRead() const;
    void rowsChanged();
    void inputsChanged();
    ReadContext contextForRow(int row);
    // Posts or cancels a pending edit; answers whether the edited row left
    // the dataset (deleted on the server, the user taking the server's word).
    bool checkBrowseMode();
    SDCOMConnection& server() const
    {
        if (!remoteServer)
            throw EDatabaseError(
                prefixed(QStringLiteral("Falta la conexión con el servidor de aplicaciones (RemoteServer)")));
        return *remoteServer;
    }
    // Fetches rows until the stored row `row` exists or every row is in.
    void fetchUpTo(qint64 row);
    void fetchRest() { fetchUpTo(std::numeric_limits<qint64>::max()); }
    int appendPacket(int rows);
    void endFetch();
    void insertRecord(bool atEnd);
    void checkRequired() const;
    // How a post ended: written, or (after a conflict) with the server's row
    // taken or the row gone because it was deleted there.
    enum class WriteOutcome { Written, Refreshed, GoneOnServer };
    WriteOutcome writeRecord();
    std::optional<appserver::Row> sendRecord(bool inserting);
    QVector<appserver::Param> fetchParams() const;
    std::optional<appserver::Row> rereadRow(const appserver::Row& asRead, const std::exception_ptr& refused);
    ReconcileConflict describeConflict(ReconcileConflict::Operation operation, const QString& message,
                                       const appserver::Row& asRead, const appserver::Row& user,
                                       const std::optional<appserver::Row>& now);
    bool changedByUser(int column, const appserver::Row& asRead) const;
    QString textOf(TField& field, const appserver::Row& row);
    void endEdit();
    void dropCurrentRow();
    int storedRow(int displayRow) const
    {
        return (insertPos >= 0 && displayRow > insertPos) ? displayRow - 1 : displayRow;
    }
    void moved()
    {
        calcCurrent();
        tell(PendingRecord, &SClientDataSet::recordChanged);
    }
    bool matches(int row, const KeyFields& keys, const QVariantList& values, const QVariantList& converted,
                 LocateOptions options) const;
    int search(const KeyFields& keys, const QVariantList& keyValues, LocateOptions options);

    // Every change of the stored rows goes through these, so that the key
    // index follows them.
    void reindex();
    void storeRow(int row, const appserver::Row& values)
    {
        rows.setRow(row, values);
        keyIndex.rowChanged(rows, row);
    }
    void insertStoredRow(int row, const appserver::Row& values)
    {
        rows.insertRow(row, values);
        keyIndex.rowInserted(rows, row);
    }
    void removeStoredRow(int row)
    {
        keyIndex.rowRemoving(rows, row);
        rows.removeRow(row);
    }
};

// Pushes a read context for the length of a scope.
class ContextScope
{
public:
    ContextScope(std::vector<ReadContext>& stack, const ReadContext& ctx) : stack_(stack) { stack_.push_back(ctx); }
    ~ContextScope() { stack_.pop_back(); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    std::vector<ReadContext>& stack_;
};
