// vemora-appserver: administration of an application-server store.
//   init --store sqlite:FILE [--demo [--password-file F]]
//   add-user --store URI --user U --name N --type T --companies 1,2   (password on standard input)
//   serve --store sqlite:FILE|postgresql://... --listen HOST:PORT [--tls-cert F --tls-key F] [--insecure]
#include "AppServerTypes.h"
#include "CheckRangesCommand.h"
#include "DemoStore.h"
#include "Exceptions.h"
#include "GrpcServer.h"
#include "LocalAppServer.h"
#include "PgAppServer.h"
#include "PasswordPrompt.h"
#include "PgStoreAdmin.h"
#include "StoreAdmin.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringConverter>
#include <QStringList>
#include <QTextStream>
#include <csignal>
#include <cstdio>

using namespace appserver;

namespace {

const char* const kUsage =
    "Uso:\n"
    "  vemora-appserver init --store sqlite:ARCHIVO [--demo [--password-file ARCHIVO-NUEVO]]\n"
    "  vemora-appserver init --store postgresql://USUARIO@SERVIDOR/BASE   (add-user también)\n"
    "  vemora-appserver add-user --store sqlite:ARCHIVO --user CODIGO --name NOMBRE --type TIPO\n"
    "                            --companies 1,2   (la contraseña es la primera línea de la entrada\n"
    "                            estándar, en UTF-8)\n"
    "  vemora-appserver serve --store sqlite:ARCHIVO|postgresql://USUARIO@SERVIDOR/BASE --listen HOST:PUERTO\n"
    "                         [--query-store postgresql://BASE_guardia@SERVIDOR/BASE]\n"
    "                         [--tls-cert ARCHIVO --tls-key ARCHIVO] [--insecure]\n"
    "                         [--max-calls N] [--max-queued N] [--max-message-bytes N]\n"
    "                         [--call-time-limit-ms N]\n"
    "                         (sin TLS solo escucha en la interfaz local, salvo con --insecure)\n"
    "  vemora-appserver check-ranges --store URI --company N [--json]\n"
    "                         [--convention lower-included|both-included]\n"
    "                         (sale con 0 sin huecos ni traslapes, 3 con alguno, 1 ante un error)\n";

class UsageError : public Exception
{
public:
    using Exception::Exception;
};

// Wrong input given the right way (a user code, a password): its own
// message, without the usage.
class InputError : public Exception
{
public:
    using Exception::Exception;
};

// Far more than anyone types; what is longer is not a password but a file
// piped in by mistake.
constexpr qsizetype kMaxPasswordBytes = 1024;

struct Options
{
    QString command;
    QHash<QString, QString> values;
    QSet<QString> flags;

    QString required(const QString& name) const
    {
        const QString v = values.value(name);
        if (v.isEmpty())
            throw UsageError(QStringLiteral("Falta la opción --%1.").arg(name));
        return v;
    }
};

Options parse(const QStringList& args)
{
    static const QSet<QString> adminValued = {"store", "user", "name", "type", "companies", "password-file",
                                              "company", "convention"};
    static const QSet<QString> adminFlags = {"demo", "json"};
    static const QSet<QString> serveValued = {"store", "listen", "tls-cert", "tls-key", "max-calls", "max-queued",
                                              "max-message-bytes", "call-time-limit-ms", "query-store"};
    static const QSet<QString> serveFlags = {"insecure"};
    Options o;
    if (args.isEmpty())
        throw UsageError(QStringLiteral("Falta la orden."));
    o.command = args.first();
    const bool serving = o.command == QLatin1String("serve");
    const QSet<QString>& valued = serving ? serveValued : adminValued;
    const QSet<QString>& flags = serving ? serveFlags : adminFlags;
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        if (!a.startsWith(QLatin1String("--")))
            throw UsageError(QStringLiteral("Argumento inesperado: %1").arg(a));
        const QString name = a.mid(2);
        if (flags.contains(name)) {
            o.flags.insert(name);
        } else if (valued.contains(name)) {
            if (i + 1 >= args.size())
                throw UsageError(QStringLiteral("La opción %1 necesita un valor.").arg(a));
            o.values.insert(name, args[++i]);
        } else {
            throw UsageError(QStringLiteral("Opción desconocida: %1").arg(a));
        }
    }
    return o;
}

