#include "DemoStore.h"
#include "Exceptions.h"
#include "PasswordHash.h"
#include "StoreAdmin.h"
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace appserver {

namespace {

// Created with mode 0600 from the start, so the password is never readable
// by others, not even for a moment.
void writeSecret(const QString& path, const QString& secret)
{
    const QByteArray p = QFile::encodeName(path);
    ::unlink(p.constData());
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        throw Exception(QStringLiteral("No se pudo crear el archivo de la contraseña de demostración %1.").arg(path));
    const QByteArray bytes = secret.toUtf8() + '\n';
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    if (!ok)
        throw Exception(QStringLiteral("No se pudo escribir el archivo de la contraseña de demostración %1.").arg(path));
}

bool readSecret(const QString& path, QString& secret)
{
    QFile f(path);
    if (!f.exists())
        return false;
    // A copy that others could read is tightened before use.
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    if (::stat(p.constData(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)))
        ::chmod(p.constData(), S_IRUSR | S_IWUSR);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("No se pudo leer el archivo de la contraseña de demostración %1.").arg(path));
    secret = QString::fromUtf8(f.readAll()).trimmed();
    return !secret.isEmpty();
}

} // namespace

QString demoUserCode()
{
    return QStringLiteral("DEMO");
}

DemoCredentials ensureDemoStore(const QString& storeFile, const QString& passwordFile)
{
    StoreAdmin admin(storeFile);
    admin.upgrade();
    const bool fresh = !admin.hasDemoData();
    admin.addDemoData();

    DemoCredentials c;
    c.storeFile = storeFile;
    c.user = demoUserCode();
    c.company = 1;
    const bool havePassword = !fresh && readSecret(passwordFile, c.password);
    if (!havePassword) {
        c.password = randomPassword();
        admin.addUser(NewUser{c.user, QStringLiteral("Usuario de demostración"), QStringLiteral("A"), {1, 2, 3}},
                      c.password);
        writeSecret(passwordFile, c.password);
        admin.grantProgram(c.user, QStringLiteral("VNmTprot"));
        admin.grantProgram(c.user, QStringLiteral("VNmPinde"));
    }
    return c;
}

} // namespace appserver
