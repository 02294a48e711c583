#include "ClientQueryConnection.h"
#include "CallDeadline.h"
#include "ClientFacingError.h"
#include "ClientQueryProgram.h"
#include "ClientQueryText.h"
#include "PacketReader.h"
#include "PasswordHash.h"
#include "QueryWatchdog.h"
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <sqlite3.h>
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace appserver {

using store::SqliteDb;
using store::Statement;

struct ClientQueryConnection::Guard
{
    QSet<QString> tables;   // upper case
    QString refusal;
    QByteArray source;   // the schema name under which the views read the file
    int sourceIndex = -1;   // its number among the connection's databases
    bool ownStatement = false;   // the guard's own look at the schema, not the client's text
    ClientQueryLimits limits;
    QDeadlineTimer deadline;
    struct Trim
    {
        Guard* guard;
        int sides;   // 1 left, 2 right, 3 both
        const char* name;
    } trims[3] = {{this, 3, "trim"}, {this, 1, "ltrim"}, {this, 2, "rtrim"}};
};

namespace {

QString refused(const QString& why) { return clientQueryRefusal(why); }

bool isForbiddenFunction(const char* name)
{
    // json_patch merges two objects by comparing every key of one with
    // every key of the other: one call over two large objects runs for many
    // seconds, and nothing of the module speaks JSON.
    static const char* const names[] = {"load_extension", "readfile",       "writefile",
                                        "edit",           "fts3_tokenizer", "json_patch"};
    for (const char* n : names)
        if (sqlite3_stricmp(name, n) == 0)
            return true;
    return false;
}

int authorize(void* user, int action, const char* a, const char* b, const char* dbName, const char*)
{
    auto* g = static_cast<ClientQueryConnection::Guard*>(user);
    if (g->ownStatement)
        return SQLITE_OK;
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    case SQLITE_FUNCTION:
        if (b && isForbiddenFunction(b)) {
            g->refusal = QStringLiteral("la función %1 no está permitida.").arg(QString::fromUtf8(b));
            return SQLITE_DENY;
        }
        return SQLITE_OK;
    case SQLITE_READ: {
        const QString table = QString::fromUtf8(a).toUpper();
        // The temporary views themselves, or a table read from inside one of
        // them through the schema name only the views know. Reads of "main"
        // are refused even from a "view": a common table expression is
        // reported as one, and would bypass the company filter.
        if (g->tables.contains(table) && dbName && (sqlite3_stricmp(dbName, "temp") == 0 || g->source == dbName))
            return SQLITE_OK;
        // A read of no column at all (COUNT(*) of a table) names the schema
        // as the text spells it, none when it spells none; without a name
        // the temporary view shadows the table, so it counts the granted
        // companies' rows only. "main" stays refused.
        if (g->tables.contains(table) && b && *b == '\0' && !dbName)
            return SQLITE_OK;
        g->refusal = QStringLiteral("la tabla %1 no está disponible para consultas.").arg(QString::fromUtf8(a));
        return SQLITE_DENY;
    }
    default: g->refusal = QStringLiteral("solo se admiten consultas de lectura (SELECT)."); return SQLITE_DENY;
    }
}

// Called by SQLite every thousand instructions of a running statement;
// a non-zero answer interrupts it. The watchdog does the same from outside
// for an instruction that runs long by itself.
int pastDeadline(void* user) { return static_cast<ClientQueryConnection::Guard*>(user)->deadline.hasExpired() ? 1 : 0; }

// trim, ltrim and rtrim with a set of characters compare each character of
// the value with each one of the set, in one call: over a value and a set of
// the largest sizes that is many seconds that no interrupt can stop. The
// same comparison as SQLite's own, refused past what runs in a fraction of a
// second; the sets anyone writes (blanks, zeros, punctuation) are far below.
constexpr qint64 kMaxTrimComparisons = 20 * 1000 * 1000;

void boundedTrim(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const auto* kind = static_cast<const ClientQueryConnection::Guard::Trim*>(sqlite3_user_data(ctx));
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    const unsigned char* in = sqlite3_value_text(argv[0]);
    const unsigned char* set = sqlite3_value_text(argv[1]);
    if (!in || !set)
        return;
    qint64 n = sqlite3_value_bytes(argv[0]);
    // The set's characters as SQLite splits them: a lead byte and the
    // continuation bytes after it, up to the first NUL.
    std::vector<std::pair<const unsigned char*, qint64>> chars;
    for (const unsigned char* z = set; *z;) {
        const unsigned char* start = z;
        if (*z++ >= 0xc0)
            while ((*z & 0xc0) == 0x80)
                ++z;
        chars.emplace_back(start, z - start);
    }
    if (n * qint64(chars.size()) > kMaxTrimComparisons) {
        kind->guard->refusal = QStringLiteral("%1 con %2 caracteres que quitar de un texto de %3 bytes pasa de lo que "
                                              "se admite.")
                                   .arg(QString::fromLatin1(kind->name))
                                   .arg(chars.size())
                                   .arg(n);
        sqlite3_result_error(ctx, kind->name, -1);
        return;
    }
    // The length of the first character of the set that the text starts
    // with (atEnd: ends with); 0 when none.
    const auto found = [&](const unsigned char* from, qint64 avail, bool atEnd) -> qint64 {
        for (const auto& [c, len] : chars)
            if (len <= avail && std::memcmp(atEnd ? from + avail - len : from, c, size_t(len)) == 0)
                return len;
        return 0;
    };
    if (kind->sides & 1)
        for (qint64 len; n > 0 && (len = found(in, n, false)) > 0; in += len, n -= len) {}
    if (kind->sides & 2)
        for (qint64 len; n > 0 && (len = found(in, n, true)) > 0; n -= len) {}
    sqlite3_result_text64(ctx, reinterpret_cast<const char*>(in), sqlite3_uint64(n), SQLITE_TRANSIENT, SQLITE_UTF8);
}

bool onlySeparators(const QString& tail)
{
    for (QChar c : tail)
        if (!c.isSpace() && c != QLatin1Char(';'))
            return false;
    return true;
}

// The primary-key columns of a table, in key order, as an ORDER BY list.
QString keyOrder(SqliteDb& db, const QString& table)
{
    const store::TableInfo* info = db.tableInfo(table);
    if (!info)
        throw AppServerError(QStringLiteral("La tabla %1 no existe.").arg(table));
    std::vector<const store::TableColumn*> key;
    for (const store::TableColumn& c : info->columns)
        if (c.keyOrdinal > 0)
            key.push_back(&c);
    std::sort(key.begin(), key.end(), [](auto* a, auto* b) { return a->keyOrdinal < b->keyOrdinal; });
    QStringList names;
    for (const store::TableColumn* c : key)
        names << QLatin1Char('"') + c->name + QLatin1Char('"');
    return names.join(QStringLiteral(", "));
}

}   // namespace

