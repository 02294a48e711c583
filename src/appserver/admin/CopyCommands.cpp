// copy, backup and restore: a store's data into another store, or into an
// SQLite file that can be restored to either kind.
#include "AdminCommands.h"
#include "AdminStore.h"
#include "SqliteDb.h"
#include "StoreCopy.h"
#include "StoreUri.h"
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace appserver::admin {

namespace {

void printCopied(const CopiedTable& t)
{
    standardOutput() << QStringLiteral("%1: %2 fila(s)\n").arg(t.table).arg(t.rows) << Qt::flush;
}

// The backup goes to a file of its own, made here, empty and readable by its
// owner only: never over one that is there, nor through a link put in its
// place; it is taken away again when the backup fails half way.
QString newFile(const Options& o, const QString& option)
{
    const QString file = o.required(option);
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0 && errno == EEXIST)
        throw InputError(
            QStringLiteral("El archivo %1 ya existe; la copia de seguridad va a un archivo nuevo.").arg(file));
    if (fd < 0)
        throw InputError(QStringLiteral("No se pudo crear el archivo %1: %2")
                             .arg(file, QString::fromLocal8Bit(std::strerror(errno))));
    ::fchmod(fd, S_IRUSR | S_IWUSR);   // whatever the umask took
    ::close(fd);
    return file;
}

template <typename Write>
void writeNewFile(const QString& file, Write&& write)
{
    try {
        write();
    } catch (...) {
        for (const QString& suffix :
             {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
            QFile::remove(file + suffix);
        throw;
    }
}

int copyInto(const StoreUri& from, const StoreUri& to)
{
    const auto source = from.openExisting();
    const auto target = to.open();
    refusedAsInput([&] { copyStore(*source, *target, printCopied); });
    standardOutput() << QStringLiteral("Copiado %1 en %2.\n").arg(from.shown(), to.shown()) << Qt::flush;
    return 0;
}

}   // namespace

const OptionSet kCopyOptions{{"from", "to"}, {}};
const OptionSet kBackupOptions{{"store", "out"}, {}};
const OptionSet kRestoreOptions{{"from", "store"}, {}};

int copyStores(const Options& o)
{
    const StoreUri from(o.required("from")), to(o.required("to"));
    if (from.text() == to.text())
        throw UsageError(QStringLiteral("--from y --to son el mismo almacén."));
    return copyInto(from, to);
}

// SQLite: the file as SQLite's online backup copies it, while the daemon
// serves. PostgreSQL: the data copied into a new SQLite store, from one
// snapshot, so that a backup of either kind restores to either.
int backupStore(const Options& o)
{
    const StoreUri store(o.required("store"));
    const auto db = store.openExisting();
    const QString file = newFile(o, "out");
    writeNewFile(file, [&] {
        if (auto* lite = dynamic_cast<store::SqliteDb*>(db.get())) {
            lite->backupTo(file);
        } else {
            store::SqliteDb copy(file, store::SqliteDb::Mode::ReadWrite);
            refusedAsInput([&] { copyStore(*db, copy, printCopied); });
        }
    });
    standardOutput() << QStringLiteral("Copia de seguridad de %1 en %2.\n").arg(store.shown(), file) << Qt::flush;
    return 0;
}

// A backup is an SQLite store: restoring is copying it into a new, empty
// store of either kind.
int restoreStore(const Options& o)
{
    const QString file = o.required("from");
    if (!QFileInfo(file).isFile())
        throw InputError(QStringLiteral("La copia de seguridad %1 no existe.").arg(file));
    return copyInto(StoreUri(QStringLiteral("sqlite:") + file), StoreUri(o.required("store")));
}

}   // namespace appserver::admin
