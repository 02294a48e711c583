/*
 * Runs a dataset over rows fetched from a provider: opening binds the fields to the packet's
 * columns, edits gather in a buffer beside the stored rows, and posting hands the change over
 * before the record leaves edit mode. A field's value comes from the innermost read context if
 * there is one, else from the edit buffer, else from the stored row under the cursor. Navigation
 * settles a pending edit first, through checkBrowseMode(), which may remove a row and so shift
 * positions. Views are notified through tell(), and enableControls() makes up for what they missed
 * while controls were off.
 */
#include "SClientDataSet_p.h"
#include "Application.h"
#include "PacketCheck.h"
#include <algorithm>
#include <utility>

using namespace appserver;

SClientDataSet::SClientDataSet(QObject* owner) : QObject(owner), d(std::make_unique<Private>(this)) {}

SClientDataSet::~SClientDataSet()
{
    d->destroying = true;
    for (TField* f : d->fields)
        delete f;
    d->fields.clear();
}

// --- settings -------------------------------------------------------------

QString SClientDataSet::ProviderName() const { return d->providerName; }
void SClientDataSet::setProviderName(const QString& name) { d->providerName = name; }
SDCOMConnection* SClientDataSet::RemoteServer() const { return d->remoteServer.data(); }
void SClientDataSet::setRemoteServer(SDCOMConnection* connection) { d->remoteServer = connection; }
QString SClientDataSet::CommandText() const { return d->commandText; }
void SClientDataSet::setCommandText(const QString& text) { d->commandText = text; }

QStringList SClientDataSet::SQL() const
{
    // An empty text is no lines at all; split() would answer one empty line.
    if (d->commandText.isEmpty())
        return {};
    QString text = d->commandText;
    // The text of a list ends with a line break; the list has no empty last line for it.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // With "a\r\nb\r\n" both characters of the last break are cut, the split gives "a\r" and "b",
    // and the remaining carriage return is removed, leaving {"a", "b"}.
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text.split(QLatin1Char('\n')).replaceInStrings(QStringLiteral("\r"), QString());
}

