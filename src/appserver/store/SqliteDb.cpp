#include "SqliteDb.h"
#include "ValueKind.h"
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <cstring>
#include <map>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace appserver::store {

namespace {
constexpr int kBusyTimeoutMs = 5000;
constexpr int kScratchChars = 4096;   // texts a statement encodes in a buffer of its own

QString errorText(sqlite3* db)
{
    return QStringLiteral("Error de la base de datos: %1").arg(QString::fromUtf8(sqlite3_errmsg(db)));
}

QString fromUtf8(const unsigned char* text, int bytes)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text), bytes);
}

// A store holds password hashes, so a new one is readable by its owner only,
// whatever the umask: the file is made here, 0600 from the first moment,
// before SQLite opens it. SQLite gives the -wal, -shm and -journal files the
// main file's permissions, so they follow. An existing file keeps its mode.
void createPrivateFile(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return;   // there already, or not possible: SQLite's open says why
    ::fchmod(fd, S_IRUSR | S_IWUSR);   // the umask may have taken the owner's bits
    ::close(fd);
}
// Writers of one file in this process take turns here, woken as soon as the
// one before is done, instead of polling SQLite's lock with the busy
// handler's growing sleeps (which made the slowest of many writers wait
// ten times the others). Writers of other processes still meet at the
// file's own lock.
std::shared_ptr<std::timed_mutex> writerTurns(const QString& file)
{
    static std::mutex guard;
    static std::map<QString, std::weak_ptr<std::timed_mutex>> turns;
    const QString key = QFileInfo(file).canonicalFilePath();
    if (key.isEmpty())
        return nullptr;
    std::lock_guard lock(guard);
    std::shared_ptr<std::timed_mutex> t = turns[key].lock();
    if (!t) {
        // Files no connection holds any more give their places back.
        std::erase_if(turns, [](const auto& entry) { return entry.second.expired(); });
        t = std::make_shared<std::timed_mutex>();
        turns[key] = t;
    }
    return t;
}
}   // namespace

SqliteError::SqliteError(const QString& message, int extendedCode, bool internals)
    : StoreError(message, internals), code_(extendedCode)
{}

SqliteError::~SqliteError() = default;

bool SqliteError::isUniqueViolation() const
{
    return code_ == SQLITE_CONSTRAINT_PRIMARYKEY || code_ == SQLITE_CONSTRAINT_UNIQUE;
}

bool SqliteError::isInterrupt() const { return (code_ & 0xff) == SQLITE_INTERRUPT; }

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql) : db_(db)
{
    const QByteArray utf8 = sql.toUtf8();
    // SQLite compiles only up to a NUL: the rest would go unchecked and unrun.
    if (utf8.contains('\0'))
        throw SqliteError(QStringLiteral("SQLite no admite el carácter NUL en una sentencia."), SQLITE_MISUSE);
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &stmt_, &tail) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        fail();
    }
    if (tail)
        tail_ = QString::fromUtf8(tail, int(utf8.constData() + utf8.size() - tail));
    if (!stmt_)   // blank text or only a comment
        throw SqliteError(QStringLiteral("La consulta está vacía."), SQLITE_MISUSE);
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

void SqliteStatement::fail() const { throw SqliteError(errorText(db_), sqlite3_extended_errcode(db_), true); }

bool SqliteStatement::isReadOnly() const { return sqlite3_stmt_readonly(stmt_) != 0; }