QString sqliteFile(const QString& uri)
{
    if (!uri.startsWith(QLatin1String("sqlite:")) || uri.size() <= 7)
        throw UsageError(QStringLiteral("Almacén no admitido: %1 (use sqlite:ARCHIVO).").arg(uri));
    return uri.mid(7);
}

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

QList<int> companyList(const QString& text)
{
    QList<int> out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int c = part.trimmed().toInt(&ok);
        if (!ok || c < -32768 || c > 32767)
            throw UsageError(QStringLiteral("Código de empresa no válido: %1").arg(part));
        out << c;
    }
    return out;
}

int init(const Options& o)
{
    if (store::pg::isPostgresUri(o.required("store"))) {
        if (o.flags.contains("demo") || o.values.contains("password-file"))
            throw UsageError(QStringLiteral("Los datos de demostración solo se crean en un almacén sqlite:ARCHIVO."));
        store::pg::PgStoreAdmin admin(o.required("store"));
        QTextStream(stdout) << QStringLiteral("Base de datos PostgreSQL lista (esquema %1)\n").arg(admin.upgrade());
        return 0;
    }
    const QString file = sqliteFile(o.required("store"));
    if (o.values.contains("password-file") && !o.flags.contains("demo"))
        throw UsageError(QStringLiteral("La opción --password-file solo vale con --demo."));
    if (o.flags.contains("demo")) {
        const QString pwFile = o.values.value("password-file", file + QStringLiteral(".demo-password"));
        const DemoCredentials c = initDemoStore(file, pwFile);
        QTextStream(stdout) << QStringLiteral("Base de datos lista con datos de demostración: %1\n"
                                              "Usuario %2; su contraseña está en %3\n")
                                   .arg(file, c.user, pwFile);
        return 0;
    }
    StoreAdmin admin(file);
    const int v = admin.upgrade();
    QTextStream(stdout) << QStringLiteral("Base de datos lista: %1 (esquema %2)\n").arg(file).arg(v);
    return 0;
}

int addUser(const Options& o)
{
    const QString uri = o.required("store");
    const bool postgres = store::pg::isPostgresUri(uri);
    const QString file = postgres ? QString() : sqliteFile(uri);
    const NewUser u{o.required("user"), o.required("name"), o.required("type"), companyList(o.values.value("companies"))};
    // Every argument and the password are checked before the store is
    // opened, so a wrong one leaves no file behind.
    try {
        StoreAdmin::checkNewUser(u);
    } catch (const AppServerError& e) {
        throw UsageError(e.message());
    }
    const QString password = passwordFromLine(readSecretLine(kMaxPasswordBytes));
    if (postgres) {
        store::pg::PgStoreAdmin admin(uri);
        admin.upgrade();
        admin.addUser(u, password);
    } else {
        StoreAdmin admin(file);
        admin.upgrade();
        admin.addUser(u, password);
    }
    QTextStream(stdout) << QStringLiteral("Usuario %1 guardado.\n").arg(StoreAdmin::userCode(u.code));
    return 0;
}

int number(const Options& o, const QString& name, int fallback, int least)
{
    if (!o.values.contains(name))
        return fallback;
    bool ok = false;
    const int n = o.values.value(name).toInt(&ok);
    if (!ok || n < least)
        throw UsageError(QStringLiteral("La opción --%1 necesita un entero de %2 o más.").arg(name).arg(least));
    return n;
}

