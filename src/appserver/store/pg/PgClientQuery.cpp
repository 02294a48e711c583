#include "PgClientQuery.h"
#include "CallDeadline.h"
#include "ClientFacingError.h"
#include "ClientQueryText.h"
#include "PacketReader.h"
#include "PgDatabase.h"
#include <QDeadlineTimer>
#include <algorithm>

namespace appserver::store::pg {

constexpr int kBatchRows = 256;
const QByteArray kCursor = QByteArrayLiteral("vemora_consulta");

// The rows of the open cursor, fetched a batch at a time as they are read.
class CursorReader final : public PgRowReader
{
public:
    CursorReader(PgDatabase& db, const QDeadlineTimer& deadline, int timeLimitMs)
        : PgRowReader(db), db_(db), deadline_(deadline), timeLimitMs_(timeLimitMs)
    {
        fetchBatch();
    }

    void bind(int, const QVariant&) override {}
    void reset() override {}
    // A part read in a later call has the time limit whole again.
    void renew(const QDeadlineTimer& deadline) { deadline_ = deadline; }

    bool step() override
    {
        // A short batch is the last one: 600 rows arrive as 256, 256 and 88, and the end is known
        // without another fetch. With 512 rows a third fetch brings none, and the comparison at
        // the end gives false.
        if (row_ + 1 >= batch_.rowCount()) {
            if (batch_.rowCount() < kBatchRows)
                return false;
            fetchBatch();
        }
        ++row_;
        return row_ < batch_.rowCount();
    }

private:
    const PgResult& described() const override { return batch_; }
    const PgResult& rows() const override { return batch_; }
    int row() const override { return row_; }

    void fetchBatch()
    {
        const qint64 left = deadline_.remainingTime();
        if (left == 0)
            throw AppServerError(clientQueryTimeText(timeLimitMs_));
        PgDb& c = db_.connection();
        // Again before each batch: the text may have changed it for the
        // statements after its own.
        c.setStatementTimeout(left);
        batch_ = c.fetchCursor(kCursor, kBatchRows, false);
        row_ = -1;
    }

    PgDatabase& db_;
    QDeadlineTimer deadline_;
    int timeLimitMs_;
    PgResult batch_{nullptr};
    int row_ = -1;
};

PgClientQuery::PgClientQuery(const QString& queryLoginUri, const QString& readRole, const QSet<int>& companies,
                             const ClientQueryLimits& limits)
    : uri_(queryLoginUri), role_(readRole), companies_(companies.cbegin(), companies.cend()), limits_(limits)
{
    std::sort(companies_.begin(), companies_.end());
}

PgClientQuery::~PgClientQuery() = default;

PgDatabase& PgClientQuery::connection()
{
    // One the server closed while it was idle would fail the call.
    if (db_ && !db_->isAlive())
        db_.reset();
    if (!db_)
        db_ = std::make_unique<PgDatabase>(uri_);
    return *db_;
}

// What a failure of PostgreSQL means for the client, the transaction ended
// first: its time limit, a refusal, or a text without the store's internals.
template <typename Work>
auto PgClientQuery::guarded(Work&& work)
{
    try {
        return work();
    } catch (const PgError& e) {
        endTransaction();
        if (e.isCancelled())
            throw AppServerError(clientQueryTimeText(limits_.timeLimitMs));
        if (e.isReadOnlyViolation())
            throw AppServerError(clientQueryRefusal(QStringLiteral("solo se admiten consultas de lectura (SELECT).")));
        // PostgreSQL's own texts (names, values, hints) go to the log only.
        if (e.isPermissionDenied())
            throwClientFacing(e, clientQueryRefusal(QStringLiteral("lee algo que no le está permitido.")));
        if (e.holdsInternals() && e.sqlState().startsWith(QLatin1String("42")))   // a name or the syntax
            throwClientFacing(e, clientQueryInvalidText());
        if (e.holdsInternals())
            throwClientFacing(e);
        throw;
    } catch (...) {
        endTransaction();
        throw;
    }
}

DataPacket PgClientQuery::fetch(const ProviderDef& provider, const QString& text, int maxRows)
{
    checkClientQueryText(text, limits_.maxTextBytes);
    return guarded([&] {
        const std::unique_ptr<CursorReader> cursor = declare(text);
        DataPacket p = PacketReader(*db_, provider).read(*cursor, maxRows, limits_.maxResultBytes);
        endTransaction();
        return p;
    });
}

// The text's cursor, declared in the read-only transaction, its first batch
// read within the time limit.
std::unique_ptr<CursorReader> PgClientQuery::declare(const QString& text)
{
    // No longer than what is left of the call's own time, its waits counted.
    const int limitMs = int(std::max<qint64>(1, CallDeadline::remainingMs(limits_.timeLimitMs)));
    const QDeadlineTimer deadline(limitMs);
    PgDb& c = connection().connection();
    c.beginReadOnlyAs(role_, companies_, limitMs);
    // Sent without parameters but as a prepared statement all the same, so
    // the text is one statement: nothing can follow it outside the cursor.
    c.exec(QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR ").arg(QLatin1String(kCursor)) + text);
    auto cursor = std::make_unique<CursorReader>(*db_, deadline, limits_.timeLimitMs);
    if (!c.inTransaction())
        throw AppServerError(clientQueryRefusal(QStringLiteral("no puede terminar su transacción.")));
    return cursor;
}

// A result read in parts: its transaction and its cursor stay open on the
// connection between the calls, and no more than one batch of its rows is
// held at a time; each part is read within the time limit of its own call.
class PgClientQuery::Cursor final : public FetchCursor
{
public:
    Cursor(PgClientQuery& owner, const ProviderDef& provider, const QString& text, int maxRows)
        : owner_(owner),
          reader_(owner.declare(text)),
          page_(*owner.db_, provider, *reader_, maxRows, owner.limits_.maxResultBytes)
    {}
    ~Cursor() override { owner_.endTransaction(); }

    DataPacket next(int rows) override
    {
        return owner_.guarded([&] {
            reader_->renew(QDeadlineTimer(std::max<qint64>(1, CallDeadline::remainingMs(owner_.limits_.timeLimitMs))));
            return page_.next(rows);
        });
    }
    bool done() const override { return page_.done(); }

private:
    PgClientQuery& owner_;
    std::unique_ptr<CursorReader> reader_;
    PageReader page_;
};

std::unique_ptr<FetchCursor> PgClientQuery::open(const ProviderDef& provider, const QString& text, int maxRows)
{
    checkClientQueryText(text, limits_.maxTextBytes);
    return guarded(
        [&]() -> std::unique_ptr<FetchCursor> { return std::make_unique<Cursor>(*this, provider, text, maxRows); });
}

void PgClientQuery::endTransaction()
{
    // No connection was opened, so there is nothing to end.
    if (!db_)
        return;
    try {
        db_->connection().endReadOnly();
    } catch (const std::exception&) {
        // A connection that cannot be reset is opened anew on the next call.
        db_.reset();
    }
}

}   // namespace appserver::store::pg