void SqliteStatement::bind(int index, const QVariant& v)
{
    int rc;
    if (v.isNull()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else {
        const ValueKind k = valueKind(v);
        if (isStoredAsInteger(k)) {
            rc = sqlite3_bind_int64(stmt_, index, v.toLongLong());
        } else if (k == ValueKind::Real) {
            rc = sqlite3_bind_double(stmt_, index, v.toDouble());
        } else if (k == ValueKind::Bytes) {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(stmt_, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        } else {
            // Kept whole here, but cut at the NUL by every C-string reader
            // of the value later (and by PostgreSQL): one store, one meaning.
            // A short text is encoded into the statement's own buffer: no
            // allocation a value; a long one is not kept there after.
            const QString text = v.toString();
            QByteArray long_;
            const char* data = nullptr;
            std::size_t bytes = 0;
            if (text.size() <= kScratchChars) {
                utf8_.resize(std::size_t(text.size()) * 3);
                QStringEncoder toUtf8(QStringEncoder::Utf8);
                data = utf8_.data();
                bytes = std::size_t(toUtf8.appendToBuffer(utf8_.data(), text) - data);
            } else {
                long_ = text.toUtf8();
                data = long_.constData();
                bytes = std::size_t(long_.size());
            }
            if (bytes == 0)
                data = "";   // an empty text, never a null pointer (which SQLite binds as NULL)
            if (std::memchr(data, '\0', bytes))
                throw SqliteError(QStringLiteral("SQLite no admite el carácter NUL en un texto."), SQLITE_MISUSE);
            rc = sqlite3_bind_text(stmt_, index, data, int(bytes), SQLITE_TRANSIENT);
        }
    }
    if (rc != SQLITE_OK)
        fail();
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const int code = sqlite3_extended_errcode(db_);
    const QString text = errorText(db_);
    sqlite3_reset(stmt_);
    throw SqliteError(text, code, true);
}

void SqliteStatement::reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int SqliteStatement::columnCount() const { return sqlite3_column_count(stmt_); }

QString SqliteStatement::columnName(int col) const { return QString::fromUtf8(sqlite3_column_name(stmt_, col)); }

QString SqliteStatement::declaredType(int col) const { return QString::fromUtf8(sqlite3_column_decltype(stmt_, col)); }

QString SqliteStatement::originTable(int col) const { return QString::fromUtf8(sqlite3_column_table_name(stmt_, col)); }

QString SqliteStatement::originColumn(int col) const
{
    return QString::fromUtf8(sqlite3_column_origin_name(stmt_, col));
}

bool SqliteStatement::isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

QVariant SqliteStatement::value(int col, FieldType type) const
{
    if (sqlite3_column_type(stmt_, col) == SQLITE_NULL)
        return QVariant();
    switch (type) {
    case FieldType::Int16:
    case FieldType::Int32: return QVariant(qint32(sqlite3_column_int(stmt_, col)));
    case FieldType::Float:
    case FieldType::DateTime: return QVariant(sqlite3_column_double(stmt_, col));
    case FieldType::Blob: {
        const void* p = sqlite3_column_blob(stmt_, col);
        return QVariant(QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(stmt_, col)));
    }
    case FieldType::String: break;
    }
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    return QVariant(fromUtf8(t, sqlite3_column_bytes(stmt_, col)));
}

// The statement's own bytes go into the column: no QString, no QVariant.
void SqliteStatement::appendTo(int col, FieldType type, ColumnStore& out) const
{
    if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) {
        out.appendNull();
        return;
    }
    switch (type) {
    case FieldType::Int16:
    case FieldType::Int32: out.appendInt(qint32(sqlite3_column_int(stmt_, col))); return;
    case FieldType::Float:
    case FieldType::DateTime: out.appendDouble(sqlite3_column_double(stmt_, col)); return;
    case FieldType::Blob: {
        const void* p = sqlite3_column_blob(stmt_, col);
        out.appendBlob(static_cast<const char*>(p), std::size_t(sqlite3_column_bytes(stmt_, col)));
        return;
    }
    case FieldType::String: {
        const unsigned char* t = sqlite3_column_text(stmt_, col);
        out.appendUtf8(reinterpret_cast<const char*>(t), std::size_t(sqlite3_column_bytes(stmt_, col)));
        return;
    }
    }
}

QVariant SqliteStatement::naturalValue(int col) const
{
    switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_NULL: return QVariant();
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(stmt_, col)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt_, col));
    case SQLITE_BLOB: return value(col, FieldType::Blob);
    default: return value(col, FieldType::String);
    }
}

SqliteDb::SqliteDb(const QString& file, Mode mode) : file_(file)
{
    // SQLite is left no file to create: its own would follow the umask.
    if (mode == Mode::ReadWrite)
        createPrivateFile(QFile::encodeName(file));
    const int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const QString text = QStringLiteral("No se pudo abrir la base de datos %1: %2")
                                 .arg(file, QString::fromUtf8(sqlite3_errmsg(db_)));
        const int code = sqlite3_extended_errcode(db_);
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(text, code, true);
    }
    sqlite3_extended_result_codes(db_, 1);
    // Several processes (host, daemon, admin commands) may share one file.
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Extensions would run code from a path; nothing here needs them.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
}

void SqliteDb::restrictToOwner(const QString& file)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QByteArray path = QFile::encodeName(file + QLatin1String(suffix));
        struct stat st;
        if (::stat(path.constData(), &st) != 0)
            continue;   // not there
        if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(path.constData(), st.st_mode & 0700) != 0)
            throw SqliteError(QStringLiteral("No se pudo dejar %1 legible solo por su dueño.").arg(file), SQLITE_PERM);
    }
}

SqliteDb::~SqliteDb()
{
    releaseWriterTurn();
    statements_.clear();
    sqlite3_close(db_);
}

