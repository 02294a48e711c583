#include "SClientDataSet.h"
#include "Application.h"
#include "Exceptions.h"
#include "KeyIndex.h"
#include "PacketCheck.h"
#include "RowStore.h"
#include "SDCOMConnection.h"
#include <QPointer>
#include <QScopeGuard>
#include <QVarLengthArray>
#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>
#include <optional>

using namespace appserver;

namespace {

// The record that fields read while a grid row is drawn or calculated
// fields are computed: a stored row or the edit buffer, and its calculated
// values.
struct ReadContext
{
    int row = -1;                       // stored row, when buffer is null
    const Row* buffer = nullptr;
    std::vector<QVariant>* calc = nullptr;
    bool calculating = false;           // calculated fields may be written
};

inline char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// The datasets whose calculated fields are being computed, innermost last:
// what a handler reads from another dataset makes that one an input.
std::vector<SClientDataSet*>& computing()
{
    static std::vector<SClientDataSet*> stack;
    return stack;
}

} // namespace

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

    QVector<ColumnDef> columns;   // as the provider gave them, roles as the fields say
    RowStore rows;
    int packetRecords = -1;
    QString continuation;         // of the rows still on the server; empty when all are in
    QString indexedField;
    KeyIndex keyIndex;            // of indexedField; follows the rows through storeRow and the like
    std::vector<TField*> calcFields;

    TDataSetState state = TDataSetState::dsInactive;
    int cur = -1;                 // stored row under the cursor
    bool bof = true;
    bool eof = true;

    Row buffer;                   // the edited or inserted record
    std::vector<bool> touched;
    bool modified = false;
    int insertPos = -1;
    // While appendRecords runs: the posted inserts, sent together at its end.
    QVector<RowChange>* batch = nullptr;

    std::vector<QVariant> curCalc;   // calculated values of the cursor's record
    bool curCalcStale = false;       // an input of the calculated fields changed since
    bool telling = false;
    // Datasets whose calculated fields read this one: told when its rows change.
    std::vector<QPointer<SClientDataSet>> dependents;

    std::vector<ReadContext> contexts;
    int memoRow = -1;                // physical row of memoCalc
    quint64 memoGeneration = 0;
    std::vector<QVariant> memoCalc;
    quint64 generation = 1;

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
            throw EDatabaseError(prefixed(QStringLiteral("No se puede realizar esta operación en un conjunto de datos cerrado")));
    }
    bool editing() const { return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert; }
    int count() const { return rows.rowCount(); }

    void setState(TDataSetState s)
    {
        if (state == s)
            return;
        state = s;
        emit q->stateChanged(s);
    }

    void bindFields(const DataPacket& packet);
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
            throw EDatabaseError(prefixed(QStringLiteral("Falta la conexión con el servidor de aplicaciones (RemoteServer)")));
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
    std::optional<Row> sendRecord(bool inserting);
    QVector<Param> fetchParams() const;
    std::optional<Row> rereadRow(const Row& asRead, const std::exception_ptr& refused);
    ReconcileConflict describeConflict(ReconcileConflict::Operation operation, const QString& message,
                                       const Row& asRead, const Row& user, const std::optional<Row>& now);
    bool changedByUser(int column, const Row& asRead) const;
    QString textOf(TField& field, const Row& row);
    void endEdit();
    void dropCurrentRow();
    int storedRow(int displayRow) const
    {
        return (insertPos >= 0 && displayRow > insertPos) ? displayRow - 1 : displayRow;
    }
    void moved()
    {
        calcCurrent();
        emit q->recordChanged();
    }
    bool matches(int row, const KeyFields& keys, const QVariantList& values, const QVariantList& converted,
                 LocateOptions options) const;
    int search(const KeyFields& keys, const QVariantList& keyValues, LocateOptions options);

    // Every change of the stored rows goes through these, so that the key
    // index follows them.
    void reindex();
    void storeRow(int row, const Row& values)
    {
        rows.setRow(row, values);
        keyIndex.rowChanged(rows, row);
    }
    void insertStoredRow(int row, const Row& values)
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

namespace {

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

} // namespace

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
    if (d->commandText.isEmpty())
        return {};
    QString text = d->commandText;
    // The text of a list ends with a line break; the list has no empty last line for it.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text.split(QLatin1Char('\n')).replaceInStrings(QStringLiteral("\r"), QString());
}

