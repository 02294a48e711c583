// vemora-appserver: the application-server daemon and the administration
// of its store; the commands are in admin/, their usage below.
#include "AdminCommands.h"
#include "CheckRangesCommand.h"
#include <QCoreApplication>
#include <QTextStream>

using namespace appserver;
using namespace appserver::admin;

namespace {

// Printed ahead of the usage for a help request only; a usage error puts its own message there.
const char* const kDescription =
    "vemora-appserver: el servidor de aplicaciones de Vemora. Crea y administra un almacén (SQLite o\n"
    "PostgreSQL) y lo sirve por gRPC a los anfitriones.\n\n";

// Goes to stdout for a help request and to stderr after a UsageError. Nothing derives it from
// kCommands, so a command whose words or options change needs its lines edited here too.
// QTextStream reads the bytes as UTF-8, which the accented letters depend on.
const char* const kUsage =
    "Uso:\n"
    "  vemora-appserver --help | --version\n"
    "  vemora-appserver init --store sqlite:ARCHIVO [--demo [--password-file ARCHIVO-NUEVO]]\n"
    "  vemora-appserver init --store postgresql://USUARIO@SERVIDOR/BASE\n"
    "  vemora-appserver company add --store URI --code N --initials TEXTO --name NOMBRE --nit N\n"
    "                               [--country N] [--logo ARCHIVO.png|.jpg]\n"
    "  vemora-appserver company set --store URI --code N [--initials T] [--name N] [--nit N] [--country N]\n"
    "                               [--logo ARCHIVO | --no-logo]\n"
    "  vemora-appserver company list --store URI\n"
    "  vemora-appserver company remove --store URI --code N [--with-data]\n"
    "  vemora-appserver type add|set --store URI --company N --code N --name NOMBRE\n"
    "  vemora-appserver type list --store URI --company N\n"
    "  vemora-appserver type remove --store URI --company N --code N\n"
    "  vemora-appserver prototype add --store URI --company N --code N --name NOMBRE [--kind B]\n"
    "  vemora-appserver prototype set --store URI --company N --code N [--name NOMBRE] [--kind LETRA]\n"
    "  vemora-appserver prototype list|remove --store URI --company N [--code N]\n"
    "  vemora-appserver program add --store URI --name PROGRAMA --path RUTA\n"
    "  vemora-appserver program list --store URI\n"
    "  vemora-appserver program remove --store URI --name PROGRAMA\n"
    "  vemora-appserver program grant|revoke --store URI --user CODIGO --name PROGRAMA\n"
    "  vemora-appserver add-user --store URI --user CODIGO --name NOMBRE --type TIPO --companies 1,2\n"
    "                            (la contraseña es la primera línea de la entrada estándar, en UTF-8)\n"
    "  vemora-appserver user list --store URI\n"
    "  vemora-appserver user set --store URI --user CODIGO [--name NOMBRE] [--type TIPO] [--password]\n"
    "  vemora-appserver user disable|enable --store URI --user CODIGO\n"
    "  vemora-appserver user grant|revoke --store URI --user CODIGO --companies 1,2\n"
    "  vemora-appserver copy --from URI --to URI   (a un almacén vacío: todas las tablas)\n"
    "  vemora-appserver backup --store URI --out ARCHIVO-NUEVO   (un almacén SQLite)\n"
    "  vemora-appserver restore --from ARCHIVO --store URI   (a un almacén vacío)\n"
    "  vemora-appserver serve --store sqlite:ARCHIVO|postgresql://USUARIO@SERVIDOR/BASE --listen HOST:PUERTO\n"
    "                         [--query-store postgresql://BASE_guardia@SERVIDOR/BASE]\n"
    "                         [--tls-cert ARCHIVO --tls-key ARCHIVO] [--insecure]\n"
    "                         [--max-calls N] [--max-queued N] [--max-message-bytes N]\n"
    "                         [--call-time-limit-ms N] [--max-connections N]\n"
    "                         [--max-connections-per-peer N] [--session-idle-seconds N]\n"
    "                         [--log-level debug|info|warning|error] [--config ARCHIVO]\n"
    "                         (sin TLS solo escucha en la interfaz local, salvo con --insecure;\n"
    "                         lo que no se da aquí se toma de la sección [serve] de\n"
    "                         /etc/vemora/appserver.conf, u otro archivo con --config;\n"
    "                         SIGHUP vuelve a leer los límites de las llamadas y el nivel del registro)\n"
    "  vemora-appserver status --server HOST:PUERTO [--service NOMBRE] [--tls-ca ARCHIVO]\n"
    "                         [--timeout-ms N]\n"
    "                         (imprime SERVING y sale con 0, otro estado y sale con 3, o el error y 1)\n"
    "  vemora-appserver check-ranges --store URI --company N [--json]\n"
    "                         [--convention lower-included|both-included]\n"
    "                         (sale con 0 sin huecos ni traslapes, 3 con alguno, 1 ante un error)\n"
    "URI: sqlite:ARCHIVO o postgresql://USUARIO@SERVIDOR/BASE\n";

// One row of the dispatch table: the words that select a command, the options it accepts and the
// function that carries it out.
struct Command
{
    const char* name;
    const char* action;   // null for a command without actions
    const OptionSet* options;
    // Its result becomes the exit code of the process, which is how status and check-ranges can
    // answer 3 as the usage promises.
    int (*run)(const Options&);
};

// run() searches this from the top and takes the first row that fits. A name has either one row
// with a null action or a row for each action: a null action fits whatever follows the name, so
// mixing the two would hide the rows below it. Rows may share an option set, as type add and type
// set do; the function and Options::action then tell them apart.
const Command kCommands[] = {
    {"init", nullptr, &kInitOptions, initStore},
    {"add-user", nullptr, &kAddUserOptions, addUser},
    {"serve", nullptr, &kServeOptions, serve},
    {"status", nullptr, &kStatusOptions, status},
    {"check-passwords", nullptr, &kCheckPasswordsOptions, checkPasswords},
    {"check-ranges", nullptr, &kCheckRangesOptions, checkRangesCommand},
    {"company", "add", &kCompanyAddOptions, addCompany},
    {"company", "set", &kCompanySetOptions, setCompany},
    {"company", "list", &kListOptions, listCompanies},
    {"company", "remove", &kCompanyRemoveOptions, removeCompany},
    {"type", "add", &kTypeOptions, addType},
    {"type", "set", &kTypeOptions, setType},
    {"type", "list", &kCompanyListOptions, listTypes},
    {"type", "remove", &kEntryRemoveOptions, removeType},
    {"prototype", "add", &kPrototypeOptions, addPrototype},
    {"prototype", "set", &kPrototypeOptions, setPrototype},
    {"prototype", "list", &kCompanyListOptions, listPrototypes},
    {"prototype", "remove", &kEntryRemoveOptions, removePrototype},
    {"program", "add", &kProgramAddOptions, addProgram},
    {"program", "list", &kListOptions, listPrograms},
    {"program", "remove", &kProgramNameOptions, removeProgram},
    {"program", "grant", &kProgramGrantOptions, grantProgram},
    {"program", "revoke", &kProgramGrantOptions, revokeProgram},
    {"user", "list", &kListOptions, listUsers},
    {"user", "set", &kUserSetOptions, setUser},
    {"user", "disable", &kUserOptions, disableUser},
    {"user", "enable", &kUserOptions, enableUser},
    {"user", "grant", &kUserGrantOptions, grantUser},
    {"user", "revoke", &kUserGrantOptions, revokeUser},
    {"copy", nullptr, &kCopyOptions, copyStores},
    {"backup", nullptr, &kBackupOptions, backupStore},
    {"restore", nullptr, &kRestoreOptions, restoreStore},
};

// Finds the row for the first one or two words, parses the rest against that row's options and
// calls its function. args comes without the program name. Rows that match the name but not the
// action are remembered, so that the error can list the valid actions.
int run(const QStringList& args)
{
    if (args.isEmpty())
        throw UsageError(QStringLiteral("Falta la orden."));
    const QString command = args.first();
    // Empty when there is no second word. For a command without actions this may be an option such
    // as --store, and it is then ignored.
    const QString action = args.value(1);
    QStringList actions;
    for (const Command& c : kCommands) {
        if (command != QLatin1String(c.name))
            continue;
        if (c.action && action != QLatin1String(c.action)) {
            // Collected in table order: company lst passes four rows and ends with add, set, list,
            // remove in the message.
            actions << QLatin1String(c.action);
            continue;
        }
        Options o;
        o.command = command;
        // Left empty for a command without actions, so that its first option is not passed on as
        // one.
        o.action = c.action ? action : QString();
        // Skips the words already used: company add --store X drops two and serve --store X drops
        // one, so both hand over a list that begins at --store.
        parseOptions(o, args.mid(c.action ? 2 : 1), *c.options);
        return c.run(o);
    }
    // Reached only when no row ran. A non-empty list means the command exists and its action is at
    // fault; an empty one means the name itself is unknown. A second word starting with -- is an
    // option, so company --store X is told that the action is missing, not that --store is an
    // unknown one.
    if (!actions.isEmpty())
        throw UsageError(
            action.isEmpty() || action.startsWith(QLatin1String("--"))
                ? QStringLiteral("Falta la acción de %1 (%2).").arg(command, actions.join(QStringLiteral(", ")))
                : QStringLiteral("Acción desconocida de %1: %2 (%3).")
                      .arg(command, action, actions.join(QStringLiteral(", "))));
    throw UsageError(QStringLiteral("Orden desconocida: %1").arg(command));
}

}   // namespace

