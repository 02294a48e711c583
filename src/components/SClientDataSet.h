#pragma once
#include "Fields.h"
#include "OVemoraExport.h"
#include <QObject>
#include <QStringList>
#include <QVector>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class SDCOMConnection;

enum class TDataSetState { dsInactive = 0, dsBrowse = 1, dsEdit = 2, dsInsert = 3 };

enum class LocateOption {
    CaseInsensitive = 1,
    PartialKey = 2,
    NoMove = 4   // only answers whether a row matches: the cursor stays and no scroll event fires
    // (a pending edit is still posted first, as before every Locate)
};
Q_DECLARE_FLAGS(LocateOptions, LocateOption)

// What the user chose when the server refused a post or a delete because
// another user changed or deleted the row since it was read.
enum class ReconcileAction {
    Refresh,   // "usar los del servidor": take the row as the server holds it
    Merge,   // "conservar los míos": the user's changes over the server's row, sent again
    Abort   // refuse as without a handler: the error propagates, nothing changes
};

// One data field of a refused row: the user's value beside the server's.
struct ReconcileField
{
    QString name;
    QString label;
    QVariant userValue;   // the edited record (for a delete, the row as read)
    QVariant serverValue;   // null when the row was deleted there
    QString userText;   // as a grid shows them
    QString serverText;
    bool changedByUser = false;   // written in this edit and different from the row as read
    bool differs = false;   // the user's value and the server's are not the same
};

struct ReconcileConflict
{
    enum class Operation { Modify, Delete };
    Operation operation = Operation::Modify;
    bool deletedOnServer = false;
    QString message;   // the server's refusal
    QVector<ReconcileField> fields;   // the dataset's data fields, in field order
};

// A client dataset fed by a named provider of the application server through
// its connection (RemoteServer). Rows are fetched whole on open and kept on
// the client; posted changes and deletes are sent to the provider at once.
//
// Events run in this order:
//   open:    BeforeOpen, AfterOpen, then AfterScroll when not empty
//   close:   BeforeClose, AfterClose
//   insert:  BeforeInsert, OnNewRecord, AfterInsert, AfterScroll
//   edit:    BeforeEdit, AfterEdit
//   post:    BeforePost, the required-field check, the write, AfterPost
//   cancel:  BeforeCancel, AfterCancel, then AfterScroll for a cancelled insert
//   delete:  BeforeDelete (an error cancels it), the write, AfterDelete, AfterScroll
//   moves:   BeforeScroll, AfterScroll
// OnCalcFields runs for each record read for display and after each change
// of a field of the edited record, with that record current. A dataset it
// reads becomes an input: when that one opens, posts or deletes, the
// calculated values are computed again.
class OVEMORA_EXPORT SClientDataSet : public QObject
{
    Q_OBJECT
public:
    explicit SClientDataSet(QObject* owner = nullptr);
    ~SClientDataSet() override;

    using Event = std::function<void(SClientDataSet& dataSet)>;

    // Settings.
    QString ProviderName() const;
    void setProviderName(const QString& name);
    SDCOMConnection* RemoteServer() const;
    void setRemoteServer(SDCOMConnection* connection);
    QString CommandText() const;   // the query; SQL holds the same text as lines
    void setCommandText(const QString& text);
    QStringList SQL() const;
    void setSQL(const QStringList& lines);
    int Company() const;
    void setCompany(int company);
    QString SMainTable() const;
    void setSMainTable(const QString& table);
    bool SAuditFields() const;
    void setSAuditFields(bool on);
    // A field whose values the dataset keeps in a hash, rebuilt on open and
    // kept through posts, deletes and reconciled rows: an exact Locate on it
    // alone (no options but NoMove) finds its row without a scan. Empty:
    // none; a name no data field has at open keeps none either.
    QString indexedField() const;
    void setIndexedField(const QString& name);

    // Fields: persistent ones in their fixed order; when none are defined,
    // the open creates one per provider column.
    int fieldCount() const;
    TField* field(int index) const;
    TField* FieldByName(const QString& name) const;   // letter case ignored; EDatabaseError when absent
    TField* FindField(const QString& name) const;   // nullptr when absent

    // Parameters.
    TParam* addParam(const QString& name, FieldType type);
    int paramCount() const;
    TParam* param(int index) const;
    TParam* ParamByName(const QString& name) const;   // EDatabaseError when absent

    // Operations.
    void open();
    void close();
    // Reads the rows again, keeping those shown when the server cannot answer.
    void refresh();
    bool active() const;
    void setActive(bool on);
    TDataSetState State() const;

