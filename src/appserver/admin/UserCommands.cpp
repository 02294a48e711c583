#include "AdminCommands.h"
#include "PasswordPrompt.h"
#include "StoreUri.h"
#include <QStringConverter>
#include <QTextStream>

namespace appserver::admin {

namespace {

// Far more than anyone types; what is longer is not a password but a file
// piped in by mistake.
constexpr qsizetype kMaxPasswordBytes = 1024;

// The password is taken as it was typed: its line end, "\n" or "\r\n", comes
// off and nothing else (blanks and a "\r" of its own stay). It must be UTF-8
// as it stands: an invalid byte would otherwise become U+FFFD and let another
// password in, and a byte order mark is never read as a sign of another
// encoding. A leading U+FEFF is refused too: Qt drops it wherever a login
// turns bytes into text, so that password could never log in.
QString passwordFromLine(QByteArray line)
{
    if (line.endsWith('\n')) {
        line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
    }
    if (line.isEmpty())
        throw InputError(QStringLiteral("La contraseña no puede estar vacía."));
    if (line.size() > kMaxPasswordBytes)
        throw InputError(QStringLiteral("La contraseña es demasiado larga (más de %1 bytes).").arg(kMaxPasswordBytes));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString password = utf8.decode(line);
    if (utf8.hasError())
        throw InputError(QStringLiteral("La contraseña no es texto UTF-8 válido; no se guarda."));
    if (password.startsWith(QChar(0xfeff)))
        throw InputError(QStringLiteral("La contraseña no puede empezar con una marca de orden de bytes (U+FEFF)."));
    if (password.contains(QChar(0)))
        throw InputError(QStringLiteral("La contraseña no puede contener el carácter nulo."));
    return password;
}

} // namespace

const OptionSet kAddUserOptions{{"store", "user", "name", "type", "companies"}, {}};

int addUser(const Options& o)
{
    const StoreUri store(o.required("store"));
    const NewUser u{o.required("user"), o.required("name"), o.required("type"), companyList(o.value("companies"))};
    // Every argument and the password are checked before the store is
    // opened, so a wrong one leaves no file behind.
    try {
        StoreAdmin::checkNewUser(u);
    } catch (const AppServerError& e) {
        throw UsageError(e.message());
    }
    const QString password = passwordFromLine(readSecretLine(kMaxPasswordBytes));
    StoreAdmin admin = store.admin();
    admin.upgrade();
    admin.addUser(u, password);
    QTextStream(stdout) << QStringLiteral("Usuario %1 guardado.\n").arg(StoreAdmin::userCode(u.code));
    return 0;
}

} // namespace appserver::admin
