// vemora-appserver: administration of an application-server store.
//   init --store sqlite:FILE [--demo [--password-file F]]
//   add-user --store URI --user U --name N --type T --companies 1,2   (password on standard input)
#include "DemoStore.h"
#include "Exceptions.h"
#include "PasswordPrompt.h"
#include "StoreAdmin.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>
#include <cstdio>

using namespace appserver;

namespace {

const char* const kUsage =
    "Uso:\n"
    "  vemora-appserver init --store sqlite:ARCHIVO [--demo [--password-file ARCHIVO]]\n"
    "  vemora-appserver add-user --store sqlite:ARCHIVO --user CODIGO --name NOMBRE --type TIPO\n"
    "                            --companies 1,2   (la contraseña se lee de la entrada estándar)\n";

class UsageError : public Exception
{
public:
    using Exception::Exception;
};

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
    static const QSet<QString> valued = {"store", "user", "name", "type", "companies", "password-file"};
    static const QSet<QString> flags = {"demo"};
    Options o;
    if (args.isEmpty())
        throw UsageError(QStringLiteral("Falta la orden."));
    o.command = args.first();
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

// One line from standard input, without echo when it is a terminal.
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
    const QString file = sqliteFile(o.required("store"));
    if (o.flags.contains("demo")) {
        const QString pwFile = o.values.value("password-file", file + QStringLiteral(".demo-password"));
        const DemoCredentials c = ensureDemoStore(file, pwFile);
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
    const QString file = sqliteFile(o.required("store"));
    NewUser u{o.required("user"), o.required("name"), o.required("type"), companyList(o.values.value("companies"))};
    const QString password = readPasswordLine();
    StoreAdmin admin(file);
    admin.upgrade();
    admin.addUser(u, password);
    QTextStream(stdout) << QStringLiteral("Usuario %1 guardado.\n").arg(u.code.trimmed().toUpper());
    return 0;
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
        throw UsageError(QStringLiteral("Orden desconocida: %1").arg(o.command));
    } catch (const UsageError& e) {
        QTextStream(stderr) << e.message() << '\n' << kUsage;
        return 2;
    } catch (const Exception& e) {
        QTextStream(stderr) << e.message() << '\n';
        return 1;
    }
}