void SClientDataSet::setSQL(const QStringList& lines)
{
    // Each line gets a break, the last one too, so a list holding one empty line is stored as "\n"
    // and stays distinct from an empty list.
    d->commandText = lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

int SClientDataSet::Company() const { return d->company; }
void SClientDataSet::setCompany(int company) { d->company = company; }
QString SClientDataSet::SMainTable() const { return d->mainTable; }
void SClientDataSet::setSMainTable(const QString& table) { d->mainTable = table; }
bool SClientDataSet::SAuditFields() const { return d->auditFields; }
void SClientDataSet::setSAuditFields(bool on) { d->auditFields = on; }

// --- reading and writing the current record --------------------------------

QVariant SClientDataSet::fieldValue(const TField& f) const
{
    d->noteRead();
    // Contexts nest, and the last one pushed decides which row is read. Without one the read is
    // for the current record.
    const ReadContext* ctx = d->contexts.empty() ? nullptr : &d->contexts.back();
    const int slot = f.slot_;
    if (slot < 0 || d->state == TDataSetState::dsInactive)
        return QVariant();
    if (f.FieldKind() == TFieldKind::Calculated) {
        // The current record's calculated values are computed on demand: a stale mark costs
        // nothing until one of them is read. Inside a context the values come from the context
        // instead.
        if (!ctx && d->curCalcStale)
            d->calcCurrent();
        const std::vector<QVariant>& calc = ctx ? *ctx->calc : d->curCalc;
        return std::size_t(slot) < calc.size() ? calc[std::size_t(slot)] : QVariant();
    }
    // A context with a buffer stands for a record being edited; otherwise it names a stored row.
    if (ctx)
        return ctx->buffer ? ctx->buffer->at(slot) : d->rows.value(ctx->row, slot);
    if (d->editing())
        return d->buffer.at(slot);
    if (d->cur >= 0)
        return d->rows.value(d->cur, slot);
    return QVariant();
}

void SClientDataSet::setFieldValue(TField& f, const QVariant& value)
{
    // Built only when refused: this runs for every value a grid row computes.
    const auto notEditing = [this] {
        return d->prefixed(QStringLiteral("El conjunto de datos no está en modo de edición o inserción"));
    };
    // A calculated field can be written in two cases: while a context is calculating, into that
    // context's values, or outside any context while the record is edited, into curCalc. In a
    // context that only reads, the write is refused.
    ReadContext* ctx = d->contexts.empty() ? nullptr : &d->contexts.back();
    if (f.FieldKind() == TFieldKind::Calculated) {
        std::vector<QVariant>* calc = nullptr;
        if (ctx && ctx->calculating)
            calc = ctx->calc;
        else if (!ctx && d->editing())
            calc = &d->curCalc;
        if (!calc || f.slot_ < 0)
            throw EDatabaseError(notEditing());
        (*calc)[std::size_t(f.slot_)] = value;
        if (!ctx)
            d->tell(Private::PendingData, &SClientDataSet::dataChanged, &f);
        return;
    }
    // Data fields change only in the edited record, never while a record is
    // read for display or its calculated fields are computed.
    if (ctx || !d->editing() || f.slot_ < 0)
        throw EDatabaseError(notEditing());
    // The buffer holds values in the form the column stores, so that sendRecord() can compare them
    // with the stored row.
    d->buffer[f.slot_] = d->rows.normalized(f.slot_, value);
    d->touched[std::size_t(f.slot_)] = true;
    d->modified = true;
    // Recomputed from the buffer before views are told, so a view that reads calculated fields on
    // dataChanged finds them matching the new value.
    d->computeCalc({-1, &d->buffer, &d->curCalc, true});
    d->tell(Private::PendingData, &SClientDataSet::dataChanged, &f);
}

bool SClientDataSet::Modified() const { return d->modified; }

QString SClientDataSet::recordKeyText() const
{
    // Without a current record there is no key. During an insert isEmpty() is false, so the key is
    // read from the values typed so far.
    if (!active() || isEmpty())
        return {};
    QStringList names;
    QVariantList values;
    for (const TField* f : d->fields)
        if (f->FieldKind() == TFieldKind::Data && f->providerRole() == ProviderRole::Key) {
            names << f->FieldName();
            values << f->Value();
        }
    return appserver::recordKeyText(names, values);
}

int SClientDataSet::recordCompany() const
{
    // The record's own company wins; a missing or null COD_EMPR, or no current record, falls back
    // to the application's.
    if (active() && !isEmpty())
        if (const TField* f = FindField(QStringLiteral("COD_EMPR")); f && !f->IsNull())
            return f->AsInteger();
    return Application().Tag();
}

// --- open and close -------------------------------------------------------

void SClientDataSet::Private::destroyDefaultFields()
{
    // Persistent fields outlive a close; only those made by bindFields() for one open are deleted
    // here.
    if (!defaultFields)
        return;
    // The list is emptied before the first delete, so nothing that runs meanwhile finds a
    // half-deleted field in it.
    std::vector<TField*> doomed;
    doomed.swap(fields);
    calcFields.clear();
    defaultFields = false;
    for (TField* f : doomed) {
        f->dataset_ = nullptr;   // already out of the list
        delete f;
    }
}

// Ties each field to its place in the data and prepares empty storage. Columns start with the
// packet's type, size and fixed length; persistent fields then override these, and only after that
// is the storage built.
void SClientDataSet::Private::bindFields(const DataPacket& packet)
{
    columns = packet.columns;
    std::vector<FieldType> types;
    std::vector<int> sizes;
    std::vector<bool> fixed;
    for (const ColumnDef& c : columns) {
        types.push_back(c.type);
        sizes.push_back(c.size);
        fixed.push_back(c.fixedLength);
    }
    calcFields.clear();
    if (fields.empty()) {
        // No persistent fields: one field per provider column, for this open only.
        defaultFields = true;
        for (int i = 0; i < columns.size(); ++i) {
            const ColumnDef& c = columns[i];
            auto* f = new TField(q, c.name, c.type, c.size);
            f->setFixedChar(c.fixedLength);
            f->setRequired(c.notNull);
            f->setProviderRole(c.role);
            f->slot_ = i;
        }
    } else {
        for (TField* f : fields) {
            if (f->FieldKind() == TFieldKind::Calculated) {
                // A calculated field's slot counts within calcFields and curCalc, not within the
                // columns: the first one gets 0 even if a data field also has slot 0. FieldKind()
                // must be checked before a slot is used.
                f->slot_ = int(calcFields.size());
                calcFields.push_back(f);
                continue;
            }
            const int i = packet.columnIndex(f->FieldName());
            if (i < 0)
                throw EDatabaseError(prefixed(
                    QStringLiteral("el proveedor '%1' no devuelve el campo '%2'").arg(providerName, f->FieldName())));
            f->slot_ = i;
            // The persistent field's definition rules how the column is kept.
            types[std::size_t(i)] = f->DataType();
            // A persistent field without a size keeps the size the provider declared.
            if (f->Size() > 0)
                sizes[std::size_t(i)] = f->Size();
            fixed[std::size_t(i)] = f->FixedChar();
            columns[i].role = f->providerRole();
        }
    }
    rows.reset(columns, types, sizes, fixed);
    curCalc.assign(calcFields.size(), QVariant());
    memoCalc.assign(calcFields.size(), QVariant());
}

void SClientDataSet::open()
{
    // Opening an open dataset does nothing, so its rows and cursor stay; refresh() is the way to
    // read again.
    if (d->state != TDataSetState::dsInactive)
        return;
    d->fire(BeforeOpen);
    adopt(fetchPacket());
}

// Reads the rows again. The packet is fetched before anything is closed, so
// that a refresh the server cannot answer (a timeout, a wait the user
// cancelled, a refusal) leaves the rows on screen as they were, where a
// close and an open would leave an empty, closed dataset. The events are
// those of a close and an open, the open's once the packet is in.
void SClientDataSet::refresh()
{
    if (d->state == TDataSetState::dsInactive) {
        open();
        return;
    }
    DataPacket packet = fetchPacket();
    close();
    d->fire(BeforeOpen);
    adopt(std::move(packet));
}

appserver::DataPacket SClientDataSet::fetchPacket()
{
    SDCOMConnection& server = d->server();
    if (d->providerName.isEmpty())
        throw EDatabaseError(d->prefixed(QStringLiteral("Falta el proveedor de datos o el paquete de datos")));
    // With a packet size set, only the first rows come now; last() and moveBy() bring in more when
    // the cursor needs them.
    return d->packetRecords > 0 ? server.fetchFirst(d->providerName, d->commandText, d->fetchParams(), d->packetRecords)
                                : server.fetch(d->providerName, d->commandText, d->fetchParams());
}

void SClientDataSet::adopt(DataPacket&& packet)
{
    try {
        // A packet that does not say what it declares is refused whole: the
        // dataset stays closed, with nothing of it to show or to send back.
        const QString problem = packetProblem(packet, d->fields, d->providerName);
        // Thrown inside the try, so that a refused packet goes through the same clean-up as a
        // failed binding.
        if (!problem.isEmpty())
            throw EDatabaseError(d->prefixed(problem));
        d->bindFields(packet);
        d->rows.adopt(std::move(packet.rows));
        d->continuation = packet.continuation;
    } catch (...) {
        // Set here as well, because the failure may come before the assignment above, and
        // endFetch() has to run with this packet's continuation.
        d->continuation = packet.continuation;
        d->endFetch();
        d->destroyDefaultFields();
        d->rows.clear();
        throw;
    }
    d->opened();
    // Comes after the AfterOpen fired in opened(), and only if there is a row to stand on.
    if (!isEmpty())
        d->fire(AfterScroll);
}

// The rows are in: the cursor on the first, the views reset, then AfterOpen.
void SClientDataSet::Private::opened()
{
    reindex();
    cur = count() > 0 ? 0 : -1;
    bof = true;
    // An empty dataset is at its beginning and its end at once, so a loop that runs until eof()
    // ends before its first pass.
    eof = count() == 0;
    modified = false;
    curCalcStale = false;
    setState(TDataSetState::dsBrowse);
    tell(PendingRows, &SClientDataSet::rowsReset);
    rowsChanged();
    moved();
    fire(q->AfterOpen);
}

QVector<Param> SClientDataSet::Private::fetchParams() const
{
    QVector<Param> out;
    out.reserve(qsizetype(params.size()));
    for (const auto& p : params)
        out.push_back({p->Name(), p->DataType(), p->Value()});
    return out;
}

void SClientDataSet::openEmpty()
{
    if (d->state != TDataSetState::dsInactive)
        return;
    // The columns can come only from persistent fields here, since no packet describes them.
    if (d->fields.empty())
        throw EDatabaseError(d->prefixed(QStringLiteral("Sin campos persistentes no se puede abrir vacío")));
    d->fire(BeforeOpen);
    // The columns are the persistent data fields: what a later insert sends.
    DataPacket packet;
    for (TField* f : d->fields) {
        // Calculated fields have no column; bindFields() gives them their slots.
        if (f->FieldKind() != TFieldKind::Data)
            continue;
        ColumnDef c;
        c.name = f->FieldName();
        c.type = f->DataType();
        c.size = f->Size();
        c.fixedLength = f->FixedChar();
        c.notNull = f->Required();
        c.role = f->providerRole();
        packet.columns.push_back(c);
    }
    d->bindFields(packet);
    d->rows.load({});
    d->opened();
}

void SClientDataSet::close()
{
    if (d->state == TDataSetState::dsInactive)
        return;
    // Fired while the dataset is still active, so a handler can still read the current record.
    d->fire(BeforeClose);
    d->endFetch();
    d->buffer.clear();
    d->touched.clear();
    d->insertPos = -1;
    d->cur = -1;
    d->bof = d->eof = true;
    d->modified = false;
    d->rows.clear();
    d->keyIndex.clear();
    d->curCalc.clear();
    d->memoRow = -1;
    ++d->generation;
    d->setState(TDataSetState::dsInactive);
    // Remembered first, because destroyDefaultFields() resets the flag.
    const bool fieldsGone = d->defaultFields;
    d->destroyDefaultFields();
    // Persistent fields remain usable objects; with slot -1 they read as null and refuse writes
    // until the next open binds them.
    for (TField* f : d->fields)
        f->slot_ = -1;
    // Views hold the fields made at open: they hear of their end even
    // with the controls off.
    if (fieldsGone)
        emit rowsReset();
    else
        d->tell(Private::PendingRows, &SClientDataSet::rowsReset);
    d->fire(AfterClose);
}

void SClientDataSet::disableControls() { ++d->controlsOff; }

void SClientDataSet::enableControls()
{
    // Calls nest: after two disableControls() only the second enableControls() notifies. A call
    // without a matching disable is ignored, so the counter never drops below zero.
    if (d->controlsOff == 0 || --d->controlsOff > 0)
        return;
    // Cleared before the signals go out, so that whatever a listener causes by disabling controls
    // again is gathered afresh and not lost.
    const unsigned missed = std::exchange(d->pending, 0u);
    if (missed & Private::PendingState)
        emit stateChanged(d->state);
    if (missed & Private::PendingRows) {
        // The row set may differ: one reset covers the moves and values.
        emit rowsReset();
        return;
    }
    if (missed & Private::PendingRecord)
        emit recordChanged();
    if (missed & Private::PendingData)
        emit dataChanged(nullptr);
    if (missed & Private::PendingCalc)
        emit calculatedFieldsChanged();
}

bool SClientDataSet::controlsDisabled() const { return d->controlsOff > 0; }

bool SClientDataSet::active() const { return d->state != TDataSetState::dsInactive; }

void SClientDataSet::setActive(bool on)
{
    if (on)
        open();
    else
        close();
}

TDataSetState SClientDataSet::State() const { return d->state; }

// --- navigation -----------------------------------------------------------

bool SClientDataSet::Private::checkBrowseMode()
{
    // Settles a pending edit before the cursor moves: a modified record is posted, an untouched
    // one cancelled. Answers true only if an edited row left the dataset meanwhile, which tells
    // the caller that the rows after it moved up by one. A refused post throws, and the cursor
    // stays.
    checkActive();
    if (!editing())
        return false;
    const bool edited = state == TDataSetState::dsEdit;
    const int before = count();
    // Sent before modified is looked at, so that a value a listener writes now makes the record
    // count as changed.
    emit q->updatingRecord();
    if (modified)
        q->post();
    else
        q->cancel();
    // An edit that started with 10 rows and leaves 9 answers true. An insert never does, since its
    // record was not in count() before.
    return edited && count() < before;
}

void SClientDataSet::first()
{
    d->checkBrowseMode();
    d->fire(BeforeScroll);
    d->cur = d->count() > 0 ? 0 : -1;
    d->bof = true;
    d->eof = d->count() == 0;
    d->moved();
    d->fire(AfterScroll);
}

void SClientDataSet::last()
{
    d->checkBrowseMode();
    // Without this the cursor would stop at the last row fetched so far. It has to come before
    // count() is used below.
    d->fetchRest();
    d->fire(BeforeScroll);
    d->cur = d->count() - 1;
    d->eof = true;
    d->bof = d->count() == 0;
    d->moved();
    d->fire(AfterScroll);
}

void SClientDataSet::prior() { moveBy(-1); }
void SClientDataSet::next() { moveBy(1); }

// Moves the cursor by a signed distance and answers how far it really went. Running past an end
// stops on the outermost row and sets bof or eof; merely landing on that row does not.
int SClientDataSet::moveBy(int distance)
{
    // When the edited row is gone, the next one already took its place.
    if (d->checkBrowseMode() && distance > 0)
        --distance;
    // Fetched before the target is compared with count(), or a partly read dataset would report
    // its end too early. The sum is 64-bit because a large distance could overflow an int.
    if (distance > 0 && d->cur >= 0)
        d->fetchUpTo(qint64(d->cur) + distance);
    d->fire(BeforeScroll);
    int done = 0;
    // With 10 rows and the cursor on index 8, moveBy(1) lands on 9 with eof still false; another
    // moveBy(1) computes 10, stays on 9, sets eof and answers 0. From there moving forward is
    // skipped. An empty dataset has both flags set, so it never gets in here.
    if ((distance > 0 && !d->eof) || (distance < 0 && !d->bof)) {
        d->bof = d->eof = false;
        qint64 target = qint64(d->cur) + distance;
        if (target >= d->count()) {
            target = d->count() - 1;
            d->eof = true;
        }
        if (target < 0) {
            target = 0;
            d->bof = true;
        }
        done = int(target) - d->cur;
        d->cur = int(target);
        if (done != 0)
            d->moved();
    }
    d->fire(AfterScroll);
    return done;
}

bool SClientDataSet::bof() const { return d->bof; }
bool SClientDataSet::eof() const { return d->eof; }
bool SClientDataSet::isEmpty() const { return d->count() == 0 && d->state != TDataSetState::dsInsert; }
int SClientDataSet::recordCount() const { return d->count(); }

int SClientDataSet::recNo() const
{
    // Record numbers start at 1; 0 means there is none, as with a record not yet posted.
    if (d->state == TDataSetState::dsInsert || d->cur < 0)
        return 0;
    return d->cur + 1;
}

void SClientDataSet::setRecNo(int recNo)
{
    // Taken before the edit is settled, as that can move the cursor. With the cursor on index 2
    // and recNo 5, losing the edited row turns 5 into 4, which is the same record.
    const int from = d->cur;
    // The rows after an edited row that is gone have moved up by one.
    if (d->checkBrowseMode() && recNo - 1 > from)
        --recNo;
    // Numbers out of range go to the nearest end: 50 in a set of 20 gives index 19. The inner max
    // keeps the bounds valid for clamp() when there are no rows.
    const int target = std::clamp(recNo, 1, std::max(1, d->count())) - 1;
    if (d->count() == 0 || target == d->cur)
        return;
    d->fire(BeforeScroll);
    d->cur = target;
    d->bof = d->eof = false;
    d->moved();
    d->fire(AfterScroll);
}

// A record being inserted counts as a row for views, though recordCount() leaves it out; it sits
// at insertPos and pushes the stored rows from there on down by one.
int SClientDataSet::rowCount() const { return d->count() + (d->state == TDataSetState::dsInsert ? 1 : 0); }

int SClientDataSet::currentRow() const { return d->state == TDataSetState::dsInsert ? d->insertPos : d->cur; }

void SClientDataSet::setCurrentRow(int row)
{
    if (row == currentRow() || row < 0 || row >= rowCount())
        return;
    int target = row;
    // Row numbers include the record being inserted, so they may shift once it is settled. With it
    // at 2 and row 5 asked for, a cancel makes the target 4, while a post leaves it at 5.
    if (d->state == TDataSetState::dsInsert) {
        const int before = d->count();
        const int pos = d->insertPos;
        d->checkBrowseMode();
        // A posted insert keeps its row; a cancelled one leaves a gap.
        if (d->count() == before && row > pos)
            --target;
    }
    setRecNo(target + 1);
}

QVariant SClientDataSet::valueAt(int row, int fieldIndex) const
{
    if (row < 0 || row >= rowCount())
        return QVariant();
    TField* f = field(fieldIndex);
    // For the lifetime of the scope, field reads go to this row, so any row can be shown without
    // moving the cursor or firing scroll events.
    ContextScope scope(d->contexts, d->contextForRow(row));
    return f->Value();
}

QString SClientDataSet::textAt(int row, int fieldIndex, bool displayText) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    return rowText(row, *field(fieldIndex), displayText);
}