// Answers help and version requests itself and leaves the rest to run(), turning its exceptions
// into exit codes: 2 for a command line or input that is refused, 1 for other failures derived
// from Exception.
int main(int argc, char** argv)
{
    // Must exist before arguments() is called, and lives until the command has returned.
    QCoreApplication app(argc, argv);
    // Item 0 is the program name; value() gives an empty string when nothing follows, which then
    // reaches run() as an empty list and fails there as a missing command.
    const QString first = app.arguments().value(1);
    const auto isHelp = [](const QString& a) { return a == QLatin1String("--help") || a == QLatin1String("-h"); };
    // Asked for alone or after a command ("serve --help"): the usage, and success.
    if (isHelp(first) || (app.arguments().size() == 3 && isHelp(app.arguments().at(2)))) {
        QTextStream(stdout) << kDescription << kUsage;
        return 0;
    }
    if (first == QLatin1String("--version")) {
        // VEMORA_VERSION has to be a string literal, since it is joined to its neighbours at
        // compile time.
        QTextStream(stdout) << "vemora-appserver " VEMORA_VERSION "\n";
        return 0;
    }
    try {
        return run(app.arguments().mid(1));
    } catch (const UsageError& e) {
        // Only this handler adds the usage, after the message that says what was wrong.
        QTextStream(stderr) << e.message() << '\n' << kUsage;
        return 2;
    } catch (const InputError& e) {
        QTextStream(stderr) << e.message() << '\n';
        // Same code as a usage error, but without the usage, which would bury the message.
        return 2;
    } catch (const Exception& e) {
        // Handlers are tried in order, so the general type stays last; placed earlier it would
        // take the errors derived from it and end them with 1.
        QTextStream(stderr) << e.message() << '\n';
        return 1;
    }
}
