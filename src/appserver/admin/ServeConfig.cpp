/*
 * Completes a serve command line from an INI file. withServeConfig finds the file, sorts its keys
 * into values and flags while checking each against the accepted options, lets checkPermissions
 * judge the file by the values it holds, and merges last. Whatever is refused throws InputError
 * before the merge, so the caller gets complete options or none. The command line is not changed,
 * which lets serve pass the same one again at each SIGHUP.
 */
#include "ServeConfig.h"
#include <QFileInfo>
#include <QSettings>
#include <QUrl>
#include <QUrlQuery>

namespace appserver::admin {

const char* const kDefaultServeConfig = "/etc/vemora/appserver.conf";

namespace {

const QString kSection = QStringLiteral("serve");

// The options whose values are numbers: a text there is a typing error of
// the file, told as such rather than as one of the command line.
const QSet<QString> kNumbers = {"max-calls",
                                "max-queued",
                                "max-message-bytes",
                                "call-time-limit-ms",
                                "max-connections",
                                "max-connections-per-peer",
                                "session-idle-seconds",
                                "max-result-bytes"};

// QSettings reads "a,b" unquoted as a list: the value as it was written.
QString textOf(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// Case and outer spaces do not matter, so "Yes" is true. An empty value is neither true nor false
// and is refused, rather than taken as the flag being set.
bool flagValue(const QString& path, const QString& key, const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("0"))
        return false;
    throw InputError(QStringLiteral("La clave %1 de %2 vale \"%3\": use true o false.").arg(key, path, text));
}

// A file that others may write could point the daemon at another store;
// one that others may read must not hold a password.
void checkPermissions(const QString& path, const QHash<QString, QString>& values)
{
    const QFileInfo info(path);
    if (info.permissions() & QFileDevice::WriteOther)
        throw InputError(QStringLiteral("Otros usuarios pueden modificar el archivo de configuración %1; quíteles "
                                        "el permiso (chmod o-w %1).")
                             .arg(path));
    // The write check above holds whatever the file contains. From here only secrets matter, and a
    // file that others cannot read, such as one of mode 0640, may hold them.
    if (!(info.permissions() & QFileDevice::ReadOther))
        return;
    // These are the two options whose values are store URIs. One that the file does not give comes
    // as an empty text, which holds no secret.
    for (const char* key : {"store", "query-store"})
        if (uriHoldsSecret(values.value(QLatin1String(key))))
            throw InputError(QStringLiteral("El archivo de configuración %1 guarda una contraseña (clave %2) y otros "
                                            "usuarios pueden leerlo; quíteles el permiso (chmod o-r %1) o deje la "
                                            "contraseña en el archivo de contraseñas de PostgreSQL.")
                                 .arg(path, QLatin1String(key)));
}

}   // namespace

bool uriHoldsSecret(const QString& uri)
{
    if (uri.isEmpty())
        return false;
    const QUrl url(uri);
    if (!url.password().isEmpty())
        return true;
    const QUrlQuery query(url);
    // The name of the item decides, in upper or lower case; its value is not looked at, so an
    // empty password= counts too.
    for (const auto& item : query.queryItems())
        if (item.first.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0
            || item.first.compare(QLatin1String("sslpassword"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

Options withServeConfig(const Options& o, const OptionSet& accepted)
{
    const bool named = o.has("config");
    const QString path = named ? o.value("config") : QString::fromLatin1(kDefaultServeConfig);
    if (!QFileInfo(path).isFile()) {
        // Only a file asked for by name must exist. Without the default one, the command line is
        // used as it stands.
        if (named)
            throw InputError(QStringLiteral("El archivo de configuración %1 no existe.").arg(path));
        return o;
    }
    if (!QFileInfo(path).isReadable())
        throw InputError(QStringLiteral("No se puede leer el archivo de configuración %1.").arg(path));
    QSettings file(path, QSettings::IniFormat);
    // QSettings does not throw on a malformed file; the error shows only in its status, so that is
    // asked before any key is trusted to be complete.
    if (file.status() != QSettings::NoError)
        throw InputError(QStringLiteral("El archivo de configuración %1 no es un archivo INI válido.").arg(path));

    QHash<QString, QString> values;
    QSet<QString> flags;
    for (const QString& key : file.allKeys()) {
        // "serve/listen" splits at 5 into section "serve" and name "listen". A key with no slash
        // stands outside any named section, gets an empty one and is refused below.
        const int slash = int(key.indexOf(QLatin1Char('/')));
        const QString section = slash < 0 ? QString() : key.left(slash);
        const QString name = slash < 0 ? key : key.mid(slash + 1);
        // config is among the options serve accepts, so it is ruled out by name: a file cannot
        // send the reader on to another file.
        if (section != kSection || name == QLatin1String("config")
            || !(accepted.valued.contains(name) || accepted.flags.contains(name)))
            throw InputError(QStringLiteral("La clave %1 de %2 no es una opción de serve (van en la sección [serve], "
                                            "con el nombre de la opción sin los guiones).")
                                 .arg(key, path));
        const QString text = textOf(file.value(key)).trimmed();
        if (accepted.flags.contains(name)) {
            // A flag that is false leaves no trace, the same as one not written.
            if (flagValue(path, name, text))
                flags.insert(name);
            continue;
        }
        // Starts true so that options that are not numbers pass. For the others, an empty text,
        // "4k" or 3000000000, too large for an int, is refused; lower bounds are left to the code
        // that reads the option.
        bool number = true;
        if (kNumbers.contains(name))
            text.toInt(&number);
        if (!number)
            throw InputError(
                QStringLiteral("La clave %1 de %2 necesita un número entero; vale \"%3\".").arg(name, path, text));
        values.insert(name, text);
    }
    // Needs the whole file read, since the answer depends on its URIs; those of the command line
    // are not looked at.
    checkPermissions(path, values);

    Options merged = o;
    // With --max-calls 8 on the command line and max-calls=32 in the file, 8 stays.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!merged.values.contains(it.key()))
            merged.values.insert(it.key(), it.value());
    // Flags are only added: insecure=false in the file does not undo --insecure on the command
    // line.
    merged.flags.unite(flags);
    return merged;
}

}   // namespace appserver::admin
