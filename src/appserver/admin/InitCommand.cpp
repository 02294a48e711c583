/*
 * Prepares a store in one of two ways: with --demo, initDemoStore makes a demonstration SQLite
 * store and its credentials; otherwise StoreAdmin upgrades the schema, adds the module programs
 * and the schema number that upgrade gave is printed.
 */
#include "AdminCommands.h"
#include "DemoStore.h"
#include "StoreUri.h"
#include <QTextStream>

namespace appserver::admin {

const OptionSet kInitOptions{{"store", "password-file"}, {"demo"}};

int initStore(const Options& o)
{
    const StoreUri store(o.required("store"));
    // Checked before either way is taken: the plain one has no use for a password file and would
    // ignore it silently.
    if (o.has("password-file") && !o.flag("demo"))
        throw UsageError(QStringLiteral("La opción --password-file solo vale con --demo."));
    if (o.flag("demo")) {
        if (store.isPostgres())
            throw UsageError(QStringLiteral("Los datos de demostración solo se crean en un almacén sqlite:ARCHIVO."));
        const QString file = store.sqliteFile();
        // By default the password goes beside the store: sqlite:/tmp/d.db gives
        // /tmp/d.db.demo-password.
        const QString pwFile = o.value("password-file", file + QStringLiteral(".demo-password"));
        const DemoCredentials c = initDemoStore(file, pwFile);
        QTextStream(stdout) << QStringLiteral("Base de datos lista con datos de demostración: %1\n"
                                              "Usuario %2; su contraseña está en %3\n")
                                   .arg(file, c.user, pwFile);
        return 0;
    }
    // admin() opens the store without requireExists, so a file not there yet is not refused here.
    StoreAdmin admin = store.admin();
    const int v = admin.upgrade();
    admin.addModulePrograms();
    if (store.isPostgres())
        QTextStream(stdout) << QStringLiteral("Base de datos PostgreSQL lista (esquema %1)\n").arg(v);
    else
        QTextStream(stdout) << QStringLiteral("Base de datos lista: %1 (esquema %2)\n").arg(store.sqliteFile()).arg(v);
    return 0;
}

}   // namespace appserver::admin