    void first();
    void prior();
    void next();
    void last();
    int moveBy(int distance);
    bool bof() const;
    bool eof() const;
    bool isEmpty() const;
    int recordCount() const;
    int recNo() const;   // 1-based; 0 when empty or inserting a new record
    void setRecNo(int recNo);

    // Rows fetched at a time: -1 (the default) every row at open; n > 0 the
    // first n at open, and n more whenever a move, a grid scrolling to the
    // end or GetNextPacket reaches past them. Last and Locate fetch the rest.
    int PacketRecords() const;
    void setPacketRecords(int rows);
    // Fetches the next rows (PacketRecords of them, or all the rest when it
    // is not positive); answers how many came. 0 once every row is in, or
    // while a record is being edited.
    int GetNextPacket();
    bool canFetchMore() const;   // rows remain on the server

    // Opens with the persistent fields and no rows, asking the server for
    // nothing (a detail whose master has no record). Inserts and posts then
    // work as after an open that found no rows.
    void openEmpty();

    void insert();
    void append();
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    // Appends `count` records as one change of the provider, all or
    // nothing: each is appended, filled by `fill` and posted (its rules run
    // as for any post), and together they reach the server in one delta.
    // A refusal, by a rule or by the server, takes every record of the batch
    // away again and propagates.
    void appendRecords(int count, const std::function<void(int index)>& fill);
    // Moves to the first row matching all values (fields separated by ';');
    // stays and answers false when none does.
    bool Locate(const QString& keyFields, const QVariantList& keyValues, LocateOptions options = {});

    // True once a field of the edited or inserted record has been written.
    bool Modified() const;

    // The current record's key as the server names it in notes and change
    // history ("COD_EMPR=1;INF_ANOS=0;..."): the key-role fields in field
    // order. Empty when there is no current record.
    QString recordKeyText() const;
    // The company of the current record: its COD_EMPR, or the application's
    // Tag when the dataset has no such field or it is null.
    int recordCompany() const;

    // Rows as a grid shows them: the records in order, with a record being
    // inserted at its place. Reading them moves no cursor and fires no event.
    int rowCount() const;
    int currentRow() const;   // -1 when inactive or empty
    void setCurrentRow(int row);   // a scroll: posts pending edits, then moves
    QVariant valueAt(int row, int fieldIndex) const;
    QString textAt(int row, int fieldIndex, bool displayText = true) const;

    // Bytes held by the fetched rows (benchmarks, diagnostics).
    std::size_t storageBytes() const;

    // Controls off for a walk over the records: while off (counted, so
    // calls nest), data sources, models and controls are not told of moves
    // or changes; the last enable tells them once to show the dataset as it
    // is then. Events (AfterScroll and the rest) fire as always; controls
    // are still asked to write pending text before a post.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;

    // Events.
    Event BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    Event BeforeInsert, OnNewRecord, AfterInsert;
    Event BeforeEdit, AfterEdit;
    Event BeforePost, AfterPost;
    Event BeforeCancel, AfterCancel;
    Event BeforeDelete, AfterDelete;
    Event BeforeScroll, AfterScroll;
    Event OnCalcFields;
    // Asked when a post or a delete is refused with RecordConflictError,
    // after the row has been read again (same command text and parameters).
    // Unset: the error propagates as it came.
    std::function<ReconcileAction(SClientDataSet& dataSet, const ReconcileConflict& conflict)> OnReconcileError;

signals:
    // For data sources and controls (many observers).
    void stateChanged(TDataSetState state);
    void dataChanged(TField* field);   // a field of the current record changed (nullptr: the record)
    void recordChanged();   // the current record moved
    void rowsReset();   // opened, closed or the row set changed
    void rowAboutToBeInserted(int row);   // rowCount() does not count it yet
    void rowInserted(int row);   // a row appeared at that place
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    // Rows fetched after the open, put after the last row.
    void rowsAboutToBeAppended(int first, int last);
    void rowsAppended();
    void rowChanged(int row);   // the values of a row changed (post, refresh)
    void updatingRecord();   // before a post: controls write their pending text
    // A dataset that the calculated fields read has changed its rows: every
    // row's calculated values may differ (computed again when next read).
    void calculatedFieldsChanged();

private:
    friend class TField;
    struct Private;
    QVariant fieldValue(const TField& field) const;
    QString rowText(int row, const TField& field, bool displayText) const;
    void setFieldValue(TField& field, const QVariant& value);
    void addField(TField* field);
    void removeField(TField* field);
    appserver::DataPacket fetchPacket();
    void adopt(appserver::DataPacket&& packet);
    std::unique_ptr<Private> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(LocateOptions)