QString SClientDataSet::rowText(int row, const TField& f, bool displayText) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    ContextScope scope(d->contexts, d->contextForRow(row));
    return f.text(displayText);
}

std::size_t SClientDataSet::storageBytes() const { return d->rows.bytesUsed(); }

// --- changes --------------------------------------------------------------

void SClientDataSet::Private::insertRecord(bool atEnd)
{
    checkActive();
    checkBrowseMode();
    fire(q->BeforeInsert);
    fire(q->BeforeScroll);
    // An insert goes in front of the current row; an append, or an insert without a current row,
    // goes after the last row held.
    insertPos = atEnd || cur < 0 ? count() : cur;
    buffer = Row(columns.size());
    touched.assign(std::size_t(columns.size()), false);
    curCalc.assign(calcFields.size(), QVariant());
    // rowCount() grows at the moment the state becomes dsInsert, so the two notices must stand on
    // either side of setState().
    tell(PendingRows, &SClientDataSet::rowAboutToBeInserted, insertPos);
    setState(TDataSetState::dsInsert);
    tell(PendingRows, &SClientDataSet::rowInserted, insertPos);
    // A failing OnNewRecord takes the insert back: the announced row is withdrawn and the dataset
    // returns to browsing, with cur still on the row it had.
    try {
        fire(q->OnNewRecord);
    } catch (...) {
        const int pos = insertPos;
        tell(PendingRows, &SClientDataSet::rowAboutToBeRemoved, pos);
        insertPos = -1;
        buffer.clear();
        setState(TDataSetState::dsBrowse);
        tell(PendingRows, &SClientDataSet::rowRemoved, pos);
        moved();
        throw;
    }
    // Defaults set by OnNewRecord do not count as changes, so moving off an otherwise untouched
    // record cancels it. They stay marked in touched, however, and are sent if the record is
    // posted.
    modified = false;
    tell(PendingRecord, &SClientDataSet::recordChanged);
    fire(q->AfterInsert);
    fire(q->AfterScroll);
}