ClientQueryConnection::ClientQueryConnection(const QString& file, const QStringList& tables, const QSet<int>& companies,
                                             int timeLimitMs)
    : ClientQueryConnection(file, tables, companies, [timeLimitMs] {
          ClientQueryLimits l;
          l.timeLimitMs = timeLimitMs;
          return l;
      }())
{}

ClientQueryConnection::ClientQueryConnection(const QString& file, const QStringList& tables, const QSet<int>& companies,
                                             const ClientQueryLimits& limits)
    : db_(std::make_unique<SqliteDb>(file, SqliteDb::Mode::ReadOnly)), guard_(std::make_unique<Guard>())
{
    guard_->limits = limits;
    QStringList codes;
    for (int c : companies)
        codes << QString::number(c);
    std::sort(codes.begin(), codes.end());
    // Company codes are integers, so the list can be written into the text.
    const QString filter = codes.isEmpty() ? QStringLiteral("1 = 0")
                                           : QStringLiteral("COD_EMPR IN (%1)").arg(codes.join(QLatin1Char(',')));
    // The keys are read first: once a view shadows a table, its name means
    // the view. The column descriptions stay cached for reading packets.
    QStringList keys;
    for (const QString& t : tables)
        keys << keyOrder(*db_, t);
    // The views read the file again under a random schema name (read only,
    // like the connection), which no client text can spell.
    guard_->source = "vsrc_" + randomToken(16).toLatin1();
    const QString source = QString::fromLatin1(guard_->source);
    db_->run(QStringLiteral("ATTACH DATABASE ? AS %1").arg(source), {file});
    for (int i = 0; i < tables.size(); ++i) {
        const QString name = tables[i].toUpper();
        guard_->tables.insert(name);
        // Ordered by the key, so that a query without its own ORDER BY lists
        // the rows in key order, not in the order they were written.
        db_->exec(
            QStringLiteral("CREATE TEMP VIEW \"%1\" AS SELECT * FROM %4.\"%1\" WHERE %2%3")
                .arg(name, filter, keys[i].isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + keys[i], source));
    }
    guard_->sourceIndex = databaseIndex(db_->handle(), guard_->source);
    sqlite3_set_authorizer(db_->handle(), authorize, guard_.get());
    // SQLite's own bounds, for what no clock can stop: a built function
    // (printf, zeroblob, replace) would otherwise take up to a gigabyte per
    // value, and one call over two such values may run for minutes.
    sqlite3* h = db_->handle();
    sqlite3_limit(h, SQLITE_LIMIT_LENGTH, limits.maxValueBytes);
    sqlite3_limit(h, SQLITE_LIMIT_SQL_LENGTH, limits.maxTextBytes);
    sqlite3_limit(h, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, limits.maxLikePatternBytes);
    sqlite3_limit(h, SQLITE_LIMIT_COMPOUND_SELECT, limits.maxCompoundSelects);
    sqlite3_limit(h, SQLITE_LIMIT_EXPR_DEPTH, limits.maxExpressionDepth);
    sqlite3_limit(h, SQLITE_LIMIT_FUNCTION_ARG, limits.maxFunctionArgs);
    sqlite3_limit(h, SQLITE_LIMIT_COLUMN, limits.maxColumns);
    sqlite3_limit(h, SQLITE_LIMIT_VDBE_OP, limits.maxProgramSteps);
    for (Guard::Trim& t : guard_->trims)
        sqlite3_create_function_v2(h, t.name, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, &t, boundedTrim,
                                   nullptr, nullptr, nullptr);
    sqlite3_progress_handler(h, 1000, pastDeadline, guard_.get());
}