void SClientDataSet::setSQL(const QStringList& lines)
{
    d->commandText = lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

int SClientDataSet::Company() const { return d->company; }
void SClientDataSet::setCompany(int company) { d->company = company; }
QString SClientDataSet::SMainTable() const { return d->mainTable; }
void SClientDataSet::setSMainTable(const QString& table) { d->mainTable = table; }
bool SClientDataSet::SAuditFields() const { return d->auditFields; }
void SClientDataSet::setSAuditFields(bool on) { d->auditFields = on; }

// --- fields and parameters ------------------------------------------------

int SClientDataSet::fieldCount() const { return int(d->fields.size()); }

TField* SClientDataSet::field(int index) const
{
    if (index < 0 || index >= fieldCount())
        throw EDatabaseError(d->prefixed(QStringLiteral("Índice de campo fuera de rango: %1").arg(index)));
    return d->fields[std::size_t(index)];
}

TField* SClientDataSet::FindField(const QString& name) const
{
    // Code names its fields as they are spelt: that match first, cheaply.
    for (TField* f : d->fields)
        if (f->FieldName() == name)
            return f;
    for (TField* f : d->fields)
        if (f->FieldName().size() == name.size() && f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TField* SClientDataSet::FieldByName(const QString& name) const
{
    if (TField* f = FindField(name))
        return f;
    throw EDatabaseError(QStringLiteral("Campo '%1' no encontrado").arg(name));
}

void SClientDataSet::addField(TField* field)
{
    if (d->state != TDataSetState::dsInactive)
        throw EDatabaseError(d->prefixed(QStringLiteral("No se pueden añadir campos a un conjunto de datos abierto")));
    d->fields.push_back(field);
}

void SClientDataSet::removeField(TField* field)
{
    if (d->destroying)
        return;
    d->fields.erase(std::remove(d->fields.begin(), d->fields.end(), field), d->fields.end());
    d->calcFields.erase(std::remove(d->calcFields.begin(), d->calcFields.end(), field), d->calcFields.end());
}

TParam* SClientDataSet::addParam(const QString& name, FieldType type)
{
    d->params.push_back(std::make_unique<TParam>(name, type));
    return d->params.back().get();
}

int SClientDataSet::paramCount() const { return int(d->params.size()); }

TParam* SClientDataSet::param(int index) const
{
    if (index < 0 || index >= paramCount())
        throw EDatabaseError(d->prefixed(QStringLiteral("Índice de parámetro fuera de rango: %1").arg(index)));
    return d->params[std::size_t(index)].get();
}

TParam* SClientDataSet::ParamByName(const QString& name) const
{
    for (const auto& p : d->params)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    throw EDatabaseError(QStringLiteral("Parámetro '%1' no encontrado").arg(name));
}

// --- reading and writing the current record --------------------------------

QVariant SClientDataSet::fieldValue(const TField& f) const
{
    d->noteRead();
    const ReadContext* ctx = d->contexts.empty() ? nullptr : &d->contexts.back();
    const int slot = f.slot_;
    if (slot < 0 || d->state == TDataSetState::dsInactive)
        return QVariant();
    if (f.FieldKind() == TFieldKind::Calculated) {
        if (!ctx && d->curCalcStale)
            d->calcCurrent();
        const std::vector<QVariant>& calc = ctx ? *ctx->calc : d->curCalc;
        return std::size_t(slot) < calc.size() ? calc[std::size_t(slot)] : QVariant();
    }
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
            emit dataChanged(&f);
        return;
    }
    // Data fields change only in the edited record, never while a record is
    // read for display or its calculated fields are computed.
    if (ctx || !d->editing() || f.slot_ < 0)
        throw EDatabaseError(notEditing());
    d->buffer[f.slot_] = d->rows.normalized(f.slot_, value);
    d->touched[std::size_t(f.slot_)] = true;
    d->modified = true;
    d->computeCalc({-1, &d->buffer, &d->curCalc, true});
    emit dataChanged(&f);
}

bool SClientDataSet::Modified() const { return d->modified; }

QString SClientDataSet::recordKeyText() const
{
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
    if (active() && !isEmpty())
        if (const TField* f = FindField(QStringLiteral("COD_EMPR")); f && !f->IsNull())
            return f->AsInteger();
    return Application().Tag();
}

void SClientDataSet::Private::computeCalc(const ReadContext& ctx)
{
    if (calcFields.empty())
        return;
    ctx.calc->assign(calcFields.size(), QVariant());
    if (ctx.calc == &curCalc)
        curCalcStale = false;
    if (!q->OnCalcFields)
        return;
    ContextScope scope(contexts, ctx);
    computing().push_back(q);
    try {
        q->OnCalcFields(*q);
    } catch (...) {
        computing().pop_back();
        throw;
    }
    computing().pop_back();
}

// A calculated-fields handler of another dataset is reading this one.
void SClientDataSet::Private::noteRead() const
{
    const std::vector<SClientDataSet*>& stack = computing();
    if (stack.empty() || stack.back() == q)
        return;
    auto& deps = const_cast<Private*>(this)->dependents;
    SClientDataSet* reader = stack.back();
    for (const auto& p : deps)
        if (p == reader)
            return;
    deps.erase(std::remove(deps.begin(), deps.end(), nullptr), deps.end());
    deps.emplace_back(reader);
}

// The rows changed (opened, posted, deleted): what the dependents computed
// from them may be out of date.
void SClientDataSet::Private::rowsChanged()
{
    ++generation;
    const std::vector<QPointer<SClientDataSet>> told = dependents;
    for (const auto& p : told)
        if (p && p != q)
            p->d->inputsChanged();
}

// Calculated values are computed again when next read; views repaint them.
void SClientDataSet::Private::inputsChanged()
{
    if (state == TDataSetState::dsInactive || calcFields.empty() || telling)
        return;
    telling = true;   // a cycle of datasets reading each other ends here
    const auto done = qScopeGuard([this] { telling = false; });
    curCalcStale = true;
    // Datasets computed from these calculated values are out of date too.
    rowsChanged();
    emit q->calculatedFieldsChanged();
}

void SClientDataSet::Private::calcCurrent()
{
    if (calcFields.empty())
        return;
    if (editing())
        computeCalc({-1, &buffer, &curCalc, true});
    else if (cur >= 0)
        computeCalc({cur, nullptr, &curCalc, true});
    else
        curCalc.assign(calcFields.size(), QVariant());
}

ReadContext SClientDataSet::Private::contextForRow(int row)
{
    const int stored = storedRow(row);
    const bool current = editing() ? row == q->currentRow() : stored == cur;
    if (current && curCalcStale)
        calcCurrent();
    if (editing() && current)
        return {-1, &buffer, &curCalc, false};
    if (current)
        return {stored, nullptr, &curCalc, false};
    const int physical = int(rows.physical(stored));
    if (!calcFields.empty() && (memoRow != physical || memoGeneration != generation)) {
        memoRow = -1;
        computeCalc({stored, nullptr, &memoCalc, true});
        memoRow = physical;
        memoGeneration = generation;
    }
    return {stored, nullptr, &memoCalc, false};
}

// --- open and close -------------------------------------------------------

void SClientDataSet::Private::destroyDefaultFields()
{
    if (!defaultFields)
        return;
    std::vector<TField*> doomed;
    doomed.swap(fields);
    calcFields.clear();
    defaultFields = false;
    for (TField* f : doomed) {
        f->dataset_ = nullptr;   // already out of the list
        delete f;
    }
}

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
                f->slot_ = int(calcFields.size());
                calcFields.push_back(f);
                continue;
            }
            const int i = packet.columnIndex(f->FieldName());
            if (i < 0)
                throw EDatabaseError(prefixed(QStringLiteral("el proveedor '%1' no devuelve el campo '%2'")
                                                  .arg(providerName, f->FieldName())));
            f->slot_ = i;
            // The persistent field's definition rules how the column is kept.
            types[std::size_t(i)] = f->DataType();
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
    if (d->state != TDataSetState::dsInactive)
        return;
    d->fire(BeforeOpen);
    SDCOMConnection& server = d->server();
    if (d->providerName.isEmpty())
        throw EDatabaseError(d->prefixed(QStringLiteral("Falta el proveedor de datos o el paquete de datos")));
    DataPacket packet = d->packetRecords > 0
                            ? server.fetchFirst(d->providerName, d->commandText, d->fetchParams(), d->packetRecords)
                            : server.fetch(d->providerName, d->commandText, d->fetchParams());
    try {
        // A packet that does not say what it declares is refused whole: the
        // dataset stays closed, with nothing of it to show or to send back.
        const QString problem = packetProblem(packet, d->fields, d->providerName);
        if (!problem.isEmpty())
            throw EDatabaseError(d->prefixed(problem));
        d->bindFields(packet);
        d->rows.adopt(std::move(packet.rows));
        d->continuation = packet.continuation;
    } catch (...) {
        d->continuation = packet.continuation;
        d->endFetch();
        d->destroyDefaultFields();
        d->rows.clear();
        throw;
    }
    d->reindex();
    d->cur = d->count() > 0 ? 0 : -1;
    d->bof = true;
    d->eof = d->count() == 0;
    d->modified = false;
    d->curCalcStale = false;
    d->setState(TDataSetState::dsBrowse);
    emit layoutChanged();
    d->rowsChanged();
    d->moved();
    d->fire(AfterOpen);
    if (!isEmpty())
        d->fire(AfterScroll);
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
    if (d->fields.empty())
        throw EDatabaseError(d->prefixed(QStringLiteral("Sin campos persistentes no se puede abrir vacío")));
    d->fire(BeforeOpen);
    // The columns are the persistent data fields: what a later insert sends.
    DataPacket packet;
    for (TField* f : d->fields) {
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
    d->reindex();
    d->cur = -1;
    d->bof = d->eof = true;
    d->modified = false;
    d->curCalcStale = false;
    d->setState(TDataSetState::dsBrowse);
    emit layoutChanged();
    d->rowsChanged();
    d->moved();
    d->fire(AfterOpen);
}

void SClientDataSet::close()
{
    if (d->state == TDataSetState::dsInactive)
        return;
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
    d->destroyDefaultFields();
    for (TField* f : d->fields)
        f->slot_ = -1;
    emit layoutChanged();
    d->fire(AfterClose);
}

bool SClientDataSet::active() const { return d->state != TDataSetState::dsInactive; }

int SClientDataSet::PacketRecords() const { return d->packetRecords; }
void SClientDataSet::setPacketRecords(int rows) { d->packetRecords = rows; }
bool SClientDataSet::canFetchMore() const { return !d->continuation.isEmpty() && !d->editing(); }

int SClientDataSet::GetNextPacket()
{
    if (!canFetchMore())
        return 0;
    return d->appendPacket(d->packetRecords);
}

// The rows go after the last one, as the server answers them; a failure
// ends the fetch (the rows already in stay) and reaches the caller.
int SClientDataSet::Private::appendPacket(int count)
{
    DataPacket packet;
    try {
        packet = server().fetchNext(continuation, count);
    } catch (...) {
        continuation.clear();   // the server ends a continuation that failed
        throw;
    }
    continuation = packet.continuation;
    // Held to the first packet's columns, and refused as a whole as that one.
    packet.columns = columns;
    const QString problem = packetProblem(packet, fields, providerName);
    if (!problem.isEmpty()) {
        endFetch();
        throw EDatabaseError(prefixed(problem));
    }
    const int n = int(packet.rows.size());
    if (n == 0)
        return 0;
    const int first = rows.rowCount();
    emit q->rowsAboutToBeAppended(first, first + n - 1);
    rows.append(std::move(packet.rows));
    reindex();
    if (eof && cur == first - 1)
        eof = false;
    emit q->rowsAppended();
    rowsChanged();
    return n;
}

void SClientDataSet::Private::fetchUpTo(qint64 row)
{
    while (!continuation.isEmpty() && !editing() && qint64(rows.rowCount()) <= row)
        appendPacket(row == std::numeric_limits<qint64>::max() ? 0 : packetRecords);
}

// The server keeps the rest of the rows for a while; it is told at once that
// they are not wanted. A server out of reach ends them itself after its idle time.
void SClientDataSet::Private::endFetch()
{
    const QString open = std::exchange(continuation, QString());
    if (open.isEmpty() || !remoteServer)
        return;
    try {
        remoteServer->closeFetch(open);
    } catch (const std::exception&) {
    }
}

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
    checkActive();
    if (!editing())
        return false;
    const bool edited = state == TDataSetState::dsEdit;
    const int before = count();
    emit q->updatingRecord();
    if (modified)
        q->post();
    else
        q->cancel();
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

int SClientDataSet::moveBy(int distance)
{
    // When the edited row is gone, the next one already took its place.
    if (d->checkBrowseMode() && distance > 0)
        --distance;
    if (distance > 0 && d->cur >= 0)
        d->fetchUpTo(qint64(d->cur) + distance);
    d->fire(BeforeScroll);
    int done = 0;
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
    if (d->state == TDataSetState::dsInsert || d->cur < 0)
        return 0;
    return d->cur + 1;
}

void SClientDataSet::setRecNo(int recNo)
{
    const int from = d->cur;
    // The rows after an edited row that is gone have moved up by one.
    if (d->checkBrowseMode() && recNo - 1 > from)
        --recNo;
    const int target = std::clamp(recNo, 1, std::max(1, d->count())) - 1;
    if (d->count() == 0 || target == d->cur)
        return;
    d->fire(BeforeScroll);
    d->cur = target;
    d->bof = d->eof = false;
    d->moved();
    d->fire(AfterScroll);
}

int SClientDataSet::rowCount() const
{
    return d->count() + (d->state == TDataSetState::dsInsert ? 1 : 0);
}

int SClientDataSet::currentRow() const
{
    return d->state == TDataSetState::dsInsert ? d->insertPos : d->cur;
}

void SClientDataSet::setCurrentRow(int row)
{
    if (row == currentRow() || row < 0 || row >= rowCount())
        return;
    int target = row;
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
    insertPos = atEnd || cur < 0 ? count() : cur;
    buffer = Row(columns.size());
    touched.assign(std::size_t(columns.size()), false);
    curCalc.assign(calcFields.size(), QVariant());
    emit q->rowAboutToBeInserted(insertPos);
    setState(TDataSetState::dsInsert);
    emit q->rowInserted(insertPos);
    try {
        fire(q->OnNewRecord);
    } catch (...) {
        const int pos = insertPos;
        emit q->rowAboutToBeRemoved(pos);
        insertPos = -1;
        buffer.clear();
        setState(TDataSetState::dsBrowse);
        emit q->rowRemoved(pos);
        moved();
        throw;
    }
    modified = false;
    emit q->recordChanged();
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
    d->buffer = d->rows.row(d->cur);
    d->touched.assign(std::size_t(d->columns.size()), false);
    d->modified = false;
    d->setState(TDataSetState::dsEdit);
    emit recordChanged();
    d->fire(AfterEdit);
}

void SClientDataSet::Private::checkRequired() const
{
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
    bool any = inserting;
    if (!inserting)
        change.oldValues = rows.row(cur);
    for (int i = 0; i < columns.size(); ++i) {
        const bool sent = columns[i].role != ProviderRole::NotSent && touched[std::size_t(i)];
        change.changed[i] = inserting ? sent : sent && buffer[i] != change.oldValues[i];
        any = any || change.changed[i];
    }
    if (!any)
        return std::nullopt;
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
        case ReconcileAction::Abort:
            std::rethrow_exception(refused);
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
            emit q->dataChanged(nullptr);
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
                                                            const QString& message, const Row& asRead,
                                                            const Row& user, const std::optional<Row>& now)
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

// The edit ends with the stored row as it stands (the server's, taken on a
// conflict): nothing was written, so no after-post.
void SClientDataSet::Private::endEdit()
{
    buffer.clear();
    modified = false;
    setState(TDataSetState::dsBrowse);
    emit q->rowChanged(cur);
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
    emit q->rowAboutToBeRemoved(pos);
    removeStoredRow(pos);
    cur = std::min(pos, count() - 1);
    bof = eof = count() == 0;
    emit q->rowRemoved(pos);
    rowsChanged();
    moved();
}

void SClientDataSet::post()
{
    d->checkActive();
    emit updatingRecord();
    if (!d->editing())
        return;
    d->fire(BeforePost);
    d->checkRequired();
    // A refusal leaves the record in edit or insert, values kept.
    switch (d->writeRecord()) {
    case Private::WriteOutcome::Written:
        break;
    case Private::WriteOutcome::Refreshed:
        d->endEdit();
        return;
    case Private::WriteOutcome::GoneOnServer:
        d->fire(BeforeScroll);
        d->dropCurrentRow();
        d->fire(AfterScroll);
        return;
    }
    if (d->state == TDataSetState::dsInsert) {
        d->cur = d->insertPos;
        d->bof = d->eof = false;
    }
    d->insertPos = -1;
    d->buffer.clear();
    d->modified = false;
    d->setState(TDataSetState::dsBrowse);
    emit rowChanged(d->cur);
    d->rowsChanged();
    d->moved();
    d->fire(AfterPost);
}

void SClientDataSet::appendRecords(int count, const std::function<void(int index)>& fill)
{
    d->checkActive();
    post();
    QVector<RowChange> changes;
    QVector<int> added;
    d->batch = &changes;
    try {
        for (int i = 0; i < count; ++i) {
            append();
            fill(i);
            post();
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
                emit rowChanged(added[i]);
            }
        d->rowsChanged();
    } catch (...) {
        d->batch = nullptr;
        // Nothing of the batch stays: the record being filled, then the
        // posted ones, last first.
        cancel();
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
    const int pos = d->insertPos;
    if (wasInsert)
        emit rowAboutToBeRemoved(pos);
    d->insertPos = -1;
    d->buffer.clear();
    d->modified = false;
    d->setState(TDataSetState::dsBrowse);
    if (wasInsert)
        emit rowRemoved(pos);
    else
        emit rowChanged(d->cur);
    d->moved();
    d->fire(AfterCancel);
    if (wasInsert)
        d->fire(AfterScroll);
}

void SClientDataSet::deleteRecord()
{
    d->checkActive();
    if (d->state == TDataSetState::dsInsert) {
        cancel();
        return;
    }
    if (d->count() == 0)
        throw EDatabaseError(d->prefixed(QStringLiteral("No se puede realizar esta operación en un conjunto de datos vacío")));
    d->fire(BeforeDelete);
    d->fire(BeforeScroll);
    SDCOMConnection& server = d->server();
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
        if (action == ReconcileAction::Refresh) {
            d->storeRow(d->cur, *now);
            d->endEdit();
            return;
        }
        d->storeRow(d->cur, *now);   // deleted again as it now stands
    }
    d->dropCurrentRow();
    d->fire(AfterDelete);
    d->fire(AfterScroll);
}

// --- locate ---------------------------------------------------------------

namespace {

QStringView trimmedRight(QStringView s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == QLatin1Char(' '))
        --n;
    return s.left(n);
}

std::size_t trimmedRight(const char* s, std::size_t n)
{
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return n;
}

// A text key as the rows' stored UTF-8 compares against it.
struct TextKey
{
    QString text;
    QByteArray bytes;   // lower-cased when case is ignored
    bool ascii = true;
};

TextKey makeTextKey(const QString& s, bool caseInsensitive, bool trimRight)
{
    TextKey k;
    k.text = trimRight ? trimmedRight(s).toString() : s;
    for (QChar c : k.text)
        if (c.unicode() >= 0x80)
            k.ascii = false;
    if (k.ascii) {
        k.bytes = k.text.toLatin1();
        if (caseInsensitive)
            for (char& c : k.bytes)
                c = asciiLower(c);
    }
    return k;
}

bool textMatches(const ColumnStore::Text& t, const TextKey& key, bool caseInsensitive, bool partial, bool trimRight)
{
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (key.ascii && t.ascii) {
        const std::size_t n = trimRight && !partial ? trimmedRight(t.data, t.length) : t.length;
        const std::size_t k = std::size_t(key.bytes.size());
        if (partial ? n < k : n != k)
            return false;
        if (!caseInsensitive)
            return std::memcmp(t.data, key.bytes.constData(), k) == 0;
        const char* a = t.data;
        const char* b = key.bytes.constData();
        for (std::size_t i = 0; i < k; ++i)
            if (asciiLower(a[i]) != b[i])
                return false;
        return true;
    }
    // Other characters: compare as Qt does, with its case folding.
    const QString value = QString::fromUtf8(t.data, t.length);
    QStringView v = trimRight && !partial ? trimmedRight(value) : QStringView(value);
    return partial ? v.startsWith(key.text, cs) : v.compare(key.text, cs) == 0;
}

} // namespace