void SClientDataSet::insert() { d->insertRecord(false); }
void SClientDataSet::append() { d->insertRecord(true); }

void SClientDataSet::edit()
{
    d->checkActive();
    if (d->editing())
        return;
    if (d->count() == 0) {
        insert();
        return;
    }
    d->fire(BeforeEdit);
    // The edit works on a copy, and the stored row stays as read. cancel() therefore needs only to
    // drop the buffer, and sendRecord() can take the old values from the store.
    d->buffer = d->rows.row(d->cur);
    d->touched.assign(std::size_t(d->columns.size()), false);
    d->modified = false;
    d->setState(TDataSetState::dsEdit);
    d->tell(Private::PendingRecord, &SClientDataSet::recordChanged);
    d->fire(AfterEdit);
}

void SClientDataSet::Private::checkRequired() const
{
    // IsNull() sees the edit buffer here. The check runs after BeforePost, so a handler may still
    // fill required fields; the first one left empty stops the post.
    for (TField* f : fields)
        if (f->FieldKind() == TFieldKind::Data && f->Required() && f->IsNull())
            throw EDatabaseError(QStringLiteral("El campo '%1' debe tener un valor.").arg(f->DisplayLabel()));
}

// Sends the edited record; answers the row as the server wrote it, or
// nothing when the edit changed nothing (which costs no request).
std::optional<Row> SClientDataSet::Private::sendRecord(bool inserting)
{
    RowChange change;
    change.kind = inserting ? ChangeKind::Insert : ChangeKind::Modify;
    change.newValues = buffer;
    change.changed.resize(columns.size());
    // An insert is sent even if no field was touched; an edit needs at least one real change.
    bool any = inserting;
    if (!inserting)
        change.oldValues = rows.row(cur);
    for (int i = 0; i < columns.size(); ++i) {
        const bool sent = columns[i].role != ProviderRole::NotSent && touched[std::size_t(i)];
        // An edited field goes out only if its value differs in the end: 5 changed to 7 and back
        // to 5 is touched but not sent. For an insert being touched is enough, as there is no old
        // value.
        change.changed[i] = inserting ? sent : sent && buffer[i] != change.oldValues[i];
        any = any || change.changed[i];
    }
    if (!any)
        return std::nullopt;
    // During appendRecords() the change is only collected, and the buffer stands in for the
    // server's answer.
    if (batch) {
        batch->push_back(change);
        return buffer;
    }
    SDCOMConnection& connection = server();
    Delta delta;
    delta.columns = columns;
    delta.changes.push_back(change);
    const ApplyResult result = connection.applyUpdates(providerName, delta);
    // The row as the server wrote it, server-given values included.
    return (!result.rows.isEmpty() && result.rows[0].size() == columns.size()) ? result.rows[0] : buffer;
}