// Serves the store over gRPC until SIGTERM or SIGINT, then lets the calls
// running finish (within a grace period) and takes no new ones. The signals
// are blocked before any thread starts, so that only the wait below takes
// them.
int serve(const Options& o)
{
    const QString uri = o.required("store");
    const bool postgres = store::pg::isPostgresUri(uri);
    const QString file = postgres ? QString() : sqliteFile(uri);
    if (!postgres && o.values.contains("query-store"))
        throw UsageError(QStringLiteral("--query-store solo va con un almacén postgresql://."));
    wire::ServeOptions so;
    so.listen = o.required("listen");
    so.tlsCertFile = o.values.value("tls-cert");
    so.tlsKeyFile = o.values.value("tls-key");
    so.insecure = o.flags.contains("insecure");
    so.limits.maxCallsRunning = number(o, "max-calls", so.limits.maxCallsRunning, 1);
    so.limits.maxCallsWaiting = number(o, "max-queued", so.limits.maxCallsWaiting, 0);
    so.limits.callTimeLimitMs = number(o, "call-time-limit-ms", so.limits.callTimeLimitMs, 1);
    so.maxReceiveBytes = number(o, "max-message-bytes", so.maxReceiveBytes, 1024);
    // A typing error must not make a new, empty store.
    if (!postgres && !QFileInfo(file).isFile())
        throw InputError(QStringLiteral("El almacén %1 no existe; créelo con vemora-appserver init.").arg(file));

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    ServerOptions core;
    core.clientQueryTimeLimitMs = std::min(core.clientQueryTimeLimitMs, so.limits.callTimeLimitMs);
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-ddThh:mm:ss.zzz} %{category}: %{message}"));
    store::pg::PgServeOptions pg;
    pg.queryLoginUri = o.values.value("query-store");
    wire::GrpcServer server(postgres ? store::pg::createPgAppServer(uri, pg, core) : createLocalAppServer(file, core), so);
    const QString host = server.host().contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(server.host()) : server.host();
    QTextStream(stdout) << QStringLiteral("escuchando en %1:%2").arg(host).arg(server.port()) << Qt::endl;

    int signal = 0;
    while (sigwait(&stop, &signal) != 0) {
    }
    qInfo().noquote() << QStringLiteral("Señal %1 recibida: se terminan las peticiones en curso.").arg(signal);
    server.shutdown(std::chrono::seconds(10));
    qInfo().noquote() << QStringLiteral("Servidor detenido.");
    return 0;
}

int checkRangesCommand(const Options& o)
{
    const QList<int> company = companyList(o.required("company"));
    if (company.size() != 1)
        throw UsageError(QStringLiteral("La opción --company necesita un solo código de empresa."));
    ranges::BoundConvention convention = ranges::BoundConvention::LowerIncluded;
    if (o.values.contains("convention") && !ranges::conventionFromKeyword(o.values.value("convention"), &convention))
        throw UsageError(QStringLiteral("Convención desconocida: %1 (lower-included o both-included).")
                             .arg(o.values.value("convention")));
    QTextStream out(stdout);
    return appserver::checkRanges(o.required("store"), company.first(), o.flags.contains("json"), convention, out);
}

// Scripts read 3 as "the table has faults": every error here, a wrong
// option included, ends with 1 so that it cannot pass for a finding.
int checkRanges(const Options& o)
{
    try {
        return checkRangesCommand(o);
    } catch (const UsageError& e) {
        QTextStream(stderr) << e.message() << '\n' << kUsage;
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        const Options o = parse(app.arguments().mid(1));
        if (o.command == QLatin1String("init"))
            return init(o);
        if (o.command == QLatin1String("add-user"))
            return addUser(o);
        if (o.command == QLatin1String("serve"))
            return serve(o);
        if (o.command == QLatin1String("check-ranges"))
            return checkRanges(o);
        throw UsageError(QStringLiteral("Orden desconocida: %1").arg(o.command));
    } catch (const UsageError& e) {
        QTextStream(stderr) << e.message() << '\n' << kUsage;
        return 2;
    } catch (const InputError& e) {
        QTextStream(stderr) << e.message() << '\n';
        return 2;
    } catch (const Exception& e) {
        QTextStream(stderr) << e.message() << '\n';
        return 1;
    }
}
