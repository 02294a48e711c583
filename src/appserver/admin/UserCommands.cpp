#include "AdminCommands.h"
#include "AdminStore.h"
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
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString password = utf8.decode(line);
    if (utf8.hasError())
        throw InputError(QStringLiteral("La contraseña no es texto UTF-8 válido; no se guarda."));
    if (password.startsWith(QChar(0xfeff)))
        throw InputError(QStringLiteral("La contraseña no puede empezar con una marca de orden de bytes (U+FEFF)."));
    if (password.contains(QChar(0)))
        throw InputError(QStringLiteral("La contraseña no puede contener el carácter nulo."));
    return password;
}

}   // namespace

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
    // A store that is not there has no company to grant; none is made.
    if (!store.exists() && !u.companies.isEmpty())
        throw InputError(QStringLiteral("La empresa %1 no existe.").arg(u.companies.first()));
    const QString password = passwordFromLine(readSecretLine(kMaxPasswordBytes));
    StoreAdmin admin = store.admin();
    store.restrictToOwner();
    admin.upgrade();
    refusedAsInput([&] {
        admin.checkCompaniesExist(u.companies);
        admin.addUser(u, password);
    });
    QTextStream(stdout) << QStringLiteral("Usuario %1 guardado.\n").arg(StoreAdmin::userCode(u.code));
    return 0;
}

const OptionSet kUserSetOptions{{"store", "user", "name", "type"}, {"password"}};
const OptionSet kUserOptions{{"store", "user"}, {}};
const OptionSet kUserGrantOptions{{"store", "user", "companies"}, {}};

int listUsers(const Options& o)
{
    StoreAdmin admin = existingStore(o);
    printRow(standardOutput(), {"USUARIO", "NOMBRE", "TIPO", "ACTIVO", "EMPRESAS", "PROGRAMAS"});
    for (const UserEntry& u : admin.users()) {
        QStringList companies;
        for (int c : u.companies)
            companies << QString::number(c);
        printRow(standardOutput(), {u.code, u.name, u.type, u.active ? QStringLiteral("sí") : QStringLiteral("no"),
                                    companies.join(QLatin1Char(',')), u.programs.join(QLatin1Char(','))});
    }
    standardOutput() << Qt::flush;
    return 0;
}

// The name, the type, and with --password a new password from standard
// input, as add-user reads it.
int setUser(const Options& o)
{
    const QString code = o.required("user");
    if (!o.has("name") && !o.has("type") && !o.flag("password"))
        throw UsageError(QStringLiteral("Nada que cambiar: dé --name, --type o --password."));
    refusedAsInput([&] { StoreAdmin::userCode(code); });
    StoreAdmin admin = existingStore(o);
    const QString password = o.flag("password") ? passwordFromLine(readSecretLine(kMaxPasswordBytes)) : QString();
    if (o.flag("password"))
        StoreUri(o.required("store")).restrictToOwner();
    refusedAsInput([&] {
        if (o.has("name"))
            admin.setUserName(code, o.value("name"));
        if (o.has("type"))
            admin.setUserType(code, o.value("type"));
        if (o.flag("password"))
            admin.setPassword(code, password);
    });
    standardOutput() << QStringLiteral("Usuario %1 cambiado.\n").arg(StoreAdmin::userCode(code)) << Qt::flush;
    return 0;
}

namespace {
int setActive(const Options& o, bool active)
{
    const QString code = o.required("user");
    StoreAdmin admin = existingStore(o);
    refusedAsInput([&] { admin.setActive(code, active); });
    standardOutput() << (active ? QStringLiteral("Usuario %1 activo.\n")
                                : QStringLiteral("Usuario %1 inactivo: no "
                                                 "inicia sesión.\n"))
                            .arg(StoreAdmin::userCode(code))
                     << Qt::flush;
    return 0;
}

QList<int> companiesOption(const Options& o)
{
    const QList<int> companies = companyList(o.required("companies"));
    if (companies.isEmpty())
        throw UsageError(QStringLiteral("La opción --companies necesita al menos un código de empresa."));
    return companies;
}
}   // namespace

int disableUser(const Options& o) { return setActive(o, false); }

int enableUser(const Options& o) { return setActive(o, true); }

int grantUser(const Options& o)
{
    const QString code = o.required("user");
    const QList<int> companies = companiesOption(o);
    StoreAdmin admin = existingStore(o);
    refusedAsInput([&] {
        admin.checkCompaniesExist(companies);
        admin.grantCompanies(code, companies);
    });
    standardOutput() << QStringLiteral("Usuario %1: acceso concedido.\n").arg(StoreAdmin::userCode(code)) << Qt::flush;
    return 0;
}

int revokeUser(const Options& o)
{
    const QString code = o.required("user");
    const QList<int> companies = companiesOption(o);
    StoreAdmin admin = existingStore(o);
    refusedAsInput([&] { admin.revokeCompanies(code, companies); });
    standardOutput() << QStringLiteral("Usuario %1: acceso retirado.\n").arg(StoreAdmin::userCode(code)) << Qt::flush;
    return 0;
}

}   // namespace appserver::admin