// The edit ends with the stored row as it stands (the server's, taken on a
// conflict): nothing was written, so no after-post.
void SClientDataSet::Private::endEdit()
{
    buffer.clear();
    modified = false;
    setState(TDataSetState::dsBrowse);
    tell(PendingRows, &SClientDataSet::rowChanged, cur);
    rowsChanged();
    moved();
}

// The current row leaves the dataset (deleted here or on the server); the
// cursor goes to the row that takes its place.
void SClientDataSet::Private::dropCurrentRow()
{
    const int pos = cur;
    buffer.clear();
    modified = false;
    setState(TDataSetState::dsBrowse);
    tell(PendingRows, &SClientDataSet::rowAboutToBeRemoved, pos);
    removeStoredRow(pos);
    // Normally the index stays and now names the following row. Removing the last of 5 rows gives
    // min(4, 3) = 3, the new last one; removing the only row gives -1.
    cur = std::min(pos, count() - 1);
    bof = eof = count() == 0;
    tell(PendingRows, &SClientDataSet::rowRemoved, pos);
    rowsChanged();
    moved();
}

void SClientDataSet::post()
{
    d->checkActive();
    // Sent even while browsing, and the state is tested only afterwards, so an edit that a
    // listener starts in response is posted too.
    emit updatingRecord();
    if (!d->editing())
        return;
    d->fire(BeforePost);
    d->checkRequired();
    // A refusal leaves the record in edit or insert, values kept.
    switch (d->writeRecord()) {
    case Private::WriteOutcome::Written: break;
    case Private::WriteOutcome::Refreshed: d->endEdit(); return;
    case Private::WriteOutcome::GoneOnServer:
        d->fire(BeforeScroll);
        d->dropCurrentRow();
        d->fire(AfterScroll);
        return;
    }
    if (d->state == TDataSetState::dsInsert) {
        // cur takes over the position before the state changes, because currentRow() switches from
        // insertPos to cur as soon as dsInsert ends.
        d->cur = d->insertPos;
        d->bof = d->eof = false;
    }
    d->insertPos = -1;
    d->buffer.clear();
    d->modified = false;
    d->setState(TDataSetState::dsBrowse);
    d->tell(Private::PendingRows, &SClientDataSet::rowChanged, d->cur);
    d->rowsChanged();
    d->moved();
    d->fire(AfterPost);
}