// values are the keys as given, converted the keys in their fields' types
// (texts compare as given).
bool SClientDataSet::Private::matches(int row, const KeyFields& keys, const QVariantList& values,
                                      const QVariantList& converted, LocateOptions options) const
{
    for (qsizetype i = 0; i < keys.size(); ++i) {
        TField* f = keys[i];
        const QVariant& key = values[qsizetype(i)];
        QVariant v;
        if (f->FieldKind() == TFieldKind::Calculated) {
            auto* self = const_cast<Private*>(this);
            ContextScope scope(self->contexts, self->contextForRow(row));
            v = f->Value();
        } else {
            v = rows.value(row, f->slot_);
        }
        if (!key.isValid() || key.isNull()) {
            if (v.isValid())
                return false;
            continue;
        }
        if (!v.isValid())
            return false;
        if (f->DataType() == FieldType::String) {
            const Qt::CaseSensitivity cs = options.testFlag(LocateOption::CaseInsensitive) ? Qt::CaseInsensitive
                                                                                           : Qt::CaseSensitive;
            const QString s = v.toString();
            const QString k = key.toString();
            if (options.testFlag(LocateOption::PartialKey)) {
                if (!s.startsWith(k, cs))
                    return false;
                continue;
            }
            const bool trim = f->FixedChar();   // blank padding never decides a match
            if ((trim ? trimmedRight(s) : QStringView(s)).compare(trim ? trimmedRight(k) : QStringView(k), cs) != 0)
                return false;
        } else if (v != converted[qsizetype(i)]) {
            return false;
        }
    }
    return true;
}

