// vemora-appserver: administration of an application-server store.
//   init --store sqlite:FILE [--demo [--password-file F]]
//   add-user --store URI --user U --name N --type T --companies 1,2   (password on standard input)
//   serve --store sqlite:FILE|postgresql://... --listen HOST:PORT [--tls-cert F --tls-key F] [--insecure]
#include "AdminCommands.h"
#include "CheckRangesCommand.h"
#include <QCoreApplication>
#include <QTextStream>

using namespace appserver;
using namespace appserver::admin;

namespace {

const char* const kDescription =
    "vemora-appserver: el servidor de aplicaciones de Vemora. Crea y administra un almacén (SQLite o\n"
    "PostgreSQL) y lo sirve por gRPC a los anfitriones.\n\n";

const char* const kUsage =
    "Uso:\n"
    "  vemora-appserver --help | --version\n"
    "  vemora-appserver init --store sqlite:ARCHIVO [--demo [--password-file ARCHIVO-NUEVO]]\n"
    "  vemora-appserver init --store postgresql://USUARIO@SERVIDOR/BASE   (add-user también)\n"
    "  vemora-appserver add-user --store sqlite:ARCHIVO --user CODIGO --name NOMBRE --type TIPO\n"
    "                            --companies 1,2   (la contraseña es la primera línea de la entrada\n"
    "                            estándar, en UTF-8)\n"
    "  vemora-appserver serve --store sqlite:ARCHIVO|postgresql://USUARIO@SERVIDOR/BASE --listen HOST:PUERTO\n"
    "                         [--query-store postgresql://BASE_guardia@SERVIDOR/BASE]\n"
    "                         [--tls-cert ARCHIVO --tls-key ARCHIVO] [--insecure]\n"
    "                         [--max-calls N] [--max-queued N] [--max-message-bytes N]\n"
    "                         [--call-time-limit-ms N] [--max-connections N]\n"
    "                         [--max-connections-per-peer N]\n"
    "                         (sin TLS solo escucha en la interfaz local, salvo con --insecure)\n"
    "  vemora-appserver check-ranges --store URI --company N [--json]\n"
    "                         [--convention lower-included|both-included]\n"
    "                         (sale con 0 sin huecos ni traslapes, 3 con alguno, 1 ante un error)\n";

struct Command
{
    const char* name;
    const OptionSet* options;
    int (*run)(const Options&);
};

const Command kCommands[] = {
    {"init", &kInitOptions, initStore},
    {"add-user", &kAddUserOptions, addUser},
    {"serve", &kServeOptions, serve},
    {"check-ranges", &kCheckRangesOptions, checkRangesCommand},
};

int run(const QStringList& args)
{
    if (args.isEmpty())
        throw UsageError(QStringLiteral("Falta la orden."));
    for (const Command& c : kCommands) {
        if (args.first() != QLatin1String(c.name))
            continue;
        Options o;
        o.command = args.first();
        parseOptions(o, args.mid(1), *c.options);
        return c.run(o);
    }
    throw UsageError(QStringLiteral("Orden desconocida: %1").arg(args.first()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString first = app.arguments().value(1);
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        QTextStream(stdout) << kDescription << kUsage;
        return 0;
    }
    if (first == QLatin1String("--version")) {
        QTextStream(stdout) << "vemora-appserver " VEMORA_VERSION "\n";
        return 0;
    }
    try {
        return run(app.arguments().mid(1));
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