// Adds count records with a single request: each one goes through the usual append and post with
// its events, but sendRecord() puts the changes in a list that is sent at the end. If anything
// fails, all records added here are removed again.
void SClientDataSet::appendRecords(int count, const std::function<void(int index)>& fill)
{
    d->checkActive();
    // A record already being edited is posted by itself, before the batch starts, so a later
    // failure does not undo it.
    post();
    QVector<RowChange> changes;
    QVector<int> added;
    d->batch = &changes;
    try {
        for (int i = 0; i < count; ++i) {
            append();
            fill(i);
            post();
            // The position is kept to match the server's answer, whose rows are taken in the order
            // the changes were sent.
            added << d->cur;
        }
        d->batch = nullptr;
        if (changes.isEmpty())
            return;
        Delta delta;
        delta.columns = d->columns;
        delta.changes = changes;
        const ApplyResult result = d->server().applyUpdates(d->providerName, delta);
        // The rows as the server wrote them, server-given values included.
        for (int i = 0; i < added.size() && i < result.rows.size(); ++i)
            if (result.rows[i].size() == d->columns.size()) {
                d->storeRow(added[i], result.rows[i]);
                d->tell(Private::PendingRows, &SClientDataSet::rowChanged, added[i]);
            }
        d->rowsChanged();
    } catch (...) {
        // Reset before the clean-up, since the list it points to is local to this call and later
        // posts must reach the server again.
        d->batch = nullptr;
        // Nothing of the batch stays: the record being filled, then the
        // posted ones, last first.
        cancel();
        // Going backwards keeps the remaining positions valid: with 10, 11 and 12 added, removing
        // 10 first would shift the other two.
        for (int i = int(added.size()) - 1; i >= 0; --i) {
            d->cur = added[i];
            d->dropCurrentRow();
        }
        throw;
    }
}