ClientQueryConnection::~ClientQueryConnection() = default;

std::unique_ptr<store::SqliteStatement> ClientQueryConnection::prepare(const QString& text)
{
    checkClientQueryText(text, guard_->limits.maxTextBytes);
    guard_->refusal.clear();
    std::unique_ptr<store::SqliteStatement> s;
    try {
        s = std::make_unique<store::SqliteStatement>(db_->handle(), text);
    } catch (const store::SqliteError&) {
        if (!guard_->refusal.isEmpty())
            throw AppServerError(refused(guard_->refusal));
        throw;
    }
    if (!onlySeparators(s->tail()))
        throw AppServerError(refused(QStringLiteral("solo se admite una sentencia.")));
    if (!s->isReadOnly())
        throw AppServerError(refused(QStringLiteral("solo se admiten consultas de lectura (SELECT).")));
    checkProgram(text);
    return s;
}

// The authorizer is told about the columns a statement reads, and SQLite
// leaves some out (a NATURAL or USING FULL JOIN names none). So the program
// itself is read as well: every table it opens must be one of the allowed
// tables (or an index of one) in the schema the views read, and nothing
// may be a virtual table. That schema's name is never shown to the client,
// and the catalogue that would show it (temp.sqlite_schema) is no allowed
// table, so a cursor there is one a view opened.
void ClientQueryConnection::checkProgram(const QString& text)
{
    sqlite3* h = db_->handle();
    ProgramReads reads;
    try {
        reads = programReads(h, text);
    } catch (const store::SqliteError&) {
        if (!guard_->refusal.isEmpty())
            throw AppServerError(refused(guard_->refusal));
        throw AppServerError(refused(QStringLiteral("no se pudo comprobar qué tablas lee.")));
    }
    if (reads.virtualTable)
        throw AppServerError(refused(QStringLiteral("las tablas virtuales (pragma_*, json_each, dbstat) no están "
                                                    "disponibles para consultas.")));
    // Read now, not once: a schema change elsewhere may move the root pages.
    QHash<int, QString> tables;
    {
        guard_->ownStatement = true;
        const auto restore = qScopeGuard([this] { guard_->ownStatement = false; });
        tables = tablesByRootPage(h, guard_->source);
    }
    for (const ProgramReads::Cursor& c : reads.cursors) {
        const QString table = c.rootPage != 1   ? tables.value(c.rootPage)
                              : c.database == 1 ? QStringLiteral("sqlite_temp_master")
                                                : QStringLiteral("sqlite_master");
        if (c.writes)
            throw AppServerError(refused(QStringLiteral("solo se admiten consultas de lectura (SELECT).")));
        if (c.database != guard_->sourceIndex || c.rootFromRegister || !guard_->tables.contains(table))
            throw AppServerError(
                refused(table.isEmpty() ? QStringLiteral("la consulta lee datos que no están disponibles.")
                                        : QStringLiteral("la tabla %1 no está disponible para consultas.").arg(table)));
    }
}

