// program add|list|remove|grant|revoke: the programs whose paths the
// credentials method answers, and who may have them.
#include "AdminCommands.h"
#include "AdminStore.h"

namespace appserver::admin {

// In each set the first list holds the options that take a value; the second, empty here, holds
// the flags.
const OptionSet kProgramAddOptions{{"store", "name", "path"}, {}};
const OptionSet kProgramNameOptions{{"store", "name"}, {}};
const OptionSet kProgramGrantOptions{{"store", "user", "name"}, {}};

int addProgram(const Options& o)
{
    const QString name = o.required("name"), path = o.required("path");
    StoreAdmin admin = existingStore(o);
    // The confirmation comes after the change, so an exception that leaves this call also skips
    // the line that says the program was saved.
    refusedAsInput([&] { admin.addProgram(name, path); });
    standardOutput() << QStringLiteral("Programa %1 guardado.\n").arg(name) << Qt::flush;
    return 0;
}

int listPrograms(const Options& o)
{
    StoreAdmin admin = existingStore(o);
    printRow(standardOutput(), {"PROGRAMA", "RUTA"});
    // A store with no programs prints the heading alone and still returns 0. The rows are flushed
    // together after the loop.
    for (const Program& p : admin.programs())
        printRow(standardOutput(), {p.name, p.path});
    standardOutput() << Qt::flush;
    return 0;
}

int removeProgram(const Options& o)
{
    // The options are read before the store is opened, here as in the other commands that change
    // it.
    const QString name = o.required("name");
    StoreAdmin admin = existingStore(o);
    refusedAsInput([&] { admin.removeProgram(name); });
    standardOutput() << QStringLiteral("Programa %1 borrado.\n").arg(name) << Qt::flush;
    return 0;
}

int grantProgram(const Options& o)
{
    const QString user = o.required("user"), name = o.required("name");
    StoreAdmin admin = existingStore(o);
    refusedAsInput([&] { admin.grantProgram(user, name); });
    // The store is given the user as typed; the message shows what userCode makes of it, so the
    // two may differ from what the person wrote.
    standardOutput() << QStringLiteral("El usuario %1 tiene el programa %2.\n").arg(StoreAdmin::userCode(user), name)
                     << Qt::flush;
    return 0;
}

int revokeProgram(const Options& o)
{
    const QString user = o.required("user"), name = o.required("name");
    StoreAdmin admin = existingStore(o);
    // As in grantProgram, the typed user goes to the store and userCode serves only the message.
    refusedAsInput([&] { admin.revokeProgram(user, name); });
    standardOutput()
        << QStringLiteral("El usuario %1 ya no tiene el programa %2.\n").arg(StoreAdmin::userCode(user), name)
        << Qt::flush;
    return 0;
}

}   // namespace appserver::admin