void SClientDataSet::cancel()
{
    if (!d->editing())
        return;
    d->fire(BeforeCancel);
    const bool wasInsert = d->state == TDataSetState::dsInsert;
    if (wasInsert)
        d->fire(BeforeScroll);
    // Kept because insertPos is reset before the removal is reported. cur did not change during
    // the insert, so the cursor is back on its former row.
    const int pos = d->insertPos;
    if (wasInsert)
        d->tell(Private::PendingRows, &SClientDataSet::rowAboutToBeRemoved, pos);
    d->insertPos = -1;
    d->buffer.clear();
    d->modified = false;
    d->setState(TDataSetState::dsBrowse);
    if (wasInsert)
        d->tell(Private::PendingRows, &SClientDataSet::rowRemoved, pos);
    else
        d->tell(Private::PendingRows, &SClientDataSet::rowChanged, d->cur);
    d->moved();
    d->fire(AfterCancel);
    if (wasInsert)
        d->fire(AfterScroll);
}

void SClientDataSet::deleteRecord()
{
    d->checkActive();
    // A record being inserted is not on the server yet, so deleting it means cancelling it.
    if (d->state == TDataSetState::dsInsert) {
        cancel();
        return;
    }
    if (d->count() == 0)
        throw EDatabaseError(
            d->prefixed(QStringLiteral("No se puede realizar esta operación en un conjunto de datos vacío")));
    d->fire(BeforeDelete);
    d->fire(BeforeScroll);
    SDCOMConnection& server = d->server();
    // Repeats until the server accepts the delete, the row proves to be gone, or the handler
    // chooses to abort or refresh. Other errors than a conflict leave the loop at once, with the
    // row still in place.
    for (;;) {
        std::exception_ptr refused;
        QString message;
        try {
            Delta delta;
            delta.columns = d->columns;
            RowChange change;
            change.kind = ChangeKind::Delete;
            change.oldValues = d->rows.row(d->cur);
            delta.changes.push_back(change);
            server.applyUpdates(d->providerName, delta);   // a refusal leaves the record in place
            break;
        } catch (const RecordConflictError& e) {
            if (!OnReconcileError)
                throw;
            // Kept beyond the catch block so that an abort can raise the original conflict after
            // the handler has answered.
            refused = std::current_exception();
            message = e.message();
        }
        const Row asRead = d->rows.row(d->cur);
        const std::optional<Row> now = d->rereadRow(asRead, refused);
        const ReconcileAction action = OnReconcileError(
            *this, d->describeConflict(ReconcileConflict::Operation::Delete, message, asRead, asRead, now));
        if (action == ReconcileAction::Abort)
            std::rethrow_exception(refused);
        if (!now)
            break;   // deleted there already: gone either way
        // Keeps the record with the server's values. Nothing was deleted, so AfterDelete is not
        // fired.
        if (action == ReconcileAction::Refresh) {
            d->storeRow(d->cur, *now);
            d->endEdit();
            return;
        }
        // The next pass builds oldValues from the store, so without this it would send the same
        // outdated values and meet the same conflict.
        d->storeRow(d->cur, *now);   // deleted again as it now stands
    }
    d->dropCurrentRow();
    d->fire(AfterDelete);
    d->fire(AfterScroll);
}