void SqliteDb::exec(const QString& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString text = QStringLiteral("Error de la base de datos: %1").arg(QString::fromUtf8(err));
        sqlite3_free(err);
        throw SqliteError(text, sqlite3_extended_errcode(db_), true);
    }
}

Statement& SqliteDb::cached(const QString& sql)
{
    auto it = statements_.find(sql);
    if (it == statements_.end())
        it = statements_.insert(sql, std::make_shared<SqliteStatement>(db_, sql));
    SqliteStatement& s = **it;
    s.reset();
    return s;
}

int SqliteDb::changes() const { return sqlite3_changes(db_); }

const TableInfo* SqliteDb::tableInfo(const QString& table)
{
    const QString key = table.toUpper();
    if (auto it = tables_.constFind(key); it != tables_.constEnd())
        return it->get();
    Statement& s = cached(QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)"));
    s.bind(1, table);
    auto info = std::make_shared<TableInfo>();
    info->name = key;
    while (s.step()) {
        TableColumn c;
        c.name = s.value(0, FieldType::String).toString();
        c.declaredType = s.value(1, FieldType::String).toString();
        c.notNull = s.value(2, FieldType::Int32).toInt() != 0;
        c.keyOrdinal = s.value(3, FieldType::Int32).toInt();
        info->columns.push_back(c);
    }
    s.reset();
    if (info->columns.empty())
        return nullptr;
    tables_.insert(key, info);
    return info.get();
}

void SqliteDb::forgetSchema()
{
    schemaForgotten();
    tables_.clear();
    statements_.clear();
}

// WAL lets sessions read while another one writes; it is set outside a
// transaction.
void SqliteDb::prepareSchemaChange() { exec(QStringLiteral("PRAGMA journal_mode=WAL")); }

void SqliteDb::begin()
{
    // Bounded as the busy handler is: a thread that holds a transaction on
    // another connection of the file goes on to SQLite's lock, not forever.
    if (!writers_)
        writers_ = writerTurns(file_);
    if (writers_ && !holdsWriterTurn_)
        holdsWriterTurn_ = writers_->try_lock_for(std::chrono::milliseconds(kBusyTimeoutMs));
    // IMMEDIATE takes the write lock at once, so two writers wait for each
    // other instead of failing half-way.
    try {
        cached(QStringLiteral("BEGIN IMMEDIATE")).step();
    } catch (const SqliteError& e) {
        releaseWriterTurn();
        if ((e.extendedCode() & 0xff) == SQLITE_BUSY)
            throw AppServerError(writersBusyText());
        throw;
    } catch (...) {
        releaseWriterTurn();
        throw;
    }
}

void SqliteDb::commit()
{
    cached(QStringLiteral("COMMIT")).step();
    releaseWriterTurn();
}

void SqliteDb::rollback()
{
    if (!sqlite3_get_autocommit(db_))
        cached(QStringLiteral("ROLLBACK")).step();
    releaseWriterTurn();
}

// A deferred transaction reads one snapshot of the WAL from its first
// statement on, and holds back no writer.
void SqliteDb::beginSnapshot() { exec(QStringLiteral("BEGIN")); }

void SqliteDb::backupTo(const QString& file)
{
    SqliteDb target(file, Mode::ReadWrite);
    sqlite3_backup* backup = sqlite3_backup_init(target.db_, "main", db_, "main");
    if (!backup)
        throw SqliteError(errorText(target.db_), sqlite3_extended_errcode(target.db_), true);
    // All of it in one step: one read of the source, which writers of the
    // WAL do not disturb, so it is never begun again.
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw SqliteError(QStringLiteral("No se pudo copiar la base de datos %1 en %2: %3")
                              .arg(file_, file, QString::fromUtf8(sqlite3_errstr(rc))),
                          rc, true);
}

void SqliteDb::releaseWriterTurn()
{
    if (holdsWriterTurn_) {
        writers_->unlock();
        holdsWriterTurn_ = false;
    }
}

// A call that failed half way may leave a statement stepping or a
// transaction open; either would pin the next call of this connection to an
// old view of the store.
bool SqliteDb::recover()
{
    for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s; s = sqlite3_next_stmt(db_, s))
        if (sqlite3_stmt_busy(s))
            sqlite3_reset(s);
    try {
        rollback();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

qint64 SqliteStatement::packetBytes(int col) const
{
    switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_TEXT: return 2 * qint64(sqlite3_column_bytes(stmt_, col));
    case SQLITE_BLOB: return sqlite3_column_bytes(stmt_, col);
    default: return 0;
    }
}

}   // namespace appserver::store