// The first stored row matching, -1 when none.
int SClientDataSet::Private::search(const KeyFields& keys, const QVariantList& keyValues,
                                    LocateOptions options)
{
    const bool caseInsensitive = options.testFlag(LocateOption::CaseInsensitive);
    const bool partial = options.testFlag(LocateOption::PartialKey);
    TField* only = keys.front();
    const QVariant& first = keyValues.front();
    const bool oneDataField = keys.size() == 1 && only->FieldKind() == TFieldKind::Data;
    const bool text = only->DataType() == FieldType::String;
    if (oneDataField && !caseInsensitive && !partial && keyIndex.active() && keyIndex.column() == only->slot_
        && first.isValid() && !first.isNull() && !(text && first.toString().isEmpty()))
        return keyIndex.find(rows, text ? first : only->converted(first));

    const int n = count();
    if (oneDataField && text && !first.isNull()) {
        // The incremental search's case: one text column, scanned as stored.
        const ColumnStore& col = rows.column(only->slot_);
        const bool trimRight = !partial && only->FixedChar();   // blank padding never decides a match
        const TextKey key = makeTextKey(first.toString(), caseInsensitive, trimRight);
        for (int r = 0; r < n; ++r) {
            const std::uint32_t p = rows.physical(r);
            if (!col.isNull(p) && textMatches(col.text(p), key, caseInsensitive, partial, trimRight))
                return r;
        }
        return -1;
    }
    // Each key in its field's type once, not again for every row.
    QVariantList converted = keyValues;
    for (qsizetype i = 0; i < keys.size(); ++i)
        if (keys[i]->DataType() != FieldType::String)
            converted[qsizetype(i)] = keys[i]->converted(keyValues[qsizetype(i)]);
    for (int r = 0; r < n; ++r)
        if (matches(r, keys, keyValues, converted, options))
            return r;
    return -1;
}