// What a failure of the library means for the client: its refusal, its
// time or size limit, or the store's own error.
[[noreturn]] void ClientQueryConnection::fail(const store::SqliteError& e) const
{
    const ClientQueryLimits& l = guard_->limits;
    if (!guard_->refusal.isEmpty())
        throw AppServerError(refused(guard_->refusal));
    switch (e.extendedCode() & 0xff) {
    case SQLITE_INTERRUPT: throw AppServerError(clientQueryTimeText(l.timeLimitMs));
    case SQLITE_TOOBIG:
        throw AppServerError(QStringLiteral("La consulta forma un valor de más de %1 bytes; restrinja la búsqueda.")
                                 .arg(l.maxValueBytes));
    case SQLITE_NOMEM: throw std::bad_alloc();
    case SQLITE_ERROR:
        if (e.holdsInternals())
            throwClientFacing(e, clientQueryInvalidText());
        throw e;
    default:
        if (e.holdsInternals())
            throwClientFacing(e);
        throw e;
    }
}

// Runs part of a query within the time limit, which every call has whole.
template <typename Work>
auto ClientQueryConnection::timed(Work&& work)
{
    const ClientQueryLimits& l = guard_->limits;
    // Compiling may read the schema, which runs statements of its own: the
    // clock starts before it.
    // No longer than what is left of the call's own time, its waits counted.
    const qint64 limitMs = CallDeadline::remainingMs(l.timeLimitMs);
    guard_->deadline.setRemainingTime(limitMs);
    guard_->refusal.clear();
    const QueryWatchdog::Watch watch(QueryWatchdog::instance(), db_->handle(),
                                     QueryWatchdog::Clock::now() + std::chrono::milliseconds(limitMs));
    try {
        return work();
    } catch (const store::SqliteError& e) {
        fail(e);
    }
}

DataPacket ClientQueryConnection::fetch(const ProviderDef& provider, const QString& text, int maxRows)
{
    return timed([&] {
        std::unique_ptr<store::SqliteStatement> st = prepare(text);
        // The columns are described from this connection's own catalogue,
        // read before the views shadowed the tables.
        return PacketReader(*db_, provider).read(*st, maxRows, guard_->limits.maxResultBytes);
    });
}

// The statement stays open on this connection between the parts; each part
// is read within the time limit of its own call.
class ClientQueryConnection::Cursor final : public FetchCursor
{
public:
    Cursor(ClientQueryConnection& owner, std::unique_ptr<store::SqliteStatement> st, const ProviderDef& provider,
           int maxRows)
        : owner_(owner),
          st_(std::move(st)),
          reader_(*owner.db_, provider, *st_, maxRows, owner.guard_->limits.maxResultBytes)
    {}
    DataPacket next(int rows) override
    {
        return owner_.timed([&] { return reader_.next(rows); });
    }
    bool done() const override { return reader_.done(); }

private:
    ClientQueryConnection& owner_;
    std::unique_ptr<store::SqliteStatement> st_;
    PageReader reader_;
};

std::unique_ptr<FetchCursor> ClientQueryConnection::open(const ProviderDef& provider, const QString& text, int maxRows)
{
    return timed([&]() -> std::unique_ptr<FetchCursor> {
        return std::make_unique<Cursor>(*this, prepare(text), provider, maxRows);
    });
}

}   // namespace appserver
