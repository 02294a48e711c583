#include "DemoStore.h"
#include "Exceptions.h"
#include "PasswordHash.h"
#include "StoreAdmin.h"
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace appserver {

namespace {

const mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
// The file holds one short line; anything much longer is not a password.
const qint64 kMaxPasswordFileBytes = 4096;

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

bool isSymbolicLink(const QString& path)
{
    struct stat st
    {};
    return ::lstat(nativePath(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

[[noreturn]] void refuseLink(const QString& path)
{
    throw Exception(QStringLiteral("El archivo de la contraseña de demostración %1 es un enlace simbólico; "
                                   "no se usa.")
                        .arg(path));
}

// Which file a path named when it was made, so that only that one is removed
// again, not one put in its place meanwhile.
struct FileId
{
    dev_t device = 0;
    ino_t inode = 0;
};

void removeIfSame(const QString& path, const FileId& id)
{
    struct stat st
    {};
    const QByteArray p = nativePath(path);
    if (::lstat(p.constData(), &st) == 0 && st.st_dev == id.device && st.st_ino == id.inode)
        ::unlink(p.constData());
}

// The password in a file made for it: never an existing path, never through a
// symbolic link, readable by its owner only from the first moment whatever
// the umask.
FileId writeNewSecret(const QString& path, const QString& secret)
{
    const QByteArray p = nativePath(path);
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly);
    if (fd < 0) {
        const int error = errno;
        if (isSymbolicLink(path))
            refuseLink(path);
        if (error == EEXIST)
            throw Exception(QStringLiteral("El archivo %1 ya existe; la contraseña de demostración solo se escribe "
                                           "en un archivo nuevo.")
                                .arg(path));
        throw Exception(QStringLiteral("No se pudo crear el archivo de la contraseña de demostración %1.").arg(path));
    }
    struct stat st
    {};
    ::fstat(fd, &st);
    const FileId id{st.st_dev, st.st_ino};
    const QByteArray bytes = secret.toUtf8() + '\n';
    bool ok = ::fchmod(fd, kOwnerOnly) == 0;
    ok = ok && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        removeIfSame(path, id);
        throw Exception(
            QStringLiteral("No se pudo escribir el archivo de la contraseña de demostración %1.").arg(path));
    }
    return id;
}

// The password an earlier run kept. The file is opened without following a
// link and must be a plain file; one that others could read is made private
// through the open file itself, so no other file's mode is ever changed.
bool readSecret(const QString& path, QString& secret)
{
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        if (errno == ELOOP)
            refuseLink(path);
        throw Exception(QStringLiteral("No se pudo leer el archivo de la contraseña de demostración %1.").arg(path));
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
        ::close(fd);
        throw Exception(QStringLiteral("No se pudo leer el archivo de la contraseña de demostración %1.").arg(path));
    }
    struct stat st
    {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw Exception(
            QStringLiteral("El archivo de la contraseña de demostración %1 no es un archivo normal.").arg(path));
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) && ::fchmod(fd, kOwnerOnly) != 0)
        throw Exception(
            QStringLiteral("No se pudo hacer privado el archivo de la contraseña de demostración %1.").arg(path));
    const QByteArray bytes = f.read(kMaxPasswordFileBytes + 1);
    if (bytes.size() > kMaxPasswordFileBytes)
        return false;
    secret = QString::fromUtf8(bytes).trimmed();
    return !secret.isEmpty();
}

// Schema and demo data; answers whether the data was new.
bool prepareDemoData(StoreAdmin& admin)
{
    admin.upgrade();
    const bool fresh = !admin.hasDemoData();
    admin.addDemoData();
    return fresh;
}

void setDemoUser(StoreAdmin& admin, const QString& password)
{
    // The password is randomPassword's, never one a person chose.
    admin.addUser(NewUser{demoUserCode(), QStringLiteral("Usuario de demostración"), QStringLiteral("A"), {1, 2, 3}},
                  password, HashCost::GeneratedSecret);
    admin.grantProgram(demoUserCode(), QStringLiteral("VNmTprot"));
    admin.grantProgram(demoUserCode(), QStringLiteral("VNmPinde"));
}

DemoCredentials credentials(const QString& storeFile, const QString& password)
{
    DemoCredentials c;
    c.storeFile = storeFile;
    c.user = demoUserCode();
    c.password = password;
    c.company = 1;
    return c;
}

}   // namespace

QString demoUserCode() { return QStringLiteral("DEMO"); }

DemoCredentials ensureDemoStore(const QString& storeFile, const QString& passwordFile)
{
    if (isSymbolicLink(passwordFile))   // before the store is touched
        refuseLink(passwordFile);
    StoreAdmin admin(storeFile);
    QString password;
    if (!prepareDemoData(admin) && readSecret(passwordFile, password))
        return credentials(storeFile, password);

    // The new password is written beside the old file and takes its place
    // once the store knows it, so a failure half-way loses neither; the
    // rename replaces the name, never writes through it.
    password = randomPassword();
    const QString next = passwordFile + QStringLiteral(".nueva-") + randomToken(6);
    const FileId id = writeNewSecret(next, password);
    try {
        setDemoUser(admin, password);
        if (::rename(nativePath(next).constData(), nativePath(passwordFile).constData()) != 0)
            throw Exception(
                QStringLiteral("No se pudo guardar el archivo de la contraseña de demostración %1.").arg(passwordFile));
    } catch (...) {
        removeIfSame(next, id);
        throw;
    }
    return credentials(storeFile, password);
}

DemoCredentials initDemoStore(const QString& storeFile, const QString& newPasswordFile)
{
    const QString password = randomPassword();
    // First, so that a refused path leaves everything as it was.
    const FileId id = writeNewSecret(newPasswordFile, password);
    try {
        StoreAdmin admin(storeFile);
        prepareDemoData(admin);
        setDemoUser(admin, password);
    } catch (...) {
        removeIfSame(newPasswordFile, id);
        throw;
    }
    return credentials(storeFile, password);
}

}   // namespace appserver