bool SClientDataSet::Locate(const QString& keyFields, const QVariantList& keyValues, LocateOptions options)
{
    d->noteRead();
    d->checkBrowseMode();
    KeyFields keys;
    const QStringView one = QStringView(keyFields).trimmed();
    if (!one.isEmpty() && !one.contains(QChar(u';')))   // the usual case: one field, no list to split
        keys.push_back(FieldByName(one.size() == keyFields.size() ? keyFields : one.toString()));
    else
        for (const QString& name : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            keys.push_back(FieldByName(name.trimmed()));
    if (keys.empty() || qsizetype(keys.size()) != keyValues.size())
        throw EDatabaseError(d->prefixed(QStringLiteral("Locate: %1 campos y %2 valores").arg(keys.size()).arg(keyValues.size())));
    const bool move = !options.testFlag(LocateOption::NoMove);
    d->fetchRest();
    if (move)
        d->fire(BeforeScroll);
    const int found = d->search(keys, keyValues, options);
    if (found < 0)
        return false;
    if (!move)
        return true;
    d->cur = found;
    d->bof = d->eof = false;
    d->moved();
    d->fire(AfterScroll);
    return true;
}

QString SClientDataSet::indexedField() const { return d->indexedField; }

void SClientDataSet::setIndexedField(const QString& name)
{
    d->indexedField = name;
    if (active())
        d->reindex();
}

void SClientDataSet::Private::reindex()
{
    const TField* f = indexedField.isEmpty() ? nullptr : q->FindField(indexedField);
    keyIndex.rebuild(rows, f && f->FieldKind() == TFieldKind::Data ? f->slot_ : -1);
}
